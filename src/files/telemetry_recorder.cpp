/*
 * Passes each received frame on as one CSV row; a frame that parses to no sample still gets one,
 * from a default-made sample and its raw text.
 */
#include "telemetry_recorder.h"

namespace aerolux {

bool TelemetryRecorder::start(const QString& path) { return writer_.open(path); }

bool TelemetryRecorder::record(const QDateTime& at, std::span<const uint8_t> frame) {
  const auto sample = parseTelemetryFrame(frame);
  return writer_.append(at, sample.value_or(TelemetrySample{}),
                        telemetryRawText(frame, sample ? &*sample : nullptr));
}

bool TelemetryRecorder::stop() { return writer_.close(); }

}  // namespace aerolux
