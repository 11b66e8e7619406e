/*
 * Reads, checks and writes curve files, reporting every refusal as a CurveFileError. Reading goes
 * from the size-limited file text through JSON parsing and the version check to the single fields;
 * unknown fields are collected last. Writing checks the curve first, builds the whole text in
 * memory and only then touches the file. Both directions share the same field names, value ranges
 * and size limit, so what is written can be read again.
 */
#include "curve_file.h"

#include "json_fields.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QJsonDocument>
#include <QSaveFile>

namespace aerolux {
namespace {

// A curve file is a few hundred bytes; anything far larger is not one, and is not read into
// memory to find that out.
constexpr qint64 kMaxFileSize = 64 * 1024;

QString numberText(double value) {
  return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString pointProblem(const QString& value) {
  return QStringLiteral("%1 is not a number from %2")
      .arg(value, toRangeText(FanLimits::kPointMin, FanLimits::kPointMax));
}

bool isKnownField(const QString& name) {
  for (const char* known :
       {kCurveVersionField, kCurvePointsField, kCurveCycleField, kCurveGroupField}) {
    if (name == QLatin1String(known)) return true;
  }
  return false;
}

}  // namespace

// Empty parts are left out together with their separator, so an error without a field reads
// "rig.json: cannot be written (...)" with no gap in the middle.
QString CurveFileError::compose(const QString& file, const QString& field, const QString& problem) {
  QStringList parts;
  if (!file.isEmpty()) parts << file;
  if (!field.isEmpty()) parts << field;
  parts << problem;
  return parts.join(QStringLiteral(": "));
}

// The base class is initialised first, so it composes its text from the parameters before they are
// moved from. message_ is declared after the other three members and is therefore built from them,
// not from the emptied parameters.
CurveFileError::CurveFileError(QString file, QString field, QString problem)
    : std::runtime_error(compose(file, field, problem).toStdString()),
      file_(std::move(file)),
      field_(std::move(field)),
      problem_(std::move(problem)),
      message_(compose(file_, field_, problem_)) {}

// For curves built in memory, where no JSON text is at hand: the message shows the number itself.
// The count is checked before the single points, so a list of the wrong length is reported as such
// even when it also holds a bad point.
void checkCurve(const CurveFile& curve, const QString& file) {
  if (curve.points.size() != FanLimits::kCurvePoints) {
    throw CurveFileError(file, QLatin1String(kCurvePointsField),
                         QStringLiteral("%1 points given, a curve has exactly %2")
                             .arg(curve.points.size())
                             .arg(FanLimits::kCurvePoints));
  }
  for (qsizetype i = 0; i < curve.points.size(); ++i) {
    const double point = curve.points[i];
    // Written so that NaN fails too.
    if (!(point >= FanLimits::kPointMin && point <= FanLimits::kPointMax)) {
      throw CurveFileError(file,
                           QStringLiteral("%1[%2]").arg(QLatin1String(kCurvePointsField)).arg(i),
                           pointProblem(numberText(point)));
    }
  }
  if (!FanLimits::kCycleSeconds.contains(curve.cycleSeconds)) {
    throw CurveFileError(
        file, QLatin1String(kCurveCycleField),
        wholeRangeProblem(QString::number(curve.cycleSeconds), FanLimits::kCycleSeconds));
  }
  if (!FanLimits::kPointsPerGroup.contains(curve.pointsPerGroup)) {
    throw CurveFileError(
        file, QLatin1String(kCurveGroupField),
        wholeRangeProblem(QString::number(curve.pointsPerGroup), FanLimits::kPointsPerGroup));
  }
}

// Checks each value while it is still JSON, so that the error can show what was written, even a
// string or null. A returned curve therefore meets the same limits as checkCurve sets. otherFields
// stays empty here; only parseCurveFile fills it, since the object may hold more than a curve.
CurveFile readCurveFields(const QJsonObject& object, const QString& file, const QString& prefix) {
  const QString pointsField = prefix + QLatin1String(kCurvePointsField);
  CurveFile curve;
  const QJsonValue points = object.value(QLatin1String(kCurvePointsField));
  if (points.isUndefined()) throw CurveFileError(file, pointsField, QStringLiteral("missing"));
  if (!points.isArray()) {
    throw CurveFileError(file, pointsField,
                         QStringLiteral("%1 is not a list of %2 numbers")
                             .arg(jsonValueText(points))
                             .arg(FanLimits::kCurvePoints));
  }
  const QJsonArray list = points.toArray();
  if (list.size() != FanLimits::kCurvePoints) {
    throw CurveFileError(file, pointsField,
                         QStringLiteral("%1 points given, a curve has exactly %2")
                             .arg(list.size())
                             .arg(FanLimits::kCurvePoints));
  }
  for (qsizetype i = 0; i < list.size(); ++i) {
    const QJsonValue point = list.at(i);
    const double value = point.toDouble();
    if (!point.isDouble() || !(value >= FanLimits::kPointMin && value <= FanLimits::kPointMax)) {
      throw CurveFileError(file, QStringLiteral("%1[%2]").arg(pointsField).arg(i),
                           pointProblem(jsonValueText(point)));
    }
    curve.points.append(value);
  }
  curve.cycleSeconds = wholeJsonField(object, QLatin1String(kCurveCycleField),
                                      FanLimits::kCycleSeconds, file, prefix);
  curve.pointsPerGroup = wholeJsonField(object, QLatin1String(kCurveGroupField),
                                        FanLimits::kPointsPerGroup, file, prefix);
  return curve;
}

CurveFile parseCurveFile(const QByteArray& text, const QString& file) {
  const QJsonObject object = jsonFileObject(text, file, QStringLiteral("a curve file"));
  checkJsonVersion(object, CurveFile::kVersion, file);
  CurveFile curve = readCurveFields(object, file);
  // Runs after the known fields have been accepted, so a refused file never gets this far. The
  // filter keeps the four known names out of otherFields.
  for (auto field = object.begin(); field != object.end(); ++field) {
    if (!isKnownField(field.key())) curve.otherFields.insert(field.key(), field.value());
  }
  return curve;
}

CurveFile readCurveFile(const QString& path) {
  return parseCurveFile(readSmallFile(path, kMaxFileSize, QStringLiteral("a curve file")), path);
}

QByteArray curvePointsJson(const QList<double>& points, QByteArrayView separator) {
  QByteArray text = "[";
  for (qsizetype i = 0; i < points.size(); ++i) {
    if (i) text += separator;
    text += numberText(points[i]).toLatin1();
  }
  return text + ']';
}

// Builds the text by hand rather than through QJsonDocument, which would sort the fields by name
// and spread the points over several lines. The closing brace is kept apart in `end` because the
// loop needs its length.
QByteArray curveFileText(const CurveFile& curve) {
  checkCurve(curve);
  QByteArray text = "{\n  \"" + QByteArray(kCurveVersionField) +
                    "\": " + QByteArray::number(CurveFile::kVersion) + ",\n  \"" +
                    kCurvePointsField + "\": " + curvePointsJson(curve.points);
  text += ",\n  \"" + QByteArray(kCurveCycleField) +
          "\": " + QByteArray::number(curve.cycleSeconds) + ",\n  \"" + kCurveGroupField +
          "\": " + QByteArray::number(curve.pointsPerGroup);
  const QByteArray end = "\n}\n";
  // QJsonObject keeps its fields in the order of their names: the same file gives the same text.
  for (auto field = curve.otherFields.begin(); field != curve.otherFields.end(); ++field) {
    // A known name here would stand twice in the file, and a reader takes one of the two.
    if (isKnownField(field.key())) continue;
    // The key goes through JSON too, which adds its quotes and escapes any quote or backslash in
    // it.
    const QByteArray name = oneLineJson(field.key());
    const QByteArray value = oneLineJson(field.value());
    if (name.isEmpty() || value.isEmpty()) continue;
    const QByteArray line = ",\n  " + name + ": " + value;
    // The limit counts the closing text: `end` has 3 bytes, so with a limit of 65536 the text may
    // grow to 65533 before it. A field that does not fit is passed over, and a shorter one after
    // it may still go in.
    if (text.size() + line.size() + end.size() > kMaxFileSize) continue;
    text += line;
  }
  return text + end;
}

void writeCurveFile(const QString& path, const CurveFile& curve) {
  // Composed before the file is opened, so a curve that is refused leaves the file at `path`
  // untouched.
  const QByteArray text = curveFileText(curve);
  QSaveFile output(path);
  // QSaveFile writes to a temporary file and puts it in place at commit(). When an earlier step
  // fails, commit() is not reached and the old file stays.
  if (!output.open(QIODevice::WriteOnly) || output.write(text) != text.size() || !output.commit()) {
    throw CurveFileError(path, {},
                         QStringLiteral("cannot be written (%1)").arg(output.errorString()));
  }
}

}  // namespace aerolux
