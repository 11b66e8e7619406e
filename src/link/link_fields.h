#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <initializer_list>
#include <optional>

#include "fan_limits.h"

namespace aerolux::link {

// A text as JSON writes it (control characters escaped), cut at `limit` characters: short enough
// for one line of an error.
QString quotedText(QString text, qsizetype limit = 40);
// A value as the line held it, short enough for one line of an error.
QString valueText(const QJsonValue& value);

// Reads the fields of one object strictly, naming `what` ("gear argument") and the field in
// every refusal (MessageError): a field the reader does not name is refused, never ignored.
class FieldReader {
 public:
  FieldReader(const QJsonObject& object, QString what);

  // Refuses a field of the object that is none of these.
  void only(std::initializer_list<QLatin1StringView> known) const;

  bool has(QLatin1StringView field) const { return object_.contains(field); }
  bool boolean(QLatin1StringView field) const;
  QString text(QLatin1StringView field) const;
  // Absent: empty.
  QString optionalText(QLatin1StringView field) const;
  int whole(QLatin1StringView field, WholeRange range) const;
  std::optional<int> optionalWhole(QLatin1StringView field, WholeRange range) const;
  // Any finite number.
  double number(QLatin1StringView field) const;
  QJsonArray list(QLatin1StringView field) const;
  QJsonObject object(QLatin1StringView field) const;
  std::optional<QJsonObject> optionalObject(QLatin1StringView field) const;

  // The refusal of `field`'s value: "gear: 7 is not a whole number from 0 to 4".
  [[noreturn]] void refuse(QLatin1StringView field, const QString& problem) const;

 private:
  QJsonValue required(QLatin1StringView field) const;

  const QJsonObject& object_;
  QString what_;
};

}  // namespace aerolux::link
