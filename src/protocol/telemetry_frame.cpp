#include "telemetry_frame.h"

namespace aerolux {
namespace {

// Bytes 0..255 become the characters U+0000..U+00FF, zero bytes included.
QString frameText(std::span<const uint8_t> frame) {
  return QString::fromLatin1(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
}

QString valueOf(QStringView field) {
  const qsizetype eq = field.lastIndexOf(u'=');
  return (eq < 0 ? field : field.mid(eq + 1)).toString();
}

}  // namespace

std::optional<TelemetrySample> parseTelemetryFrame(std::span<const uint8_t> frame) {
  const QString text = frameText(frame);
  QStringView fields[6];
  qsizetype start = 0;
  for (int i = 0; i < 6; ++i) {
    if (start > text.size()) return std::nullopt;
    const qsizetype comma = i < 5 ? text.indexOf(u',', start) : -1;
    if (i < 5 && comma < 0) return std::nullopt;  // fewer than six fields
    // Field 5 runs to the next comma, or to the end of the frame when there is none.
    qsizetype end = i < 5 ? comma : text.indexOf(u',', start);
    if (end < 0) end = text.size();
    fields[i] = QStringView(text).mid(start, end - start);
    start = end + 1;
  }
  return TelemetrySample{valueOf(fields[1]), valueOf(fields[2]), valueOf(fields[3]),
                         valueOf(fields[4]), valueOf(fields[5])};
}

QString telemetrySerial(std::span<const uint8_t> frame) {
  const QString text = frameText(frame);
  const qsizetype comma = text.indexOf(u',');
  return valueOf(QStringView(text).left(comma < 0 ? text.size() : comma));
}

}  // namespace aerolux
