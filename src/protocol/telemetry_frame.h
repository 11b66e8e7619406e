#pragma once

#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "report_framing.h"

namespace aerolux {

// One parsed telemetry frame: the five values exactly as the fan sent them.
struct TelemetrySample {
  QString gear;
  QString pwm;
  QString vbus;
  QString vbat;
  QString ibat;

  friend bool operator==(const TelemetrySample&, const TelemetrySample&) = default;
};

// The fan's frame is text, one character per byte. Fields are cut at ",", each value is what
// follows the field's last "=" (the whole field without one). Field 0 is the serial number, fields
// 1..5 are gear, pwm, vbus, vbat and ibat; later fields are ignored. A frame with fewer than six
// fields gives no sample.
std::optional<TelemetrySample> parseTelemetryFrame(std::span<const uint8_t> frame);

// The value of field 0 (the fan's serial number) of a frame, cut the same way.
QString telemetrySerial(std::span<const uint8_t> frame);

// A value of the fan's frame as the window shows it: one character per byte (the frame's own
// decoding) without the zero bytes that pad a frame.
QString telemetryValueText(const QString& value);

// A whole frame as text, one character per byte like the values, without the zero bytes.
QString telemetryFrameText(std::span<const uint8_t> frame);

// The one rule for a value of the fan that is a number, which the chart, the CSV `raw` column and
// aeroluxctl's JSON all follow (docs/telemetry-csv.md): once the zero bytes that pad a short frame
// are removed, the text is -?D+(.D+)?([eE][+-]?D+)? (D a digit) with no blank anywhere, and its
// value is a finite double (neither 1e999 nor 1e-999 is). "nan", "inf", "+5.0", " 5.0" and "3.9 "
// are not numbers.
std::optional<double> telemetryNumber(QStringView value);

// One frame as the feed hands it to every consumer (the page's history, the recording,
// aeroluxctl's output), parsed once: its bytes, its sample (none with fewer than six fields), its
// values under the number rule, and when it was read.
struct TelemetryFrame {
  std::array<uint8_t, kReportFrameSize> bytes{};
  std::optional<TelemetrySample> sample;
  // Gear, pwm, vbus, vbat and ibat by telemetryNumber; all empty without a sample.
  std::array<std::optional<double>, 5> numbers{};
  QDateTime readAt;

  static TelemetryFrame parse(std::span<const uint8_t, kReportFrameSize> bytes, QDateTime readAt);

  // Whether it gives a sample whose five values are all numbers.
  bool valuesAreNumbers() const;
  // The `raw` text of the frame: its text when it gives no sample or when one of the sample's
  // values is not a number, empty otherwise.
  QString rawText() const;
};

}  // namespace aerolux
