#pragma once

#include <QDateTime>
#include <QString>

#include "telemetry_csv.h"

namespace aerolux {

// The window's telemetry recording: one CSV row (docs/telemetry-csv.md) for every frame the
// console takes from the fan, written to the file before record() returns. It keeps no history:
// its memory does not grow with the length of the recording.
class TelemetryRecorder {
 public:
  // Creates (or empties) the file and writes the header.
  bool start(const QString& path);
  // One row for a frame, stamped with when it was read: its values, and the frame's text where a
  // value is not a number or the frame gives no values. False when the row could not be written;
  // the recording should then stop().
  bool record(const TelemetryFrame& frame);
  // Closes the file, complete up to its last whole row. False when rows were lost.
  bool stop();

  bool isRecording() const { return writer_.isOpen(); }
  QString fileName() const { return writer_.fileName(); }
  qint64 rowsWritten() const { return writer_.rowsWritten(); }
  QString errorString() const { return writer_.errorString(); }

 private:
  TelemetryCsvWriter writer_;
};

}  // namespace aerolux
