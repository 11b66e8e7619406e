/*
 * Turns the record control into a CSV file and keeps the store's recording state in step with it.
 * Switching on asks for a path through a callback; once the file is open, frames signalled by the
 * store are written as they arrive. Switching off and a failed write meet in one ending, which
 * closes the file, clears the state and decides what to tell the user.
 */
#include "telemetry_recording.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include "home_store.h"

namespace aerolux {

TelemetryRecording::TelemetryRecording(HomeStore* store, FileQuestion askFile, QObject* parent)
    : QObject(parent), store_(store), askFile_(std::move(askFile)) {
  connect(store_, &HomeStore::frameArrived, this, &TelemetryRecording::record);
}

QString TelemetryRecording::defaultName(const QString& serial, const QDateTime& at) {
  QString safeSerial = serial;
  // The serial comes from the fan: nothing in it may reach outside the file name.
  safeSerial.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
  // Serial "A/1" gives "aerolux-A_1-" followed by the time, and an empty serial gives "fan" in its
  // place. The time is written without colons, which Windows does not allow in file names.
  return QStringLiteral("aerolux-%1-%2.csv")
      .arg(safeSerial.isEmpty() ? QStringLiteral("fan") : safeSerial,
           at.toString(QStringLiteral("yyyy-MM-dd-HHmmss")));
}

void TelemetryRecording::setOn(bool on) {
  store_->requestRefresh();  // the control shows the state, not the press
  if (!on) {
    stop();
    return;
  }
  const HomeState& state = store_->state();
  // A second press while the file question is open must not open another one, and a running
  // recording is left alone.
  if (recorder_.isRecording() || asking_ || state.device.isNull()) return;
  FileChooser::Request request;
  request.mode = FileChooser::Request::Save;
  request.caption = QStringLiteral("Record Telemetry");
  request.start =
      QDir(startFolder()).filePath(defaultName(state.deviceSn, QDateTime::currentDateTime()));
  request.filter = QStringLiteral("CSV files (*.csv);;All files (*)");
  request.defaultSuffix = QStringLiteral("csv");
  // Set before the question is put, because askFile_ may answer inside the call; set afterwards,
  // it would stay true and block later recordings.
  asking_ = true;
  QPointer<TelemetryRecording> self(this);
  askFile_(request, [self](const QString& path) {
    if (!self) return;
    self->asking_ = false;
    if (path.isEmpty()) {
      self->store_->requestRefresh();
      return;
    }
    self->start(path);
  });
}

void TelemetryRecording::start(const QString& path) {
  if (!recorder_.start(path)) {
    emit message(QStringLiteral("Recording not started: %1").arg(recorder_.errorString()));
    store_->requestRefresh();
    return;
  }
  store_->setState([&path](HomeState& s) {
    s.recordingFile = path;
    s.recordingRows = 0;
  });
  emit recordingChanged(true);
}

void TelemetryRecording::record(const TelemetryFrame& frame) {
  if (!recorder_.isRecording()) return;
  if (!recorder_.record(frame)) {
    end(recorder_.errorString(), Ended::ByFailure);
    return;
  }
  const qint64 rows = recorder_.rowsWritten();
  store_->setState([rows](HomeState& s) { s.recordingRows = rows; }, RefreshScope::LiveData);
}

void TelemetryRecording::stop(const QString& why) { end(why, Ended::Asked); }

void TelemetryRecording::end(const QString& why, Ended how) {
  // With nothing recording, no state changes and no signal goes out, so switching off twice does
  // no harm.
  if (!recorder_.isRecording()) return;
  const QString name = QFileInfo(recorder_.fileName()).fileName();
  const bool complete = recorder_.stop();
  const qint64 rows = recorder_.rowsWritten();
  store_->setState([](HomeState& s) {
    s.recordingFile.clear();
    s.recordingRows = 0;
  });
  emit recordingChanged(false);
  // An incomplete file is reported even when no reason was given; a plain switch-off with a
  // complete file says nothing.
  if (!complete) {
    emit message(QStringLiteral("Recording stopped: %1").arg(recorder_.errorString()));
  } else if (!why.isEmpty()) {
    const QString text =
        QStringLiteral("Recording stopped (%1): %2 in %3").arg(why, rowCountText(rows), name);
    if (how == Ended::ByFailure) {
      emit message(text);
    } else {
      emit notice(text);
    }
  }
}

}  // namespace aerolux
