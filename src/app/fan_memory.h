#pragma once

#include <QString>
#include <array>
#include <optional>

#include "curve_file.h"
#include "fan_commands.h"
#include "fan_limits.h"

namespace aerolux {

// What the console knows of each fan beyond what its telemetry tells, by serial and across runs:
// the PWM value it last sent for each gear (the fan reports only the running gear's), and the
// curve it last uploaded with success (the fan keeps its curve in its own memory, and cannot
// report it). Kept with the settings.
class FanMemory {
 public:
  using GearPwm = std::array<std::optional<int>, FanLimits::kGears.max>;

  static GearPwm gearPwm(const QString& serial);
  static void rememberPwm(const QString& serial, int gear, int pwm);
  // GCLR: every gear back to the fan's default, which the console does not know.
  static void forgetPwm(const QString& serial);

  // `command` was written to the fan with that serial: what it now holds, as far as it is known.
  static void commandWritten(const QString& serial, const FanCommand& command);

  static std::optional<CurveFile> uploadedCurve(const QString& serial);
  static void rememberUploadedCurve(const QString& serial, const CurveFile& curve);
  // WIND_CLR: the fan's own curve again.
  static void forgetUploadedCurve(const QString& serial);
};

}  // namespace aerolux
