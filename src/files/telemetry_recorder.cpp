#include "telemetry_recorder.h"

namespace aerolux {
namespace {

bool isNumber(const QString& value) {
  bool ok = false;
  telemetryValueText(value).toDouble(&ok);
  return ok;
}

}  // namespace

bool telemetryValuesAreNumbers(const TelemetrySample& sample) {
  return isNumber(sample.gear) && isNumber(sample.pwm) && isNumber(sample.vbus) &&
         isNumber(sample.vbat) && isNumber(sample.ibat);
}

bool TelemetryRecorder::start(const QString& path) { return writer_.open(path); }

bool TelemetryRecorder::record(const QDateTime& at, std::span<const uint8_t> frame) {
  const auto sample = parseTelemetryFrame(frame);
  if (sample && telemetryValuesAreNumbers(*sample)) return writer_.append(at, *sample);
  return writer_.append(at, sample.value_or(TelemetrySample{}), telemetryFrameText(frame));
}

bool TelemetryRecorder::stop() { return writer_.close(); }

}  // namespace aerolux
