#include "byte_stream.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "device_errors.h"
#include "device_handle.h"
#include "hid_failure_text.h"
#include "hid_library.h"
#include "unhandled_error.h"

namespace aerolux {

// Reads one device on the event loop and hands the bytes over one loop step at a time.
//
// A read's bytes are handed over one by one: a handed-over byte is delivered in a posted step, and
// the next one is handed over right after that delivery, in the same step, so at most one byte is
// in flight and every byte costs one loop step. While the subscription is paused the in-flight byte
// is held, and the reader stops until it has been delivered; a pause that falls between reads
// stops the reader before its next read, and the resume reads at once.
class StreamReader : public QObject, public std::enable_shared_from_this<StreamReader> {
 public:
  StreamReader(std::shared_ptr<DeviceCore> device, StreamCallbacks callbacks)
      : device_(std::move(device)), callbacks_(std::move(callbacks)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { pass(); });
    // A zero timer rather than a posted event: each byte is still its own loop step, without the
    // wake-up write and read that every posted event costs. It repeats (one timeout per loop
    // step) while bytes are handed over one after the other, so that it is registered once per
    // read rather than once per byte.
    deliveryTimer_.setInterval(0);
    QObject::connect(&deliveryTimer_, &QTimer::timeout, this, [this] { deliver(); });
  }

  void start() {
    // Only a handle that was already open can hold reports that waited while nobody read; one
    // opened after the subscribe (the usual order) holds only what came since.
    dropWaiting_ = callbacks_.policy == ReportPolicy::NewestAfterPause && device_ &&
                   device_->handle != nullptr;
    post([](StreamReader& r) { r.pass(); });
  }

  void pause() {
    if (isOver()) return;
    if (pauses_++ == 0) phase_ = Phase::Paused;
  }

  void resume() {
    if (isOver() || pauses_ == 0) return;
    if (--pauses_ > 0) return;
    const bool stoppedBeforeRead = phase_ == Phase::WaitingForResume;
    phase_ = Phase::Running;
    if (held_) {
      if (!deliveryPosted_) postDelivery();
    } else if (stoppedBeforeRead) {
      // Read at once, so that the caller can tell whether a report was waiting (reportReadAt).
      skipToNewest_ = callbacks_.policy == ReportPolicy::NewestAfterPause;
      pass();
    }
  }

  void cancel() {
    if (isOver()) return;
    // Ends at once, also when waiting between reads: reading once more only to drop the data
    // would throw away a report that the next subscriber of the device should get.
    finish(Phase::Cancelled);
  }

  bool paused() const { return pauses_ > 0; }
  std::chrono::steady_clock::time_point readAt() const { return readAt_; }
  bool cancelledOrEnded() const { return isOver(); }
  long long skippedReports() const { return skipped_; }

 private:
  // Where the reader is. Running covers reading and handing a read's bytes over; Paused holds the
  // byte in flight, if any; WaitingForResume is a pause that fell between reads, which stopped
  // the reader before its next read. The last three are final: cancelled by the subscriber, ended
  // with the device's close, failed with an error.
  enum class Phase { Running, Paused, WaitingForResume, Cancelled, Ended, Failed };

  bool isOver() const { return phase_ >= Phase::Cancelled; }

  template <typename F>
  void post(F step) {
    std::weak_ptr<StreamReader> weak = weak_from_this();
    QMetaObject::invokeMethod(
        this,
        [weak, step] {
          if (auto self = weak.lock()) step(*self);
        },
        Qt::QueuedConnection);
  }

  void pass() {
    if (isOver()) return;
    if (pauses_ > 0 && !held_) {
      // Reading now would only hold the report until the resume; polling for it would keep the
      // process awake for the length of every pause.
      phase_ = Phase::WaitingForResume;
      return;
    }
    hid_device* handle = device_ ? device_->handle : nullptr;
    if (!handle) {
      if (firstPass_) {
        fail(std::make_exception_ptr(DeviceNotOpenError()));
      } else {
        end();
      }
      return;
    }
    const bool dropWaiting = std::exchange(dropWaiting_, false);
    const bool skipToNewest = std::exchange(skipToNewest_, false);
    firstPass_ = false;
    if (buffer_.empty()) buffer_.resize(1024);
    int n = 0;
    try {
      n = readReport(handle, buffer_);
      if (dropWaiting || skipToNewest) {
        // Every report waiting now is read (one hid_read each, nothing delivered); the newest one
        // read is kept, and dropped too when the stream is just starting.
        if (scratch_.empty()) scratch_.resize(buffer_.size());
        for (int reads = 0; n > 0 && reads < kMaxSkippedReads; ++reads) {
          const int next = readReport(handle, scratch_);
          if (next <= 0) break;
          std::swap(buffer_, scratch_);
          n = next;
          ++skipped_;
        }
        if (dropWaiting && n > 0) {
          ++skipped_;
          n = 0;
        }
      }
    } catch (...) {
      fail(std::current_exception());
      return;
    }
    if (n <= 0) {
      const auto now = std::chrono::steady_clock::now();
      if (quietGapMs_ == 0) {
        quietSince_ = now;
        quietGapMs_ = 1;
      } else if (now - quietSince_ >= std::chrono::milliseconds(kIdleAfterMs)) {
        quietGapMs_ = kIdleReadGapMs;
      } else {
        quietGapMs_ = std::min(quietGapMs_ * 2, kQuietReadGapMs);
      }
      timer_.start(quietGapMs_);
      return;
    }
    quietGapMs_ = 0;
    readAt_ = std::chrono::steady_clock::now();
    length_ = size_t(n);
    position_ = 0;
    handOver();
  }

