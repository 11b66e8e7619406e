#include "fan_search.h"

#include <QTimer>

namespace aerolux {

FanSearch::FanSearch(QObject* parent) : QObject(parent) {}

FanSearch::~FanSearch() = default;

void FanSearch::start(const QString& serial, const DeviceInfo& listedAs) {
  serial_ = serial;
  listedAs_ = listedAs;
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
  // A device that cannot be opened is told through `refused`, at every scan that finds it so,
  // not once more to the error handler.
  discovery_ = std::make_unique<Discovery>(nullptr, Discovery::Scanning::Periodic,
                                           Discovery::OpenFailures::Kept);
  connect(discovery_.get(), &Discovery::changed, this, &FanSearch::check);
}

// A device that cannot be opened tells nothing of its telemetry serial: it may be the fan when it
// is listed as the fan was (product and the serial that hidapi lists), or, as hidapi's libusb
// backend lists a device that this user may not open, with no strings at all.
bool FanSearch::mayBeTheFan(const DeviceInfo& listed) const {
  if (listedAs_.path.isEmpty()) return false;
  if (listed.product_string.isEmpty() && listed.manufacturer_string.isEmpty() &&
      listed.serial_number.isEmpty()) {
    return listed.vendor_id == listedAs_.vendor_id && listed.product_id == listedAs_.product_id;
  }
  // Without a listed serial every fan of the product would match, another one's refusal taken for
  // this one's.
  return !listedAs_.serial_number.isEmpty() && isFanProduct(listed.product_string) &&
         listed.serial_number == listedAs_.serial_number;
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
  for (const UnopenedDevice& unopened : discovery_->unopened()) {
    if (mayBeTheFan(unopened.device.info())) {
      emit refused(unopened.failure);
      return;
    }
  }
  // A device that may be the fan and is still being identified says nothing yet.
  if (discovery_->completedScans() == 0 || discovery_->scanError()) return;
  for (const DeviceHandle& listed : discovery_->listed()) {
    if (mayBeTheFan(listed.info())) return;
  }
  emit gone();
}

}  // namespace aerolux
