#pragma once

#include <QString>

#include "fan_limits.h"

namespace aerolux::cli {

// A whole-number argument's range as the fan accepts it.
struct FanRange {
  int low;
  int high;
  const char* unit;  // after the number: " %", " s", or nothing
};

// The fan's limits (FanLimits), as aeroluxctl checks its arguments and states them in its help and
// messages.
inline constexpr FanRange kGearRange{FanLimits::kNoGear, FanLimits::kGears.max, ""};
inline constexpr FanRange kGearSlotRange{FanLimits::kGears.min, FanLimits::kGears.max, ""};
inline constexpr FanRange kPwmRange{FanLimits::kPwm.min, FanLimits::kPwm.max, " %"};
inline constexpr FanRange kCycleRange{FanLimits::kCycleSeconds.min, FanLimits::kCycleSeconds.max,
                                      " s"};
inline constexpr FanRange kGroupRange{FanLimits::kPointsPerGroup.min,
                                      FanLimits::kPointsPerGroup.max, ""};

// "20 to 100 %".
inline QString rangeText(const FanRange& range) {
  return QStringLiteral("%1 to %2%3").arg(range.low).arg(range.high).arg(QLatin1String(range.unit));
}

}  // namespace aerolux::cli
