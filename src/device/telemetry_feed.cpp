#include "telemetry_feed.h"

#include "unhandled_error.h"

namespace aerolux {

TelemetryFeed::TelemetryFeed(FrameSink sink) : sink_(std::move(sink)) {
  connect(&pauseTimer_, &SteadyTimer::timeout, this, [this] {
    if (!subscription_) return;
    const auto resumedAt = FramePacer::Clock::now();
    subscription_->resume();
    const auto readAt = subscription_->reportReadAt();
    foundAtResume_ = readAt >= resumedAt ? std::optional(readAt) : std::nullopt;
  });
}

TelemetryFeed::~TelemetryFeed() { cancel(); }

std::shared_ptr<TelemetryFeed> TelemetryFeed::start(const DeviceHandle& device, FrameSink sink,
                                                    FailureSink failed) {
  auto feed = std::make_shared<TelemetryFeed>(std::move(sink));
  feed->failed_ = std::move(failed);
  TelemetryFeed* raw = feed.get();
  // The subscription lives inside the feed, so the callback never outlives what it points to.
  StreamCallbacks callbacks;
  callbacks.onByte = [raw](uint8_t byte) { raw->onByte(byte); };
  callbacks.policy = ReportPolicy::NewestAfterPause;
  callbacks.onError = [raw](std::exception_ptr error) {
    reportUnhandledError(error);
    if (raw->failed_) raw->failed_(error);
  };
  feed->subscription_ = device.byteStream().subscribe(std::move(callbacks));
  return feed;
}

FramePacer::Clock::time_point TelemetryFeed::reportReadAt() const {
  return subscription_ ? subscription_->reportReadAt() : FramePacer::Clock::time_point{};
}

long long TelemetryFeed::skippedReports() const {
  return subscription_ ? subscription_->skippedReports() : 0;
}

void TelemetryFeed::setFramePause(std::chrono::milliseconds pause) {
  pacer_.setPause(pause);
  if (const auto resumeAt = pacer_.resumeAt(); resumeAt && pauseTimer_.isActive()) {
    pauseTimer_.startUntil(*resumeAt);
  }
}

void TelemetryFeed::cancel() {
  pauseTimer_.stop();
  if (subscription_) subscription_->cancel();
  framer_.clear();
}

bool TelemetryFeed::isActive() const { return subscription_ && subscription_->isActive(); }

void TelemetryFeed::onByte(uint8_t byte) {
  if (framer_.atFrameStart()) {
    // A report that was already waiting when the pause ended was read by the resume itself, a
    // little after the pause was due to end; it counts as read while the pause ran.
    const auto readAt = subscription_->reportReadAt();
    frameReadAt_ = foundAtResume_ == readAt ? FramePacer::Clock::time_point::min() : readAt;
  }
  const auto frame = framer_.add(byte);
  if (!frame) return;
  const TelemetryFrame parsed = TelemetryFrame::parse(*frame, QDateTime::currentDateTime());
  subscription_->pause();
  pauseTimer_.startUntil(pacer_.frameStarted(frameReadAt_));
  if (!parsed.sample && !reportedMalformed_) {
    // Reported once per subscription: a fan that keeps sending such frames would otherwise
    // flood the console and the window with the same message.
    reportedMalformed_ = true;
    reportUnhandledError(QStringLiteral(
        "Telemetry frame with fewer than six fields ignored (further ones are ignored silently)."));
  }
  // Last: the sink may end the feed, and this one with it.
  sink_(parsed);
}

}  // namespace aerolux
