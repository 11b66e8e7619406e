#pragma once

#include <QIcon>
#include <optional>

namespace aerolux {

// What the tray icon shows: the fan glyph with the gear it runs (1 to 4) or the curve mark (gear
// 0), nothing while there is no telemetry, a badge when the fan is lost or an apply failed, and a
// pause mark while a change by hand holds the rules.
struct TrayIconLook {
  std::optional<int> gear;
  bool badge = false;
  bool paused = false;

  friend bool operator==(const TrayIconLook&, const TrayIconLook&) = default;
};

// The icon of one look, drawn at the sizes panels ask for (16 to 64 px, and twice that for HiDPI
// screens). Each look is drawn once and kept: a panel that asks again gets the same pixmaps.
QIcon trayIcon(const TrayIconLook& look);

}  // namespace aerolux
