#pragma once

#include <optional>
#include <vector>

#include "fan_commands.h"
#include "profile.h"
#include "telemetry_frame.h"

namespace aerolux {

// What applying a profile sends, in this order: the PWM of each gear it sets (gear 1 first), its
// curve (the whole upload), then its gear. Each is a unit: an apply that gives way to a newer one
// stops between two units, never inside one. No command carries "GEAR=0,": the gear comes last
// and is the profile's own.
struct ProfilePlan {
  std::vector<FanCommand> gearPwm;
  std::optional<CurveFile> curve;
  FanCommand gear;
};

// `fanHoldsCurve`: the fan already holds the profile's curve (the console uploaded it last), so an
// automatic switch may leave the upload out; an apply by hand always sends everything.
ProfilePlan planProfile(const Profile& profile, bool fanHoldsCurve = false);

// What the fan's own telemetry shows once the profile holds: its gear (0 for the curve) and, for
// a gear whose PWM the profile sets, that PWM.
struct ProfileCheck {
  int gear;
  std::optional<int> pwm;

  bool shownBy(const TelemetryFrame& frame) const;
  // "gear 2 at 45 %", as the failure of a check says what was awaited.
  QString text() const;
  // Why an apply did not count: "the fan did not report gear 2 at 45 % within 3 s".
  QString missedText() const;
};
ProfileCheck profileCheck(const Profile& profile);

// The fan never confirms a command; a profile counts as applied only once telemetry shows it,
// within this long after its last command.
inline constexpr int kProfileCheckMs = 3000;

}  // namespace aerolux
