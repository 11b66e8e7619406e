#include "low_battery.h"

namespace aerolux {

bool lowBatteryDue(LowBatteryWatch& watch, double thresholdVolts,
                   const LowBatteryReading& reading) {
  if (reading.onUsb || (reading.batteryVolts &&
                        *reading.batteryVolts > thresholdVolts + kLowBatteryHysteresisVolts)) {
    watch = {};
    return false;
  }
  // No numbers (Current Data off, the fan away) is no evidence either way: the battery may
  // be just as low when they come back, so the settle starts over then.
  if (!reading.batteryVolts || *reading.batteryVolts >= thresholdVolts || !watch.armed) {
    watch.belowSinceMs.reset();
    return false;
  }
  if (!watch.belowSinceMs) watch.belowSinceMs = reading.atMs;
  if (reading.atMs - *watch.belowSinceMs < kLowBatterySettleMs) return false;
  watch.armed = false;
  watch.belowSinceMs.reset();
  return true;
}

std::optional<qint64> lowBatteryRecheckAt(const LowBatteryWatch& watch) {
  if (!watch.armed || !watch.belowSinceMs) return std::nullopt;
  return *watch.belowSinceMs + kLowBatterySettleMs;
}

}  // namespace aerolux
