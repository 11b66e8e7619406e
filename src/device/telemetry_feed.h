#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "device_handle.h"
#include "telemetry_frame.h"

namespace aerolux {

// One telemetry subscription: cuts the device's byte stream into 64-byte frames, parses each and
// hands the sample on, then pauses the stream for kFramePauseMs. The pause bounds parsing (and the
// redraws that follow each sample) to about twenty frames a second; the stream holds the waiting
// reports, so nothing is lost or reordered.
class TelemetryFeed : public QObject {
 public:
  static constexpr int kFramePauseMs = 50;
  using SampleSink = std::function<void(TelemetrySample)>;

  // Subscribes to the device's input; the reader starts in a later loop step.
  static std::shared_ptr<TelemetryFeed> start(const DeviceHandle& device, SampleSink sink);

  // Stops delivering; a partial frame is dropped. Never closes the device.
  void cancel();
  bool isActive() const;

  explicit TelemetryFeed(SampleSink sink);
  ~TelemetryFeed() override;

 private:
  void onByte(uint8_t byte);

  SampleSink sink_;
  std::shared_ptr<Subscription> subscription_;
  std::vector<uint8_t> frame_;
  QTimer pauseTimer_;
  bool reportedMalformed_ = false;
};

}  // namespace aerolux
