#include "fan_reconnect.h"

#include <QTimer>

namespace aerolux {

FanReconnect::FanReconnect(QObject* parent) : QObject(parent) {}

FanReconnect::~FanReconnect() = default;

void FanReconnect::start(const QString& serial) {
  serial_ = serial;
  update();
}

void FanReconnect::stop() {
  serial_.clear();
  update();
}

void FanReconnect::setPaused(bool paused) {
  paused_ = paused;
  update();
}

void FanReconnect::update() {
  const bool scan = isWaiting() && !paused_;
  if (scan == bool(discovery_)) return;
  if (!scan) {
    // Ends every identification still running, with its handle.
    discovery_.reset();
    return;
  }
  discovery_ = std::make_unique<Discovery>();
  connect(discovery_.get(), &Discovery::changed, this, &FanReconnect::check);
}

void FanReconnect::check() {
  if (!discovery_) return;
  for (const DeviceEntry& entry : discovery_->entries()) {
    if (entry.isFan() && entry.sn == serial_) {
      const DeviceEntry back = entry;
      serial_.clear();
      // Not from inside the discovery's own signal: the receiver ends the discovery.
      QTimer::singleShot(0, this, [this, back] {
        update();
        emit found(back);
      });
      return;
    }
  }
}

}  // namespace aerolux
