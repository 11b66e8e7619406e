/*
 * Turns file text into checked JSON values and throws a CurveFileError at the first thing it
 * cannot accept. A reader normally calls readSmallFile, jsonFileObject and checkJsonVersion in
 * that order, then wholeJsonField for its whole numbers. jsonValueText and wholeRangeProblem give
 * the refusals their common wording. The functions keep no state between calls.
 */
#include "json_fields.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <cmath>

namespace aerolux {

QString jsonValueText(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::Double:
      return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::String: {
      QString text = value.toString();
      // Only the shown text is cut: a string of 50 characters appears as its first 40 and "...",
      // inside the quotes.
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

QString wholeRangeProblem(const QString& value, WholeRange range) {
  return QStringLiteral("%1 is not a whole number from %2").arg(value, toRangeText(range));
}

int wholeJsonField(const QJsonObject& object, const QString& field, WholeRange range,
                   const QString& file, const QString& prefix) {
  const QJsonValue value = object.value(field);
  if (value.isUndefined()) throw CurveFileError(file, prefix + field, QStringLiteral("missing"));
  const double number = value.toDouble();
  // JSON has one number type, so 60 and 60.0 both pass as whole, while 60.5 differs from its
  // truncated value 60 and is refused.
  const bool whole = std::isfinite(number) && std::trunc(number) == number;
  if (!value.isDouble() || !whole || number < range.min || number > range.max) {
    throw CurveFileError(file, prefix + field, wholeRangeProblem(jsonValueText(value), range));
  }
  // The conversion comes after the range check because turning a double that does not fit into an
  // int is undefined behaviour.
  return int(number);
}

void checkJsonVersion(const QJsonObject& object, int version, const QString& file) {
  const QString field = QLatin1String(kCurveVersionField);
  const QJsonValue value = object.value(field);
  if (value.isUndefined()) throw CurveFileError(file, field, QStringLiteral("missing"));
  // Compared as a number: 1 and 1.0 are the same version, the string "1" is refused.
  if (!value.isDouble() || value.toDouble() != version) {
    throw CurveFileError(file, field,
                         QStringLiteral("%1 is not a version this program reads: it must be the number %2")
                             .arg(jsonValueText(value))
                             .arg(version));
  }
}

QJsonObject jsonFileObject(const QByteArray& text, const QString& file, const QString& what) {
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    throw CurveFileError(file, {},
                         QStringLiteral("not valid JSON at byte %1 (%2)")
                             .arg(parseError.offset)
                             .arg(parseError.errorString()));
  }
  if (!document.isObject()) {
    throw CurveFileError(file, {}, QStringLiteral("not %1 (expected a JSON object)").arg(what));
  }
  return document.object();
}

QByteArray readSmallFile(const QString& path, qint64 maxSize, const QString& what) {
  QFile input(path);
  if (!input.open(QIODevice::ReadOnly)) {
    throw CurveFileError(path, {}, QStringLiteral("cannot be read (%1)").arg(input.errorString()));
  }
  // Refuses a regular file by its reported size before any of it is read, and can name that size
  // in the message.
  if (input.size() > maxSize) {
    throw CurveFileError(path, {},
                         QStringLiteral("%1 bytes is too large for %2 (at most %3)")
                             .arg(input.size())
                             .arg(what)
                             .arg(maxSize));
  }
  // read() of a size limit rather than readAll(): a FIFO or a growing file reports no size.
  const QByteArray text = input.read(maxSize + 1);
  // The one byte asked for beyond the limit tells the two cases apart: with a limit of 65536, a
  // file of just that size gives 65536 bytes and passes, a longer one gives 65537.
  if (text.size() > maxSize) {
    throw CurveFileError(path, {},
                         QStringLiteral("too large for %1 (at most %2 bytes)").arg(what).arg(maxSize));
  }
  // A read that fails returns whatever it has, possibly nothing, so without this check a failed
  // read would pass for a short or empty file.
  if (input.error() != QFileDevice::NoError) {
    throw CurveFileError(path, {}, QStringLiteral("cannot be read (%1)").arg(input.errorString()));
  }
  return text;
}

QByteArray oneLineJson(const QJsonValue& value) {
  // The value is wrapped in a list because a QJsonDocument holds only an object or a list at the
  // top. Reading the list back and comparing shows whether the text keeps the value.
  const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  const QJsonDocument back = QJsonDocument::fromJson(list);
  if (!back.isArray() || back.array().size() != 1 || back.array().at(0) != value) return {};
  // Drops the two brackets: "[5]" has 3 bytes, and the 1 byte from position 1 is "5".
  return list.mid(1, list.size() - 2);
}

}  // namespace aerolux
