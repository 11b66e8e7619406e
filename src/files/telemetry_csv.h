#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

#include "telemetry_frame.h"

namespace aerolux {

// Telemetry as text for people and other programs (docs/telemetry-csv.md). The window's recording
// and aeroluxctl's --csv write the same columns through these functions.

// "2026-12-15T06:01:02.345+01:00": local time with milliseconds and the offset from UTC, always
// as +hh:mm (never "Z"), so every line of a recording has the same shape.
QString isoTimestamp(const QDateTime& at);

// One CSV field, UTF-8. Control characters are escaped first, so that every record is one line for
// line tools (awk -F,) and the text can still be read back: a backslash becomes two, CR, LF and
// TAB become \r, \n and \t, any other character below U+0020 \xNN (two lower-case hex digits).
// Then RFC 4180: in double quotes, with inner quotes doubled, when it holds a comma or a quote;
// as it is otherwise.
QByteArray csvField(const QString& text);

// "timestamp,gear,pwm,vbus,vbat,ibat,raw" and CRLF.
QByteArray telemetryCsvHeader();
// One record, CRLF at the end; the fields after the timestamp go through telemetryValueText. `raw`
// is the frame's text for a frame whose values are not all numbers, empty otherwise.
QByteArray telemetryCsvRow(const QDateTime& at, const TelemetrySample& sample,
                           const QString& raw = {});

// Writes a recording to a file: the header at open, then one row per append, each written to the
// file before append returns. A row that could not be written (a full disk, a removed medium) is
// kept and written first at the next append, flush or close; it is lost only when close fails,
// and close then says so. Every operation returns false on failure with the reason in
// errorString().
class TelemetryCsvWriter {
 public:
  TelemetryCsvWriter() = default;
  ~TelemetryCsvWriter();
  TelemetryCsvWriter(const TelemetryCsvWriter&) = delete;
  TelemetryCsvWriter& operator=(const TelemetryCsvWriter&) = delete;

  // Creates the file, or empties an existing one, and writes the header.
  bool open(const QString& path);
  bool append(const QDateTime& at, const TelemetrySample& sample, const QString& raw = {});
  // Writes the kept rows, if any; true when none remain.
  bool flush();
  // Flushes and closes. False when rows could not be written; they are then lost, and a row that
  // reached the file only in part is cut off, so the file ends with a whole row.
  bool close();

  bool isOpen() const { return file_.isOpen(); }
  QString fileName() const { return file_.fileName(); }
  QString errorString() const { return error_; }
  // Rows in the file, and rows kept because their write failed.
  qint64 rowsWritten() const { return rowsWritten_; }
  qint64 rowsPending() const { return pendingRows_; }

 private:
  bool writePending();

  QFile file_;
  QByteArray pending_;  // bytes not yet in the file, whole rows (a failed write may leave a tail)
  qint64 pendingRows_ = 0;
  qint64 rowsWritten_ = 0;
  qint64 wholeRowsEnd_ = 0;  // the file's size up to the end of its last whole row
  QString error_;
};

}  // namespace aerolux
