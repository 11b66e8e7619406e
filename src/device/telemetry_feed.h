#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "device_handle.h"
#include "steady_wait.h"
#include "telemetry_frame.h"

namespace aerolux {

// When the stream may go on after a frame. A frame starts when its first report was read from the
// device, or, if that report was read (or waiting) while the previous pause ran, when that pause
// ended; the next frame may start one pause after this one started. Counting from the frame's
// start rather than from its parse keeps the cadence at exactly one frame per pause for a fan
// sending that fast: the time the console spends delivering and parsing a frame would otherwise
// add up frame by frame and leave the fan's reports waiting longer and longer.
//
// The pause is kPause unless the feed's owner asks for a slower pace (a window hidden in the tray
// needs far fewer frames). A new pause counts from the start of the latest frame, so a pause that
// runs when the pace changes ends as if it had been the new one from the start.
class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kPause{50};

  // Returns when the stream should go on after this frame.
  Clock::time_point frameStarted(Clock::time_point reportReadAt) {
    const std::optional<Clock::time_point> due = resumeAt();
    lastStart_ = due && *due > reportReadAt ? *due : reportReadAt;
    return *resumeAt();
  }

  std::chrono::milliseconds pause() const { return pause_; }
  void setPause(std::chrono::milliseconds pause) { pause_ = pause; }
  // When the stream may go on after the latest frame under the pause now set; none before the
  // first frame.
  std::optional<Clock::time_point> resumeAt() const {
    return lastStart_ ? std::optional(*lastStart_ + pause_) : std::nullopt;
  }

 private:
  std::optional<Clock::time_point> lastStart_;
  std::chrono::milliseconds pause_ = kPause;
};

// One telemetry subscription: cuts the device's byte stream into 64-byte frames, parses each once
// and hands it on, then pauses the stream until a pause (kFramePauseMs unless set otherwise) after
// the frame started (see FramePacer). The pause bounds parsing (and the redraws that follow each
// sample) to twenty frames a second. What is shown must be current: the stream starts with the next
// report the fan sends, and when the pause ends it goes on with the newest report waiting, skipping
// older ones whole (ReportPolicy::NewestAfterPause). A fan sending one frame per pause or slower
// loses nothing.
class TelemetryFeed : public QObject {
 public:
  static constexpr int kFramePauseMs = int(FramePacer::kPause.count());
  // Receives every complete 64-byte frame, parsed, whether it gives a sample or not.
  using FrameSink = std::function<void(const TelemetryFrame&)>;

  // Hears that the stream ended with an error (an unplugged fan), after the error went to the
  // unhandled-error handler.
  using FailureSink = std::function<void(std::exception_ptr)>;

  // Subscribes to the device's input; the reader starts in a later loop step.
  static std::shared_ptr<TelemetryFeed> start(const DeviceHandle& device, FrameSink sink,
                                              FailureSink failed = {});

  // Reports skipped so far because newer ones were waiting.
  long long skippedReports() const;
  // When the report being delivered was read from the device (inside the sink: the frame's last
  // report).
  FramePacer::Clock::time_point reportReadAt() const;

  // The pause after each frame; a pause that runs now ends by the new one (at once when that has
  // already passed).
  void setFramePause(std::chrono::milliseconds pause);
  std::chrono::milliseconds framePause() const { return pacer_.pause(); }

  // Stops delivering; a partial frame is dropped. Never closes the device.
  void cancel();
  bool isActive() const;
  // Between a frame and the end of its pause: reports arriving now wait for the pause to end.
  bool isPausing() const { return pauseTimer_.isActive(); }

  explicit TelemetryFeed(FrameSink sink);
  ~TelemetryFeed() override;

 private:
  void onByte(uint8_t byte);

  FrameSink sink_;
  FailureSink failed_;
  std::shared_ptr<Subscription> subscription_;
  ReportFramer framer_;
  SteadyTimer pauseTimer_;
  FramePacer pacer_;
  FramePacer::Clock::time_point frameReadAt_;
  std::optional<FramePacer::Clock::time_point> foundAtResume_;
  bool reportedMalformed_ = false;
};

}  // namespace aerolux
