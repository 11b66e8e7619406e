#pragma once

#include <QJsonObject>
#include <QString>
#include <array>
#include <optional>

#include "curve_file.h"
#include "fan_limits.h"

namespace aerolux {

// A named set of what the fan runs: a gear, or the natural-wind curve (gear 0, as the fan itself
// counts it), the PWM value of each gear that the profile sets, and a curve to upload.
struct Profile {
  static constexpr int kVersion = 1;

  QString name;
  int gear = FanLimits::kGears.min;
  // Index 0 is gear 1. A gear without a value keeps whatever the fan has.
  std::array<std::optional<int>, FanLimits::kGears.max> gearPwm{};
  // Required when gear is FanLimits::kNoGear. Its otherFields are not used.
  std::optional<CurveFile> curve;
  // The fields of a read file that this version does not know, written back on save.
  QJsonObject otherFields{};

  bool runsCurve() const { return gear == FanLimits::kNoGear; }

  friend bool operator==(const Profile&, const Profile&) = default;
};

}  // namespace aerolux
