#pragma once

#include <QString>
#include <deque>
#include <memory>

#include "device_handle.h"
#include "telemetry_feed.h"
#include "wakeup.h"

namespace aerolux::cli {

// The window's telemetry feed on an open fan, for a coroutine that takes the samples one by one.
// It also learns when the stream has ended with an error (the fan unplugged), which the feed only
// reports to the unhandled-error handler.
class TelemetryTap {
 public:
  explicit TelemetryTap(const DeviceHandle& device);
  ~TelemetryTap();
  TelemetryTap(const TelemetryTap&) = delete;
  TelemetryTap& operator=(const TelemetryTap&) = delete;

  bool hasSample() const { return !samples_.empty(); }
  // The oldest frame not yet taken; it has a sample.
  TelemetryFrame take();
  // Set once the stream has ended with an error; no sample follows.
  const QString& failure() const { return failure_; }
  // Woken on every sample and on the failure.
  Wakeup& wakeup() { return wakeup_; }
  void cancel();

 private:
  Wakeup wakeup_;
  std::shared_ptr<TelemetryFeed> feed_;
  std::deque<TelemetryFrame> samples_;
  QString failure_;
  QMetaObject::Connection relay_;
};

}  // namespace aerolux::cli
