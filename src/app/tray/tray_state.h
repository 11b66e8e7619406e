#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace aerolux {

// What the tray shows: the fan, its latest values, the profiles and the active one. Filled by the
// console from its page and its profiles; the tray keeps nothing of its own beyond it.
struct TrayState {
  // "Ventaro VT2A01"; empty while no fan is chosen.
  QString fan;
  // The chosen fan is gone, or cannot be opened: the console waits for it.
  bool fanLost = false;
  // The latest telemetry, as the chips show it; empty while there is none.
  std::optional<int> gear;
  QString pwm;
  QString vbus;
  QString vbat;
  QString ibat;
  QStringList profiles;
  QString activeProfile;
  // A gear, a PWM value or the curve was changed by hand since the profile was applied.
  bool profileChanged = false;
  // The last apply of a profile failed.
  bool applyFailed = false;
  // A change by hand paused the rules: the menu offers "Resume rules".
  bool rulesPaused = false;

  friend bool operator==(const TrayState&, const TrayState&) = default;
};

// The tooltip's text: fan, gear, PWM, supply and battery, the active profile; at most
// kMaxTooltipLength characters (Windows' notification area takes no more).
inline constexpr int kMaxTooltipLength = 127;
QString trayTooltip(const TrayState& state);

}  // namespace aerolux
