/*
 * Reads the fields of a JSON object as typed values, or throws a MessageError that names the
 * field. The typed readers get their value from required(), which refuses an absent field, and
 * then refuse a wrong JSON type instead of converting it. The optional readers ask has() first and
 * otherwise behave the same. quotedText() and valueText() put the offending value into the
 * message.
 */
#include "link_fields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <algorithm>
#include <cmath>

#include "link_message.h"

namespace aerolux::link {

QString quotedText(QString text, qsizetype limit) {
  // The cut comes before the escaping, so the result can be longer than the limit: 41 plain
  // characters become 40, three dots and the quotes.
  if (text.size() > limit) text = text.left(limit) + QStringLiteral("...");
  // A JSON document holds a list or an object, not a bare text, so the text is wrapped in a list
  // and the two brackets are cut off again; the quotes stay.
  const QByteArray list = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(list.mid(1, list.size() - 2));
}

QString valueText(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::Double:
      // The default six digits would show 4.0000001 as 4, and the refusal would then claim that 4
      // is not a whole number.
      return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::String:
      return quotedText(value.toString());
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

// Only a reference to the object is kept, so the object must outlive the reader.
FieldReader::FieldReader(const QJsonObject& object, QString what)
    : object_(object), what_(std::move(what)) {}

void FieldReader::only(std::initializer_list<QLatin1StringView> known) const {
  for (auto it = object_.begin(); it != object_.end(); ++it) {
    if (std::find(known.begin(), known.end(), it.key()) == known.end()) {
      throw MessageError(QStringLiteral("unknown %1 %2").arg(what_, quotedText(it.key())));
    }
  }
}

void FieldReader::refuse(QLatin1StringView field, const QString& problem) const {
  throw MessageError(QStringLiteral("%1: %2").arg(QString(field), problem));
}

QJsonValue FieldReader::required(QLatin1StringView field) const {
  const QJsonValue value = object_.value(field);
  // A null is not undefined: it passes here and is refused by the caller's type check.
  if (value.isUndefined()) throw MessageError(QStringLiteral("no %1 %2").arg(what_, field));
  return value;
}

bool FieldReader::boolean(QLatin1StringView field) const {
  const QJsonValue value = required(field);
  if (!value.isBool()) refuse(field, valueText(value) + QStringLiteral(" is not true or false"));
  return value.toBool();
}

QString FieldReader::text(QLatin1StringView field) const {
  const QJsonValue value = required(field);
  if (!value.isString()) refuse(field, valueText(value) + QStringLiteral(" is not a text"));
  return value.toString();
}

QString FieldReader::optionalText(QLatin1StringView field) const {
  // An absent field and an empty text both come back empty; isEmpty() cannot tell them apart.
  return has(field) ? text(field) : QString();
}

int FieldReader::whole(QLatin1StringView field, WholeRange range) const {
  const QJsonValue value = required(field);
  const double number = value.toDouble(std::nan(""));
  // The range test is negated so that a NaN, which fails every comparison, is refused too. With a
  // range of 0 to 4, 5 fails the range, 2.5 fails the truncation, and 3.0 passes as 3.
  if (!value.isDouble() || !(number >= range.min && number <= range.max) ||
      std::trunc(number) != number) {
    refuse(field, QStringLiteral("%1 is not a whole number from %2 to %3")
                      .arg(valueText(value))
                      .arg(range.min)
                      .arg(range.max));
  }
  return int(number);
}

std::optional<int> FieldReader::optionalWhole(QLatin1StringView field, WholeRange range) const {
  // Only absence gives no value; a field that is there but null is refused by whole().
  if (!has(field)) return std::nullopt;
  return whole(field, range);
}

double FieldReader::number(QLatin1StringView field) const {
  const QJsonValue value = required(field);
  if (!value.isDouble() || !std::isfinite(value.toDouble())) {
    refuse(field, valueText(value) + QStringLiteral(" is not a number"));
  }
  return value.toDouble();
}

QJsonArray FieldReader::list(QLatin1StringView field) const {
  const QJsonValue value = required(field);
  if (!value.isArray()) refuse(field, valueText(value) + QStringLiteral(" is not a list"));
  return value.toArray();
}

QJsonObject FieldReader::object(QLatin1StringView field) const {
  const QJsonValue value = required(field);
  if (!value.isObject()) refuse(field, valueText(value) + QStringLiteral(" is not an object"));
  return value.toObject();
}

std::optional<QJsonObject> FieldReader::optionalObject(QLatin1StringView field) const {
  if (!has(field)) return std::nullopt;
  return object(field);
}

}  // namespace aerolux::link
