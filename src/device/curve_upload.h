#pragma once

#include <QList>
#include <QString>
#include <exception>
#include <functional>

#include "command_sender.h"

namespace aerolux {

// What the natural-wind upload reads from its host, each at the moment it is needed.
class CurveHost : public CommandHost {
 public:
  using CommandHost::CommandHost;
  virtual QList<double> curveValues() const = 0;
  virtual int pointsPerGroup() const = 0;
  virtual int timeCycle() const = 0;
  // One state update: busy off. Runs once, when the upload has ended either way, unless the host
  // has left the device meanwhile.
  virtual void curveUploadFinished() = 0;
  // The expanded curve of an upload as one console line (curveConsoleLine). Standard output
  // unless a host puts it elsewhere.
  virtual void curveExpanded(const QString& line);
};

// How an upload ended: the one record that the window and aeroluxctl tell.
struct UploadOutcome {
  int commands = 0;  // the upload's: WIND_SUM, WIND_TIM, one WIND_IDX per sample, WIND_SAVE
  int written = 0;   // of those, written to the fan
  // Why the first command that failed did (in the order they were sent); empty when none failed.
  QString firstFailure;
  // The host chose another device: the upload stopped there and sent nothing more.
  bool anotherDeviceChosen = false;

  bool succeeded() const {
    return written == commands && firstFailure.isEmpty() && !anotherDeviceChosen;
  }
};

// The outcome in aeroluxctl's words, for a failed or stopped upload: "the curve upload to <target>
// failed (3 of 13 commands)", "the curve upload stopped because another device was chosen (1 of
// 13 commands written)". Without a target the words "to <target>" are left out.
QString uploadOutcomeText(const UploadOutcome& outcome, const QString& target = {});
// The same as one sentence with the first failure, as the window shows it: "The curve upload
// failed (3 of 13 commands): Failed to write 13 bytes. Error: ...".
QString uploadOutcomeSentence(const UploadOutcome& outcome);

// Receives each failed step of an upload as it is known, those of the WIND_IDX batch once the
// batch has ended, all of them before the upload completes; the upload goes on.
using UploadFailureSink = std::function<void(std::exception_ptr)>;

// Uploads the curve: WIND_SUM from the points per group read at the start, WIND_TIM from the cycle
// read once WIND_SUM has completed, then, with the curve read once both have completed, all
// WIND_IDX (expanded with the points per group of WIND_SUM) as one batch (sendBatch: written in
// index order, every one attempted) and WIND_SAVE, then busy off. Every step follows
// the one before whether it failed or not, until the host leaves the device. The task itself never
// fails but at the end of the run (RunEndedError, endWaits); each failure goes to `onFailure` if
// there is one, and the outcome tells the first.
QCoro::Task<UploadOutcome> sendCurve(CurveHost* host, DeviceHandle device,
                                     UploadFailureSink onFailure = {});

}  // namespace aerolux
