#pragma once

#include <QList>
#include <QString>

#include "curve_upload.h"
#include "fan_limits.h"

namespace aerolux::cli {

// The command line's side of a send or an upload: what the window keeps in its page state. The
// send log is not kept; with --verbose each of its lines goes to stderr once it is final (a newer
// line is on top, so no OK mark can reach it any more) or the command ends.
//
// main catches SIGINT, SIGTERM and SIGHUP for a command that sends; stopSignal() then tells
// whether one came.
class CliHost : public CurveHost {
 public:
  CliHost(bool safelyCtrl, bool verbose) : safe_(safelyCtrl), verbose_(verbose) {}
  ~CliHost() override { finishLog(); }

  void setCurve(QList<double> points, int cycleSeconds, int pointsPerGroup) {
    points_ = std::move(points);
    cycle_ = cycleSeconds;
    group_ = pointsPerGroup;
  }
  // Prints the top line if it has not been printed yet.
  void finishLog();

  bool safelyCtrl() const override { return safe_; }
  // Once a signal asked the command to stop, the host has left the fan: the write in flight
  // finishes, and nothing is written after it.
  bool holds(const DeviceHandle& device) const override;
  void sendStarted(const QString& line) override;
  void sendSucceeded(const QString& suffix) override;
  QList<double> curveValues() const override { return points_; }
  int pointsPerGroup() const override { return group_; }
  int timeCycle() const override { return cycle_; }
  void curveUploadFinished() override {}
  void curveExpanded(const QString& line) override;

 private:
  bool safe_;
  bool verbose_;
  QString top_;
  bool hasTop_ = false;
  QList<double> points_;
  int cycle_ = FanLimits::kDefaultCycleSeconds;
  int group_ = FanLimits::kDefaultPointsPerGroup;
};

// The signal that asked a command to stop, 0 while none has.
int stopSignal();

}  // namespace aerolux::cli
