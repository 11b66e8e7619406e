#pragma once

#include <QtGlobal>
#include <optional>

#include "rule_eval.h"

namespace aerolux {

// When to tell the user that the fan's battery runs low: once per discharge, whatever the rules
// say. A reading must stay below the threshold for the settle time first, so that the dip of one
// frame under load tells nothing; the notice is armed again when the battery rises above the
// threshold plus the hysteresis, or when the fan runs on USB power again.
inline constexpr double kLowBatteryDefaultVolts = 3.4;
inline constexpr double kLowBatteryMinVolts = 3.0;
inline constexpr double kLowBatteryMaxVolts = 4.2;
inline constexpr double kLowBatteryHysteresisVolts = kFanBatteryHysteresisVolts;
inline constexpr qint64 kLowBatterySettleMs = kRuleSettleMs;

struct LowBatteryReading {
  // Empty while the fan sends no numbers.
  std::optional<double> batteryVolts;
  bool onUsb = false;
  // A steady clock's time of the reading, in milliseconds.
  qint64 atMs = 0;
};

struct LowBatteryWatch {
  bool armed = true;
  // Since when the battery has been below the threshold, while the notice is armed.
  std::optional<qint64> belowSinceMs;
  friend bool operator==(const LowBatteryWatch&, const LowBatteryWatch&) = default;
};

// Whether to tell now. `watch` is kept by the caller from one reading to the next.
bool lowBatteryDue(LowBatteryWatch& watch, double thresholdVolts, const LowBatteryReading& reading);

// When the reading that is settling below the threshold will have held long enough to tell.
std::optional<qint64> lowBatteryRecheckAt(const LowBatteryWatch& watch);

}  // namespace aerolux
