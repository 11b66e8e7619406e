/*
 * Holds the page's state and turns changes to it into `changed` signals. A change is applied
 * immediately, then schedule() records its scope and a zero-delay timer emits the signal from the
 * event loop, so changes made before it fires share one signal. setNotify() starts a coroutine
 * that opens the device if needed, subscribes to its telemetry and stores the subscription in the
 * state; samples then arrive through appendSample().
 */
#include "home_store.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "unhandled_error.h"

namespace aerolux {

HomeStore::HomeStore(QObject* parent) : CurveHost(parent) {}

HomeStore::~HomeStore() {
  // The page goes away: its telemetry stops with it. The device itself stays as it is.
  if (state_.notifySubscription) state_.notifySubscription->cancel();
}

void HomeStore::setState(const std::function<void(HomeState&)>& change) {
  change(state_);
  requestRefresh();
}

void HomeStore::requestRefresh() { schedule(RefreshScope::Everything); }

void HomeStore::appendSample(TelemetrySample sample) {
  state_.samples.append(std::move(sample));
  schedule(RefreshScope::LiveData);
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

void HomeStore::setNotify(const DeviceHandle& device) {
  if (state_.notifySubscription) state_.notifySubscription->cancel();
  setState([](HomeState& s) {
    s.samples.clear();
    s.notifyOn = true;
  });
  detach(openAndFeed(device));
}

QCoro::Task<> HomeStore::openAndFeed(DeviceHandle device) {
  // Turns null if the store is destroyed during the await; it is checked before any member is used
  // again.
  QPointer<HomeStore> self(this);
  if (!device.isOpen()) {
    // The open finishes inside the call; the subscription that follows in the same step starts
    // reading in a later one, so nothing the fan sends is lost.
    std::exception_ptr failure;
    try {
      co_await device.open();
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
      const QString why = describeError(failure);
      setState([&why](HomeState& s) {
        s.pageStatus = PageStatus{why, PageStatus::Kind::Error};
        s.notifySubscription.reset();
      });
      std::rethrow_exception(failure);
    }
  }
  auto feed = TelemetryFeed::start(
      device, [this](TelemetrySample sample) { appendSample(std::move(sample)); });
  setState([&feed](HomeState& s) {
    s.notifySubscription = feed;
    s.pageStatus.reset();
  });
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
