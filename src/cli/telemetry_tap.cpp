#include "telemetry_tap.h"

#include "error_relay.h"
#include "output.h"

namespace aerolux::cli {

TelemetryTap::TelemetryTap(const DeviceHandle& device) {
  relay_ = QObject::connect(&ErrorRelay::instance(), &ErrorRelay::reported, &wakeup_,
                            [this](const QString& message) {
                              // The stream reports its end here after it has ended; anything
                              // else (a malformed frame) is only worth a line.
                              if (feed_ && !feed_->isActive() && failure_.isEmpty()) {
                                failure_ = message;
                                wakeup_.wake();
                              } else {
                                output::error(message);
                              }
                            });
  feed_ = TelemetryFeed::start(device, [this](const TelemetryFrame& frame) {
    // Samples are printed; a frame without one is only the feed's message.
    if (!frame.sample) return;
    samples_.push_back(frame);
    wakeup_.wake();
  });
}

TelemetryTap::~TelemetryTap() {
  // Members are destroyed in reverse order, so wakeup_, the connection's context, outlives
  // failure_; without this a late report could write to a destroyed string.
  QObject::disconnect(relay_);
  cancel();
}

TelemetryFrame TelemetryTap::take() {
  TelemetryFrame next = std::move(samples_.front());
  samples_.pop_front();
  return next;
}

void TelemetryTap::cancel() {
  if (feed_) feed_->cancel();
}

}  // namespace aerolux::cli
