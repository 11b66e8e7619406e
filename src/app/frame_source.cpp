#include "frame_source.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "home_store.h"
#include "telemetry_feed.h"
#include "unhandled_error.h"

namespace aerolux {

FrameSource::Listening::~Listening() {
  if (source_) source_->remove(id_);
}

FrameSource::FrameSource(HomeStore* store) : QObject(store), store_(store) {
  connect(store_, &HomeStore::frameArrived, this,
          [this](const TelemetryFrame& frame) { deliver(frame, true); });
  connect(store_, &HomeStore::changed, this, &FrameSource::reconcile);
  // Its own reading keeps the page's pace: a hidden console reads slowly unless a listener holds
  // the full pace.
  connect(&store_->pace(), &FeedPace::changed, this, [this](std::chrono::milliseconds pause) {
    if (own_) own_->setFramePause(pause);
  });
  // Only the page's own reading reports here: the fan is gone, or another program holds it.
  connect(store_, &HomeStore::telemetryFailed, this, [this](const OpenFailure& failure) {
    endAll(QStringLiteral("the fan's telemetry failed: %1").arg(failure.message));
  });
}

FrameSource::~FrameSource() { stopOwn(); }

std::unique_ptr<FrameSource::Listening> FrameSource::listen(Sink sink, Ended ended) {
  const int id = ++nextId_;
  const HomeState& s = store_->state();
  std::unique_ptr<Listening> token(new Listening(this, id));
  if (s.device.isNull() || s.waitingForFan) {
    const QString why =
        s.device.isNull() ? QStringLiteral("no fan is chosen") : QStringLiteral("the fan is away");
    // Told later, as it would be by a reading: the caller is still setting up. A token dropped
    // meanwhile hears nothing.
    listeners_.push_back({id, {}, {}, std::move(ended)});
    QTimer::singleShot(0, this, [this, id, why] {
      const auto it = std::find_if(listeners_.begin(), listeners_.end(),
                                   [id](const Listener& l) { return l.id == id; });
      if (it == listeners_.end()) return;
      const Ended told = std::move(it->ended);
      listeners_.erase(it);
      if (told) told(why);
    });
    return token;
  }
  listeners_.push_back({id, s.device, std::move(sink), std::move(ended)});
  reconcile();
  return token;
}

void FrameSource::remove(int id) {
  std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
  if (std::none_of(listeners_.begin(), listeners_.end(),
                   [](const Listener& l) { return !l.device.isNull(); })) {
    stopOwn();
  }
}

bool FrameSource::pageReads() const {
  const HomeState& s = store_->state();
  return s.notifyOn && s.notifySubscription && s.notifySubscription->isActive();
}

void FrameSource::deliver(const TelemetryFrame& frame, bool fromPage) {
  // Only one of the two readings counts at any time, so that no frame comes twice.
  if (fromPage != pageReads()) return;
  const DeviceHandle device = store_->state().device;
  // A sink may stop listening, or start another, while it is told.
  const std::vector<Listener> now = listeners_;
  for (const Listener& listener : now) {
    const bool stillThere = std::any_of(listeners_.begin(), listeners_.end(),
                                        [&](const Listener& l) { return l.id == listener.id; });
    if (stillThere && !listener.device.isNull() && listener.device.sameObject(device) &&
        listener.sink) {
      listener.sink(frame);
    }
  }
}

void FrameSource::endAll(const QString& why) {
  stopOwn();
  std::vector<Listener> ended;
  ended.swap(listeners_);
  for (const Listener& listener : ended) {
    if (listener.ended) listener.ended(why);
  }
}

void FrameSource::stopOwn() {
  if (!own_) return;
  own_->cancel();
  // The feed may be telling of its own failure right now (endAll from its failure sink): it is
  // let go in a later loop step, once it has returned.
  QTimer::singleShot(0, [feed = std::move(own_)] {});
  own_.reset();
}

void FrameSource::reconcile() {
  const HomeState& s = store_->state();
  const auto reading = std::find_if(listeners_.begin(), listeners_.end(),
                                    [](const Listener& l) { return !l.device.isNull(); });
  if (reading == listeners_.end()) return;
  if (s.device.isNull() || !reading->device.sameObject(s.device)) {
    endAll(QStringLiteral("another device was chosen"));
    return;
  }
  if (s.waitingForFan) {
    endAll(QStringLiteral("the fan went away"));
    return;
  }
  if (pageReads()) {
    stopOwn();
    return;
  }
  if (own_ && own_->isActive()) return;
  QPointer<FrameSource> self(this);
  own_ = TelemetryFeed::start(
      s.device, [this](const TelemetryFrame& frame) { deliver(frame, false); },
      [self](std::exception_ptr failure) {
        if (self)
          self->endAll(QStringLiteral("reading the fan failed: %1").arg(describeError(failure)));
      });
  own_->setFramePause(store_->pace().framePause());
}

}  // namespace aerolux
