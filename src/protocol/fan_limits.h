#pragma once

#include <QString>

namespace aerolux {

// A closed range of whole numbers.
struct WholeRange {
  int min;
  int max;
  constexpr bool contains(int value) const { return value >= min && value <= max; }
};

// What the fan accepts. The window, aeroluxctl and the curve files all read their limits, and the
// texts that show them, from here.
struct FanLimits {
  // GEAR: 1 to 4 select a gear, 0 selects none (the fan then plays its natural-wind curve).
  static constexpr WholeRange kGears{1, 4};
  static constexpr int kNoGear = 0;
  // A gear's PWM duty in percent (GSETn).
  static constexpr WholeRange kPwm{20, 100};
  // The natural-wind curve: ten points of a PWM duty, dragged in steps of five, played once every
  // cycle with a number of interpolation steps per point.
  static constexpr int kCurvePoints = 10;
  static constexpr double kPointMin = 20;
  static constexpr double kPointMax = 100;
  static constexpr double kPointStep = 5;
  static constexpr WholeRange kCycleSeconds{1, 3600};
  static constexpr int kDefaultCycleSeconds = 3600;
  static constexpr WholeRange kPointsPerGroup{1, 20};
  static constexpr int kDefaultPointsPerGroup = 1;
};

// "1 ~ 3600": a range as the window's hints write it.
inline QString tildeRangeText(WholeRange range) {
  return QStringLiteral("%1 ~ %2").arg(range.min).arg(range.max);
}

// "1 to 3600": a range as aeroluxctl's texts write it.
inline QString toRangeText(WholeRange range) {
  return QStringLiteral("%1 to %2").arg(range.min).arg(range.max);
}
inline QString toRangeText(double min, double max) {
  return QStringLiteral("%1 to %2").arg(min).arg(max);
}

}  // namespace aerolux
