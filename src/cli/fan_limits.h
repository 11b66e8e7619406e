#pragma once

#include <QString>

#include "curve_file.h"

namespace aerolux::cli {

// A whole-number argument's range as the fan accepts it.
struct FanRange {
  int low;
  int high;
  const char* unit;  // after the number: " %", " s", or nothing
};

// The fan's limits, as aeroluxctl checks its arguments and states them in its help and messages.
inline constexpr FanRange kGearRange{0, 4, ""};      // 0: no gear
inline constexpr FanRange kGearSlotRange{1, 4, ""};  // the gears that have a PWM setting
inline constexpr FanRange kPwmRange{20, 100, " %"};  // a gear's PWM duty
inline constexpr FanRange kCycleRange{CurveFile::kCycleMin, CurveFile::kCycleMax, " s"};
inline constexpr FanRange kGroupRange{CurveFile::kGroupMin, CurveFile::kGroupMax, ""};

// "20 to 100 %".
inline QString rangeText(const FanRange& range) {
  return QStringLiteral("%1 to %2%3").arg(range.low).arg(range.high).arg(QLatin1String(range.unit));
}

}  // namespace aerolux::cli