  int readReport(hid_device* handle, std::vector<uint8_t>& into) {
    const int n = device_->library->read(handle, into.data(), into.size());
    if (n == -1) {
      throwHidFailure(HidOperation::Read, QStringLiteral("Failed to receive input report"),
                      device_->library->errorText(handle),
                      [device = device_] { return stillListed(*device); });
    }
    return n;
  }

  void handOver() {
    held_ = buffer_[position_++];
    postDelivery();
  }

  void postDelivery() {
    deliveryPosted_ = true;
    if (!deliveryTimer_.isActive()) deliveryTimer_.start();
  }

  void deliver() {
    deliveryPosted_ = false;
    if (isOver() || pauses_ > 0 || !held_) {
      deliveryTimer_.stop();  // the resume hands the held byte over again
      return;
    }
    const uint8_t byte = *held_;
    held_.reset();
    auto keep = shared_from_this();  // the callback may drop the last subscription
    if (callbacks_.onByte) {
      delivering_ = true;
      try {
        callbacks_.onByte(byte);
      } catch (...) {
        reportUnhandledError(std::current_exception());
      }
      delivering_ = false;
    }
    if (isOver()) {
      callbacks_ = {};
      return;
    }
    if (position_ < length_) {
      handOver();
    } else {
      deliveryTimer_.stop();
      // A read that brought data is followed by the shortest wait the loop offers.
      timer_.start(0);
    }
  }

  void fail(std::exception_ptr error) {
    auto keep = shared_from_this();
    auto onError = callbacks_.onError;
    finish(Phase::Failed);
    if (onError) {
      try {
        onError(error);
      } catch (...) {
        reportUnhandledError(std::current_exception());
      }
    } else {
      reportUnhandledError(error);
    }
  }

  void end() {
    auto keep = shared_from_this();
    finish(Phase::Ended);
  }

  void finish(Phase final) {
    phase_ = final;
    timer_.stop();
    deliveryTimer_.stop();
    held_.reset();
    std::vector<uint8_t>().swap(buffer_);
    std::vector<uint8_t>().swap(scratch_);
    // A callback that cancels its own subscription is still running: let it return first.
    if (!delivering_) callbacks_ = {};
  }

  std::shared_ptr<DeviceCore> device_;
  StreamCallbacks callbacks_;
  QTimer timer_;
  QTimer deliveryTimer_;
  // A hidraw queue holds 64 reports and hidapi's libusb one 30; the bound only keeps a device
  // that sends faster than it can be read from holding the loop.
  static constexpr int kMaxSkippedReads = 256;

  std::vector<uint8_t> buffer_;
  std::vector<uint8_t> scratch_;  // the next report while skipping to the newest
  size_t length_ = 0;
  size_t position_ = 0;
  std::optional<uint8_t> held_;
  std::chrono::steady_clock::time_point readAt_;
  std::chrono::steady_clock::time_point quietSince_;
  Phase phase_ = Phase::Running;
  int pauses_ = 0;  // nested pauses; the reader is paused while there is one
  int quietGapMs_ = 0;
  bool deliveryPosted_ = false;
  bool delivering_ = false;
  // One-shot modifiers of the next read: the first (a missing handle is then an error, not the
  // end), dropping the reports that waited before the subscription, skipping to the newest.
  bool firstPass_ = true;
  bool dropWaiting_ = false;
  bool skipToNewest_ = false;
  long long skipped_ = 0;
};

Subscription::Subscription(std::shared_ptr<StreamReader> reader) : reader_(std::move(reader)) {}

Subscription::~Subscription() {
  if (reader_) reader_->cancel();
}

void Subscription::pause() { reader_->pause(); }
void Subscription::resume() { reader_->resume(); }
void Subscription::cancel() { reader_->cancel(); }
bool Subscription::isPaused() const { return reader_->paused(); }
bool Subscription::isActive() const { return !reader_->cancelledOrEnded(); }
std::chrono::steady_clock::time_point Subscription::reportReadAt() const {
  return reader_->readAt();
}
long long Subscription::skippedReports() const { return reader_->skippedReports(); }

ByteStream::ByteStream(std::shared_ptr<DeviceCore> device) : device_(std::move(device)) {}

std::shared_ptr<Subscription> ByteStream::subscribe(StreamCallbacks callbacks) const {
  auto reader = std::make_shared<StreamReader>(device_, std::move(callbacks));
  reader->start();
  return std::make_shared<Subscription>(std::move(reader));
}

}  // namespace aerolux
