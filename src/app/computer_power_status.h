#pragma once

#include <functional>
#include <optional>

#include "rule_eval.h"

namespace aerolux {

// What UPower says about the computer's power: its OnBattery, and its display device (the one
// battery or UPS that a desktop's panel shows, an aggregate of all of them): whether one is
// present and its kind. A field is empty until UPower has answered it.
struct UPowerReading {
  std::optional<bool> onBattery;
  std::optional<bool> displayPresent;
  std::optional<unsigned> displayType;  // UPower's device kinds: 2 battery, 3 UPS
  friend bool operator==(const UPowerReading&, const UPowerReading&) = default;
};

// On AC or on battery only when UPower answered and a battery or UPS is present: a computer
// without one has no "on battery" to switch on, so it is Unknown, as it is without UPower.
ComputerPower powerFromUPower(const UPowerReading& reading);

// What Windows' GetSystemPowerStatus says: ACLineStatus (0 offline, 1 online, 255 unknown) and
// BatteryFlag (128 no system battery, 255 unknown).
struct SystemPowerStatus {
  int acLineStatus = 255;
  int batteryFlag = 255;
};

// Unknown for an unknown line status, and for a computer without a system battery (or that cannot
// tell whether it has one) while it is on line power, for the same reason as above.
ComputerPower powerFromSystemStatus(SystemPowerStatus status);

#if defined(_WIN32)
// How the Windows watch reads the status: GetSystemPowerStatus unless a test replaces it (to see
// that a power broadcast makes the watch read again); an empty function restores the system's.
void setSystemPowerStatusSource(std::function<SystemPowerStatus()> source);
#endif

}  // namespace aerolux
