#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <optional>

#include "curve_file.h"
#include "curve_upload.h"
#include "fan_commands.h"

namespace aerolux {

class HomeStore;

// The page's own host for a send that brings its own Safely Ctrl, and for an upload its own curve
// (a profile's apply, a request of aeroluxctl through the console): the send log, the busy flag
// and the device are the page's, and the lines the send adds to the log are kept for whoever
// asked, as the log shows them.
class PageHost : public CurveHost {
 public:
  PageHost(HomeStore* page, bool safelyCtrl, std::optional<CurveFile> curve = std::nullopt);

  // The upload's expanded curve line first, then the send log's lines, oldest first.
  QStringList log() const;

  bool safelyCtrl() const override { return safe_; }
  bool holds(const DeviceHandle& device) const override;
  bool waitsFor(const DeviceHandle& device) const override;
  void sendStarted(const QString& line) override;
  void sendSucceeded(const QString& suffix) override;
  QList<double> curveValues() const override;
  int pointsPerGroup() const override;
  int timeCycle() const override;
  void curveUploadFinished() override;
  void curveExpanded(const QString& line) override;

 private:
  QPointer<HomeStore> page_;
  bool safe_;
  std::optional<CurveFile> curve_;
  QString expanded_;
  QStringList lines_;
};

// The page's send path, whoever asks (a control, a profile's apply, a client through the console):
// `command` or the upload of `host`'s curve to the page's fan through `host`, and, once written
// with success, what the fan then holds remembered for its serial (FanMemory), which "Save current
// as" and the skipped uploads of automatic switches rely on. A failed send rethrows. A failed
// upload leaves the fan with a curve nobody knows, so the record of its curve is forgotten.
QCoro::Task<> sendToPage(HomeStore* page, CommandHost* host, DeviceHandle device,
                         FanCommand command);
QCoro::Task<UploadOutcome> uploadToPage(HomeStore* page, CurveHost* host, DeviceHandle device);

}  // namespace aerolux
