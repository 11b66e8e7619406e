/*
 * Works out, without sending anything, which commands a profile needs and which telemetry shows
 * that it holds.
 */
#include "profile_plan.h"

#include <cmath>

namespace aerolux {

ProfilePlan planProfile(const Profile& profile, bool fanHoldsCurve) {
  std::vector<FanCommand> pwm;
  for (int gear = FanLimits::kGears.min; gear <= FanLimits::kGears.max; ++gear) {
    if (const auto& value = profile.gearPwm[gear - 1]) pwm.push_back(setGearPwm(gear, *value));
  }
  std::optional<CurveFile> curve;
  if (profile.curve && !fanHoldsCurve) curve = profile.curve;
  return {std::move(pwm), std::move(curve), selectGear(profile.gear)};
}

ProfileCheck profileCheck(const Profile& profile) {
  ProfileCheck check{profile.gear, std::nullopt};
  // Gear 0 has no PWM entry and would index the array at -1. A gear whose PWM is unset leaves pwm
  // empty, and the gear alone then decides.
  if (!profile.runsCurve()) check.pwm = profile.gearPwm[profile.gear - 1];
  return check;
}

bool ProfileCheck::shownBy(const TelemetryFrame& frame) const {
  const std::optional<double>& gearValue = frame.numbers[0];
  if (!gearValue || *gearValue != gear) return false;
  if (!pwm) return true;
  const std::optional<double>& pwmValue = frame.numbers[1];
  // Telemetry may carry fractions, so the value is rounded first: 44.6 counts as 45, 44.4 does
  // not. A frame without a PWM value never matches.
  return pwmValue && std::lround(*pwmValue) == *pwm;
}

QString ProfileCheck::text() const {
  QString text = gear == FanLimits::kNoGear ? QStringLiteral("no gear (the curve)")
                                            : QStringLiteral("gear %1").arg(gear);
  if (pwm) text += QStringLiteral(" at %1 %").arg(*pwm);
  return text;
}

QString ProfileCheck::missedText() const {
  return QStringLiteral("the fan did not report %1 within %2 s")
      .arg(text())
      .arg(kProfileCheckMs / 1000);
}

}  // namespace aerolux
