#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include "file_question.h"
#include "telemetry_recorder.h"

namespace aerolux {

class HomeStore;
struct TelemetryFrame;

// The window's telemetry recording from start to end: asks for the file, writes a row for every
// frame the store receives, keeps the page's "REC" state and row count, and says in `message`
// why a recording did not start or ended early. No widgets: the file question goes through
// `askFile`, which the page answers with its file chooser and tests answer themselves.
class TelemetryRecording : public QObject {
  Q_OBJECT

 public:
  TelemetryRecording(HomeStore* store, FileQuestion askFile, QObject* parent = nullptr);

  // The record control: on asks for a file (prefilled under startFolder() with the date
  // and the fan's serial) and records every frame the console takes to it; off closes the file.
  // A recording also ends, its file complete, when writing fails.
  void setOn(bool on);
  // Ends the recording, if one runs; `why`, when given, says in a notice why it ended.
  void stop(const QString& why = {});

  const TelemetryRecorder& recorder() const { return recorder_; }
  // The file name a new recording is offered under.
  static QString defaultName(const QString& serial, const QDateTime& at);

 signals:
  // What failed: a recording that could not start, or one a failed write ended.
  void message(const QString& text);
  // A recording that ended complete for a reason given to stop().
  void notice(const QString& text);
  // A recording started (its file open) or ended.
  void recordingChanged(bool recording);

 private:
  void start(const QString& path);
  void record(const TelemetryFrame& frame);
  enum class Ended { Asked, ByFailure };
  // Closes the file; with `why`, says so: in a notice when asked to, as a message after a failure.
  void end(const QString& why, Ended how);

  HomeStore* store_;
  FileQuestion askFile_;
  TelemetryRecorder recorder_;
  bool asking_ = false;
};

}  // namespace aerolux
