#include "home_store.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "access_help.h"
#include "frame_source.h"
#include "send_queue.h"
#include "unhandled_error.h"

namespace aerolux {

HomeStore::HomeStore(QObject* parent)
    : CurveHost(parent),
      pace_(new FeedPace(this)),
      staleTimer_(new SteadyTimer(this)),
      frames_(new FrameSource(this)),
      queue_(new SendQueue(this)) {
  connect(pace_, &FeedPace::changed, this, [this](std::chrono::milliseconds pause) {
    if (state_.notifySubscription) state_.notifySubscription->setFramePause(pause);
  });
  connect(staleTimer_, &SteadyTimer::timeout, this, [this] {
    // Samples that came while it ran moved the deadline on: it waits for the rest.
    if (WaitClock::now() < staleDeadline()) {
      staleTimer_->startUntil(staleDeadline());
      return;
    }
    if (state_.samplesStale || state_.samples.isEmpty()) return;
    setState([](HomeState& s) { s.samplesStale = true; }, RefreshScope::LiveData);
  });
}

HomeStore::~HomeStore() {
  // The page goes away: its telemetry stops with it. The device itself stays as it is.
  if (state_.notifySubscription) state_.notifySubscription->cancel();
}

void HomeStore::setState(const std::function<void(HomeState&)>& change, RefreshScope scope) {
  change(state_);
  schedule(scope);
}

void HomeStore::requestRefresh() { schedule(RefreshScope::Everything); }

void HomeStore::appendFrame(const TelemetryFrame& frame) {
  if (frame.sample) {
    state_.samples.append(frame);
    state_.samplesStale = false;
    newestSampleAt_ = WaitClock::now();
    // Not started anew for every sample: a running wait finds the later deadline when it ends.
    if (!staleTimer_->isActive()) staleTimer_->startUntil(staleDeadline());
    schedule(RefreshScope::LiveData);
  }
  emit frameArrived(frame);
}

WaitClock::time_point HomeStore::staleDeadline() const {
  const auto slower =
      std::max(pace_->framePause() - FramePacer::kPause, std::chrono::milliseconds(0));
  return newestSampleAt_ + std::chrono::milliseconds(HomeState::kStaleAfterMs) + slower;
}

void HomeStore::schedule(RefreshScope scope) {
  // A timer is already queued, so only its scope can grow. std::max relies on RefreshScope being
  // ordered from narrow to wide.
  if (pending_) {
    pending_ = std::max(*pending_, scope);
    return;
  }
  pending_ = scope;
  QTimer::singleShot(0, this, [this] {
    const RefreshScope scope = pending_.value_or(RefreshScope::Everything);
    // Cleared before the signal, so a slot that changes the state queues a new refresh instead of
    // widening the one being delivered.
    pending_.reset();
    emit changed(scope);
  });
}

void HomeStore::setNotify(const DeviceHandle& device) { subscribe(device, false); }

void HomeStore::resumeNotify(const DeviceHandle& device) { subscribe(device, true); }

void HomeStore::subscribe(const DeviceHandle& device, bool keepHistory) {
  if (state_.notifySubscription) state_.notifySubscription->cancel();
  setState([keepHistory](HomeState& s) {
    if (!keepHistory) {
      s.samples.clear();
      s.samplesStale = false;
    }
    s.notifyOn = true;
  });
  detach(openAndFeed(device));
}

QCoro::Task<> HomeStore::openAndFeed(DeviceHandle device) {
  QPointer<HomeStore> self(this);
  // Subscribed before the open: the reader starts in a later step and finds the device open, and
  // a fan opened by this call has no reports that waited before the subscription to drop. A
  // cancelled feed reports nothing, and every earlier feed is cancelled by now: a failure is always
  // the current subscription's.
  auto feed = TelemetryFeed::start(
      device, [this](const TelemetryFrame& frame) { appendFrame(frame); },
      [this](std::exception_ptr error) { emit telemetryFailed(describeOpenFailure(error)); });
  feed->setFramePause(pace_->framePause());
  setState([&feed](HomeState& s) { s.notifySubscription = feed; });
  if (!device.isOpen()) {
    // The open finishes inside the call, before the reader's first step.
    std::exception_ptr failure;
    try {
      co_await device.open();
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
      // Nothing to stream from: no reader is left to fail a second time on the closed device.
      feed->cancel();
      setState([](HomeState& s) { s.notifySubscription.reset(); });
      emit openFailed(describeOpenFailure(failure));
      std::rethrow_exception(failure);
    }
  }
  setState([](HomeState& s) { s.pageStatus.reset(); });
}

void HomeStore::stopNotify() {
  if (state_.notifySubscription) state_.notifySubscription->cancel();
}

void HomeStore::sendStarted(const QString& line) {
  setState([&](HomeState& s) {
    s.busy = true;
    s.sendLog.prepend(line);
    s.logScroll = 0;
  });
}

void HomeStore::sendSucceeded(const QString& suffix) {
  setState([&](HomeState& s) {
    // sendStarted() prepends, so the first line belongs to the latest send. `busy` is left as it
    // is; curveUploadFinished() clears it.
    if (!s.sendLog.isEmpty()) s.sendLog.first() += suffix;
    s.logScroll = 0;
  });
}

QList<double> HomeStore::curveValues() const {
  return state_.curveOptions.isEmpty() ? QList<double>() : state_.curveOptions.first().values();
}

void HomeStore::curveUploadFinished() {
  setState([](HomeState& s) { s.busy = false; });
}

}  // namespace aerolux
