#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <span>

#include "report_framing.h"

namespace aerolux {

constexpr int kTelemetryFrameSize = int(kReportFrameSize);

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

}  // namespace aerolux
