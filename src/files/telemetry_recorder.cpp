/*
 * Passes frames to the CSV writer; a frame without a sample goes as a default-constructed one
 * beside its raw text.
 */
#include "telemetry_recorder.h"

namespace aerolux {

bool TelemetryRecorder::start(const QString& path) { return writer_.open(path); }

bool TelemetryRecorder::record(const TelemetryFrame& frame) {
  return writer_.append(frame.readAt, frame.sample.value_or(TelemetrySample{}), frame.rawText());
}

bool TelemetryRecorder::stop() { return writer_.close(); }

}  // namespace aerolux
