#include "sample_format.h"

#include "telemetry_csv.h"

namespace aerolux::cli {

QByteArray jsonString(const QString& text) {
  QByteArray out = "\"";
  for (const char c : text.toUtf8()) {
    // Without the unsigned cast, bytes of multi-byte UTF-8 characters could be negative and pass
    // for control characters. They are copied unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += QByteArray("\\u00") + QByteArray::number(byte, 16).rightJustified(2, '0');
    } else {
      out += c;
    }
  }
  return out + '"';
}

namespace {

// A value's text that is a number by the rule, as a JSON number.
QByteArray jsonNumber(const QString& text) {
  QByteArray number = text.toLatin1();
  // JSON writes no leading zeros ("007.5"); the same number without them.
  const qsizetype first = number.startsWith('-') ? 1 : 0;
  qsizetype zeros = 0;
  while (first + zeros + 1 < number.size() && number[first + zeros] == '0' &&
         number[first + zeros + 1] >= '0' && number[first + zeros + 1] <= '9') {
    ++zeros;
  }
  number.remove(first, zeros);
  return number;
}

// A human line stays one line whatever a damaged frame holds.
QString printable(const QString& value) {
  QString text = telemetryValueText(value);
  for (QChar& c : text) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = u'?';
  }
  return text;
}

}  // namespace

QByteArray sampleHeader(Format format) {
  // An empty array for the other formats lets the caller write the result without a check.
  return format == Format::Csv ? telemetryCsvHeader() : QByteArray();
}

QByteArray sampleLine(Format format, const TelemetryFrame& frame) {
  const TelemetrySample& s = *frame.sample;
  switch (format) {
    case Format::Csv:
      return telemetryCsvRow(frame.readAt, s, frame.rawText());
    case Format::Json: {
      QByteArray line = "{\"timestamp\":" + jsonString(isoTimestamp(frame.readAt));
      // In the order of TelemetryFrame::numbers.
      const std::pair<const char*, const QString*> fields[] = {{"gear", &s.gear},
                                                               {"pwm", &s.pwm},
                                                               {"vbus", &s.vbus},
                                                               {"vbat", &s.vbat},
                                                               {"ibat", &s.ibat}};
      for (size_t i = 0; i < std::size(fields); ++i) {
        line += ",\"" + QByteArray(fields[i].first) + "\":" +
                (frame.numbers[i] ? jsonNumber(telemetryValueText(*fields[i].second))
                                  : QByteArray("null"));
      }
      // What the nulls stand for, as the CSV's raw column has it.
      if (const QString raw = frame.rawText(); !raw.isEmpty()) {
        line += ",\"raw\":" + jsonString(raw);
      }
      return line + "}\n";
    }
    case Format::Human:
      break;
  }
  // The window's chips: "Lv.2", "50%", "5.01V".
  return (isoTimestamp(frame.readAt) +
          QStringLiteral("  gear Lv.%1  pwm %2%  vbus %3V  vbat %4V  ibat %5A")
              .arg(printable(s.gear), printable(s.pwm), printable(s.vbus), printable(s.vbat),
                   printable(s.ibat)))
             .toUtf8() +
         '\n';
}

}  // namespace aerolux::cli
