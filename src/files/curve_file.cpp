#include "curve_file.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>
#include <QSaveFile>
#include <cmath>

namespace aerolux {
namespace {

// A curve file is a few hundred bytes; anything far larger is not one, and is not read into
// memory to find that out.
constexpr qint64 kMaxFileSize = 64 * 1024;

QString numberText(double value) {
  return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The value as the file wrote it, short enough for one line of an error message.
QString valueText(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::Double:
      return numberText(value.toDouble());
    case QJsonValue::String: {
      QString text = value.toString();
      if (text.size() > 40) text = text.left(40) + QStringLiteral("...");
      return u'"' + text + u'"';
    }
    case QJsonValue::Bool:
      return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
      return QStringLiteral("null");
    case QJsonValue::Array:
      return QStringLiteral("a list");
    case QJsonValue::Object:
      return QStringLiteral("an object");
    case QJsonValue::Undefined:
      break;
  }
  return QStringLiteral("nothing");
}

QString rangeProblem(const QString& value, WholeRange range) {
  return QStringLiteral("%1 is not a whole number from %2").arg(value, toRangeText(range));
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

// One JSON value on one line, or nothing when that text would not read back as the same value
// (a number JSON cannot hold, such as NaN, which would come back as null).
QByteArray oneLineJson(const QJsonValue& value) {
  const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  const QJsonDocument back = QJsonDocument::fromJson(list);
  if (!back.isArray() || back.array().size() != 1 || back.array().at(0) != value) return {};
  return list.mid(1, list.size() - 2);
}

bool isWhole(double value) { return std::isfinite(value) && std::trunc(value) == value; }

int wholeField(const QJsonObject& object, const char* field, WholeRange range,
               const QString& file) {
  const QJsonValue value = object.value(QLatin1String(field));
  if (value.isUndefined()) {
    throw CurveFileError(file, QLatin1String(field), QStringLiteral("missing"));
  }
  const double number = value.toDouble();
  if (!value.isDouble() || !isWhole(number) || number < range.min || number > range.max) {
    throw CurveFileError(file, QLatin1String(field), rangeProblem(valueText(value), range));
  }
  return int(number);
}

}  // namespace

QString CurveFileError::compose(const QString& file, const QString& field, const QString& problem) {
  QStringList parts;
  if (!file.isEmpty()) parts << file;
  if (!field.isEmpty()) parts << field;
  parts << problem;
  return parts.join(QStringLiteral(": "));
}

CurveFileError::CurveFileError(QString file, QString field, QString problem)
    : std::runtime_error(compose(file, field, problem).toStdString()),
      file_(std::move(file)),
      field_(std::move(field)),
      message_(compose(file_, field_, problem)) {}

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
        rangeProblem(QString::number(curve.cycleSeconds), FanLimits::kCycleSeconds));
  }
  if (!FanLimits::kPointsPerGroup.contains(curve.pointsPerGroup)) {
    throw CurveFileError(
        file, QLatin1String(kCurveGroupField),
        rangeProblem(QString::number(curve.pointsPerGroup), FanLimits::kPointsPerGroup));
  }
}

