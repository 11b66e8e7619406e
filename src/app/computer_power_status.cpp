/*
 * Reduces what UPower or Windows reports to Ac, Battery or Unknown through two pure functions that
 * share no state.
 */
#include "computer_power_status.h"

namespace aerolux {
namespace {

constexpr unsigned kUPowerBattery = 2;
constexpr unsigned kUPowerUps = 3;
constexpr int kNoSystemBattery = 128;
constexpr int kBatteryFlagUnknown = 255;

}  // namespace

ComputerPower powerFromUPower(const UPowerReading& reading) {
  if (!reading.onBattery || !reading.displayPresent || !reading.displayType) {
    return ComputerPower::Unknown;
  }
  const unsigned type = *reading.displayType;
  if (!*reading.displayPresent || (type != kUPowerBattery && type != kUPowerUps)) {
    return ComputerPower::Unknown;
  }
  return *reading.onBattery ? ComputerPower::Battery : ComputerPower::Ac;
}

// The flag's 255 has to be excluded before the bit test: 255 & 128 is not zero, so a line status
// of 0 with flag 255 would give Unknown instead of Battery. With line status 1 the same flag gives
// Unknown.
ComputerPower powerFromSystemStatus(SystemPowerStatus status) {
  // A bit field, except for its "unknown".
  if (status.batteryFlag != kBatteryFlagUnknown && (status.batteryFlag & kNoSystemBattery)) {
    return ComputerPower::Unknown;
  }
  switch (status.acLineStatus) {
    case 0:
      return ComputerPower::Battery;
    case 1:
      return status.batteryFlag == kBatteryFlagUnknown ? ComputerPower::Unknown : ComputerPower::Ac;
    default:
      return ComputerPower::Unknown;
  }
}

}  // namespace aerolux
