#pragma once

#include <functional>
#include <optional>

#include "access_help.h"
#include "curve_upload.h"
#include "feed_pace.h"
#include "home_state.h"
#include "steady_wait.h"
#include "telemetry_feed.h"

namespace aerolux {

class FrameSource;
class SendQueue;

// Owns the main page's HomeState. Every change goes through setState (or appendFrame), which
// applies it at once and schedules one refresh: any number of changes in one loop step give one
// `changed` signal, whose scope covers all of them.
//
// It is also the host that command sending and the curve upload report to.
class HomeStore : public CurveHost {
  Q_OBJECT

 public:
  explicit HomeStore(QObject* parent = nullptr);
  ~HomeStore() override;

  const HomeState& state() const { return state_; }
  // `scope` is what the change shows in: RefreshScope::LiveData for what only the live data shows
  // (the recording's row count), which then refreshes like a sample.
  void setState(const std::function<void(HomeState&)>& change,
                RefreshScope scope = RefreshScope::Everything);
  // Schedules a refresh of everything without changing anything.
  void requestRefresh();
  // Whether a change is still waiting for its refresh (the screens do not show it yet).
  bool refreshPending() const { return pending_.has_value(); }
  // Adds a telemetry frame's sample (if it gives one) to the history and hands the frame to
  // frameArrived. Unless something else changes in the same loop step, its refresh is one of the
  // live data only. A second without a sample marks the values stale.
  void appendFrame(const TelemetryFrame& frame);

  // Starts telemetry from `device`: ends the previous subscription, empties the history, turns
  // notifications on, opens the device if needed and subscribes. When the open fails there is
  // nothing to subscribe to: the failure is reported and told through openFailed.
  void setNotify(const DeviceHandle& device);
  // The same for a fan that came back after it was lost: the history goes on from where it
  // stopped.
  void resumeNotify(const DeviceHandle& device);
  void stopNotify();
  // The page's fan's frames for others than the page, whether "Current Data" is on or not.
  FrameSource& frames() { return *frames_; }
  // Every send to the page's fan takes its turn here.
  SendQueue& sendQueue() { return *queue_; }
  // The pace of every feed the store starts, and of the one running.
  FeedPace& pace() { return *pace_; }

  // CurveHost
  bool safelyCtrl() const override { return state_.safelyCtrl; }
  // The page works with the device it holds now; one it has left (another was chosen) is done.
  bool holds(const DeviceHandle& device) const override { return state_.device.sameObject(device); }
  bool waitsFor(const DeviceHandle& device) const override {
    return state_.waitingForFan && holds(device);
  }
  void sendStarted(const QString& line) override;
  void sendSucceeded(const QString& suffix) override;
  QList<double> curveValues() const override;
  int pointsPerGroup() const override { return state_.pointsPerGroup; }
  int timeCycle() const override { return state_.timeCycle; }
  void curveUploadFinished() override;

 signals:
  void changed(aerolux::RefreshScope scope);
  // Every telemetry frame of the current subscription, parsed or not, right after its sample was
  // added to the history.
  void frameArrived(const aerolux::TelemetryFrame& frame);
  // The telemetry stream of the current subscription ended with an error: the fan is gone, or the
  // read was refused (on Windows, another program holds it), as `failure` says.
  void telemetryFailed(const aerolux::OpenFailure& failure);
  // The device given to setNotify or resumeNotify could not be opened, as `failure` says.
  void openFailed(const aerolux::OpenFailure& failure);

 private:
  HomeState state_;
  void schedule(RefreshScope scope);
  void subscribe(const DeviceHandle& device, bool keepHistory);
  QCoro::Task<> openAndFeed(DeviceHandle device);

  std::optional<RefreshScope> pending_;
  FeedPace* pace_;
  // A named wait, kept by the clock: it runs out kStaleAfterMs after the newest sample, plus what a
  // slower pace adds to the wait for the next one.
  WaitClock::time_point staleDeadline() const;
  WaitClock::time_point newestSampleAt_;
  SteadyTimer* staleTimer_;
  FrameSource* frames_;
  SendQueue* queue_;
};

}  // namespace aerolux
