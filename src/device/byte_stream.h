#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace aerolux {

class StreamReader;
struct DeviceCore;

// A live subscription to a device's input bytes.
//
// Delivery: every byte reaches the callback in its own step of the event loop, in the order read.
// Pauses nest; while paused nothing is delivered and the reader does not go on, so a pause never
// loses, duplicates or reorders a byte. Cancel ends the reader; cancelling never closes the device.
class Subscription {
 public:
  explicit Subscription(std::shared_ptr<StreamReader> reader);
  ~Subscription();
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

  void pause();
  void resume();
  void cancel();
  bool isPaused() const;
  // False once the stream has ended for any reason: cancel, close of the device, or an error.
  bool isActive() const;
  // When the report whose bytes are being delivered was read from the device (a report held
  // through a pause counts from that read, not from its delivery). A resume that ends the last pause
  // reads at once when no byte is held, so right after resume() this tells whether a report was
  // waiting.
  std::chrono::steady_clock::time_point reportReadAt() const;
  // Whole reports read and dropped unread under ReportPolicy::NewestAfterPause.
  long long skippedReports() const;

 private:
  std::shared_ptr<StreamReader> reader_;
};

// Which of the reports that wait in the device's input queue a subscriber gets.
enum class ReportPolicy {
  // Every report, in order: answers and identifications must never lose one.
  EveryReport,
  // Only what is current, for a subscriber that shows live values and reads slower than the
  // device sends. On a device that was already open, the reports that waited before the
  // subscription are dropped unread (the first report delivered is one the device sent after the
  // subscribe); on one opened right after the subscribe nothing has waited. A resume that ends the last
  // pause between two reports reads every report waiting then and delivers only the newest. The
  // kernel's hidraw driver keeps the oldest 64 reports of a slow reader and drops the new ones, so
  // without this a reader pacing itself falls seconds behind and stays there. Reports are only
  // ever skipped whole, so the byte order within and across delivered reports is kept.
  NewestAfterPause,
};

struct StreamCallbacks {
  std::function<void(uint8_t)> onByte;
  // Without an error callback, a stream error goes to the unhandled-error handler.
  std::function<void(std::exception_ptr)> onError;
  ReportPolicy policy = ReportPolicy::EveryReport;
};

// The bytes of one device's input reports. Creating it does nothing; each subscribe starts its own
// reader, in a later step of the event loop than the subscribe call, so a device opened right after
// subscribing (in the same step) is open when the reader starts.
class ByteStream {
 public:
  explicit ByteStream(std::shared_ptr<DeviceCore> device);

  std::shared_ptr<Subscription> subscribe(StreamCallbacks callbacks) const;
  std::shared_ptr<Subscription> subscribe(std::function<void(uint8_t)> onByte) const {
    return subscribe(StreamCallbacks{std::move(onByte), {}, ReportPolicy::EveryReport});
  }

 private:
  std::shared_ptr<DeviceCore> device_;
};

// Reader pacing. While reports keep coming the reader reads again at the next loop step; when
// reads come back empty it waits longer each time, up to kQuietReadGapMs, so that an open but
// quiet stream does not keep the process awake. A stream that has brought nothing for
// kIdleAfterMs (a device that never answers, a fan with telemetry stopped) is read every
// kIdleReadGapMs; the first report after such a silence waits at most that long.
constexpr int kQuietReadGapMs = 4;
constexpr int kIdleAfterMs = 500;
constexpr int kIdleReadGapMs = 16;

}  // namespace aerolux
