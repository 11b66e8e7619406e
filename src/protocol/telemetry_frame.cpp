/*
 * Turns a raw frame of the fan into text values and checked numbers. Bytes become characters one
 * to one, the text is cut at commas, and each field is reduced to what follows its last "=".
 * TelemetryFrame::parse runs these steps once and keeps the results with the bytes and the read
 * time, so the queries after it need no second parse. Zero bytes stay in the sample's strings and
 * are dropped when a value is shown or read as a number.
 */
#include "telemetry_frame.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace aerolux {
namespace {

// Bytes 0..255 become the characters U+0000..U+00FF, zero bytes included.
QString frameText(std::span<const uint8_t> frame) {
  // The explicit length keeps a zero byte from ending the text early.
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
    // Fields 0 to 4 each need a comma after them: "7,2,40,12,3" gives no sample, while
    // "7,2,40,12,3," gives one with an empty ibat.
    const qsizetype comma = i < 5 ? text.indexOf(u',', start) : -1;
    if (i < 5 && comma < 0) return std::nullopt;  // fewer than six fields
    // Field 5 runs to the next comma, or to the end of the frame when there is none.
    qsizetype end = i < 5 ? comma : text.indexOf(u',', start);
    if (end < 0) end = text.size();
    fields[i] = QStringView(text).mid(start, end - start);
    start = end + 1;
  }
  // valueOf copies each field, so the sample does not depend on `text`, which the views point
  // into.
  return TelemetrySample{valueOf(fields[1]), valueOf(fields[2]), valueOf(fields[3]),
                         valueOf(fields[4]), valueOf(fields[5])};
}

QString telemetrySerial(std::span<const uint8_t> frame) {
  const QString text = frameText(frame);
  const qsizetype comma = text.indexOf(u',');
  return valueOf(QStringView(text).left(comma < 0 ? text.size() : comma));
}

QString telemetryValueText(const QString& value) {
  QString text = value;
  text.remove(QChar(u'\0'));
  return text;
}

QString telemetryFrameText(std::span<const uint8_t> frame) {
  return telemetryValueText(frameText(frame));
}

std::optional<double> telemetryNumber(QStringView value) {
  // A frame holds 64 characters, so a longer text is not one of its values.
  char ascii[65];
  size_t length = 0;
  for (QChar c : value) {
    // Zero bytes are skipped wherever they stand, so they neither break a number nor count towards
    // its length.
    if (c.unicode() == 0) continue;
    if (c.unicode() > 0x7F || length == sizeof ascii - 1) return std::nullopt;
    ascii[length++] = char(c.unicode());
  }
  const char* const end = ascii + length;
  const char* at = ascii;
  // Tells whether at least one digit was consumed, which is what refuses "-", "5." and "2e".
  auto digits = [&] {
    const char* start = at;
    while (at != end && *at >= '0' && *at <= '9') ++at;
    return at != start;
  };
  if (at != end && *at == '-') ++at;
  if (!digits()) return std::nullopt;
  if (at != end && *at == '.') {
    ++at;
    if (!digits()) return std::nullopt;
  }
  if (at != end && (*at == 'e' || *at == 'E')) {
    ++at;
    if (at != end && (*at == '+' || *at == '-')) ++at;
    if (!digits()) return std::nullopt;
  }
  if (at != end) return std::nullopt;
  double number = 0;
  // from_chars alone would also take "inf", "nan" and "5.", so the scan above settles the form
  // first. It ignores the locale, so the decimal separator is always a point.
  const auto [parsedTo, error] = std::from_chars(ascii, end, number);
  // Out of a double's range either way (1e999, 1e-999) is not a number: JSON readers refuse such
  // texts or turn them into infinity.
  if (error != std::errc() || parsedTo != end || !std::isfinite(number)) return std::nullopt;
  return number;
}

TelemetryFrame TelemetryFrame::parse(std::span<const uint8_t, kReportFrameSize> bytes,
                                     QDateTime readAt) {
  TelemetryFrame frame;
  std::copy(bytes.begin(), bytes.end(), frame.bytes.begin());
  frame.sample = parseTelemetryFrame(bytes);
  frame.readAt = std::move(readAt);
  if (frame.sample) {
    const TelemetrySample& s = *frame.sample;
    // The order matters: TelemetryHistory::append reads vbus, vbat and ibat as numbers[2] to
    // numbers[4].
    frame.numbers = {telemetryNumber(s.gear), telemetryNumber(s.pwm), telemetryNumber(s.vbus),
                     telemetryNumber(s.vbat), telemetryNumber(s.ibat)};
  }
  return frame;
}

bool TelemetryFrame::valuesAreNumbers() const {
  if (!sample) return false;
  for (const auto& number : numbers) {
    if (!number) return false;
  }
  return true;
}

QString TelemetryFrame::rawText() const {
  return valuesAreNumbers() ? QString() : telemetryFrameText(bytes);
}

}  // namespace aerolux