CurveFile parseCurveFile(const QByteArray& text, const QString& file) {
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    throw CurveFileError(file, {},
                         QStringLiteral("not valid JSON at byte %1 (%2)")
                             .arg(parseError.offset)
                             .arg(parseError.errorString()));
  }
  if (!document.isObject()) {
    throw CurveFileError(file, {}, QStringLiteral("not a curve file (expected a JSON object)"));
  }
  const QJsonObject object = document.object();

  // The version comes first: a newer file may have changed every other field.
  const QJsonValue version = object.value(QLatin1String(kCurveVersionField));
  if (version.isUndefined()) {
    throw CurveFileError(file, QLatin1String(kCurveVersionField), QStringLiteral("missing"));
  }
  if (!version.isDouble() || version.toDouble() != CurveFile::kVersion) {
    throw CurveFileError(file, QLatin1String(kCurveVersionField),
                         QStringLiteral("%1 is not a version this program reads: it must be the "
                                        "number %2")
                             .arg(valueText(version))
                             .arg(CurveFile::kVersion));
  }

  CurveFile curve;
  const QJsonValue points = object.value(QLatin1String(kCurvePointsField));
  if (points.isUndefined()) {
    throw CurveFileError(file, QLatin1String(kCurvePointsField), QStringLiteral("missing"));
  }
  if (!points.isArray()) {
    throw CurveFileError(file, QLatin1String(kCurvePointsField),
                         QStringLiteral("%1 is not a list of %2 numbers")
                             .arg(valueText(points))
                             .arg(FanLimits::kCurvePoints));
  }
  const QJsonArray list = points.toArray();
  if (list.size() != FanLimits::kCurvePoints) {
    throw CurveFileError(file, QLatin1String(kCurvePointsField),
                         QStringLiteral("%1 points given, a curve has exactly %2")
                             .arg(list.size())
                             .arg(FanLimits::kCurvePoints));
  }
  for (qsizetype i = 0; i < list.size(); ++i) {
    const QJsonValue point = list.at(i);
    const double value = point.toDouble();
    if (!point.isDouble() || !(value >= FanLimits::kPointMin && value <= FanLimits::kPointMax)) {
      throw CurveFileError(file,
                           QStringLiteral("%1[%2]").arg(QLatin1String(kCurvePointsField)).arg(i),
                           pointProblem(valueText(point)));
    }
    curve.points.append(value);
  }
  curve.cycleSeconds = wholeField(object, kCurveCycleField, FanLimits::kCycleSeconds, file);
  curve.pointsPerGroup = wholeField(object, kCurveGroupField, FanLimits::kPointsPerGroup, file);
  for (auto field = object.begin(); field != object.end(); ++field) {
    if (!isKnownField(field.key())) curve.otherFields.insert(field.key(), field.value());
  }
  return curve;
}

CurveFile readCurveFile(const QString& path) {
  QFile input(path);
  if (!input.open(QIODevice::ReadOnly)) {
    throw CurveFileError(path, {}, QStringLiteral("cannot be read (%1)").arg(input.errorString()));
  }
  if (input.size() > kMaxFileSize) {
    throw CurveFileError(path, {},
                         QStringLiteral("%1 bytes is too large for a curve file (at most %2)")
                             .arg(input.size())
                             .arg(kMaxFileSize));
  }
  // read() of a size limit rather than readAll(): a FIFO or a growing file reports no size.
  const QByteArray text = input.read(kMaxFileSize + 1);
  if (text.size() > kMaxFileSize) {
    throw CurveFileError(
        path, {},
        QStringLiteral("too large for a curve file (at most %1 bytes)").arg(kMaxFileSize));
  }
  if (input.error() != QFileDevice::NoError) {
    throw CurveFileError(path, {}, QStringLiteral("cannot be read (%1)").arg(input.errorString()));
  }
  return parseCurveFile(text, path);
}

QByteArray curvePointsJson(const QList<double>& points, QByteArrayView separator) {
  QByteArray text = "[";
  for (qsizetype i = 0; i < points.size(); ++i) {
    if (i) text += separator;
    text += numberText(points[i]).toLatin1();
  }
  return text + ']';
}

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
    const QByteArray name = oneLineJson(field.key());
    const QByteArray value = oneLineJson(field.value());
    if (name.isEmpty() || value.isEmpty()) continue;
    const QByteArray line = ",\n  " + name + ": " + value;
    if (text.size() + line.size() + end.size() > kMaxFileSize) continue;
    text += line;
  }
  return text + end;
}

void writeCurveFile(const QString& path, const CurveFile& curve) {
  const QByteArray text = curveFileText(curve);
  QSaveFile output(path);
  if (!output.open(QIODevice::WriteOnly) || output.write(text) != text.size() || !output.commit()) {
    throw CurveFileError(path, {},
                         QStringLiteral("cannot be written (%1)").arg(output.errorString()));
  }
}

}  // namespace aerolux
