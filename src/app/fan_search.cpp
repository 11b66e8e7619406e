#include "fan_search.h"

#include <QTimer>

namespace aerolux {

FanSearch::FanSearch(QObject* parent) : QObject(parent) {}

FanSearch::~FanSearch() = default;

void FanSearch::start(const QString& serial) {
  serial_ = serial;
  update();
}

void FanSearch::stop() {
  serial_.clear();
  update();
}

void FanSearch::setPaused(bool paused) {
  paused_ = paused;
  update();
}

void FanSearch::update() {
  const bool scan = isWaiting() && !paused_;
  if (scan == bool(discovery_)) return;
  if (!scan) {
    // Ends every identification still running, with its handle.
    discovery_.reset();
    return;
  }
  discovery_ = std::make_unique<Discovery>();
  connect(discovery_.get(), &Discovery::changed, this, &FanSearch::check);
}

void FanSearch::check() {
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
