/*
 * Reduces three demands to one pause between frames: each change is made on a copy of the demand
 * and handed to update(), which signals only when the resulting pause differs.
 */
#include "feed_pace.h"

#include <QPointer>

#include "telemetry_feed.h"

namespace aerolux {

std::chrono::milliseconds framePauseFor(const PaceDemand& demand) {
  if (demand.windowShown || demand.recording || demand.fullPaceHeld) return FramePacer::kPause;
  return kHiddenFramePause;
}

FeedPace::FeedPace(QObject* parent) : QObject(parent) {}

FeedPace::~FeedPace() = default;

void FeedPace::setWindowShown(bool shown) {
  PaceDemand next = demand_;
  next.windowShown = shown;
  update(next);
}

void FeedPace::setRecording(bool recording) {
  PaceDemand next = demand_;
  next.recording = recording;
  update(next);
}

std::shared_ptr<void> FeedPace::holdFullPace() {
  ++holds_;
  PaceDemand next = demand_;
  next.fullPaceHeld = true;
  update(next);
  // The last copy may be dropped after this object is destroyed: the guarded pointer is null then,
  // and only the char is freed.
  QPointer<FeedPace> self(this);
  // The object itself carries nothing; its deleter gives the hold back.
  return std::shared_ptr<void>(new char(0), [self](void* hold) {
    delete static_cast<char*>(hold);
    if (self) self->released();
  });
}

void FeedPace::released() {
  --holds_;
  PaceDemand next = demand_;
  // With two holds, the first release leaves holds_ at 1 and the full pace stays; the second ends
  // it.
  next.fullPaceHeld = holds_ > 0;
  update(next);
}

void FeedPace::update(const PaceDemand& next) {
  const auto before = framePause();
  demand_ = next;
  if (framePause() != before) emit changed(framePause());
}

}  // namespace aerolux
