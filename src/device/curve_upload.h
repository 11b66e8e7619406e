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
  // One state update: busy off. Runs once, when the upload has ended either way.
  virtual void curveUploadFinished() = 0;
  // The expanded curve of an upload as one console line (curveConsoleLine). Standard output
  // unless a host puts it elsewhere.
  virtual void curveExpanded(const QString& line);
};

// Receives each failed step of an upload, those of the WIND_IDX batch once the batch has ended;
// the upload goes on.
using UploadFailureSink = std::function<void(std::exception_ptr)>;

// Uploads the curve: WIND_SUM, WIND_TIM, all WIND_IDX as one batch (sendBatch: written in index
// order, every one attempted), WIND_SAVE, then busy off. Every step follows the one before whether
// it failed or not; each failure goes to the unhandled-error handler. The task itself never fails.
QCoro::Task<> sendCurve(CurveHost* host, DeviceHandle device);
// The same upload for a caller that wants to know how it went: each failure goes to `onFailure`
// instead, all of them before the task completes.
QCoro::Task<> sendCurve(CurveHost* host, DeviceHandle device, UploadFailureSink onFailure);

}  // namespace aerolux
