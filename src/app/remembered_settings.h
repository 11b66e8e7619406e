#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <functional>
#include <optional>

#include "curve_file.h"
#include "device_handle.h"

class QSettings;

namespace aerolux {

// What the window keeps between runs, in QSettings' usual place for the platform: the curve the
// user drew with its cycle and steps per point, and the window's size and position. Values that
// are missing or out of range read as absent, so a damaged settings file gives the defaults.

std::optional<CurveFile> rememberedCurve(const QSettings& settings);
void rememberCurve(QSettings& settings, const CurveFile& curve);

// Remembers the curve a moment after its last change, so that a drag does not rewrite the settings
// file at every step; flush() (and the destructor) writes a change that is still waiting at once.
class CurveRememberer {
 public:
  static constexpr int kDelayMs = 500;
  using CurveSource = std::function<CurveFile()>;

  explicit CurveRememberer(CurveSource source);
  ~CurveRememberer();
  CurveRememberer(const CurveRememberer&) = delete;
  CurveRememberer& operator=(const CurveRememberer&) = delete;

  void changed() { timer_.start(); }
  void flush();

 private:
  void writeNow();

  CurveSource source_;
  QTimer timer_;
};

// The fan chosen last, as a later start looks for it: the serial its telemetry carries, and how
// hidapi listed it then (so that the search can tell a fan still being identified, or refused,
// from one that is not there).
struct RememberedFan {
  QString serial;
  DeviceInfo listedAs;
};

std::optional<RememberedFan> rememberedFan(const QSettings& settings);
void rememberFan(QSettings& settings, const RememberedFan& fan);

// What a start does beyond opening the window. Whether it opens the fan chosen last (on unless
// turned off), and the profile it applies once the fan is open (none when empty; an aerolux
// --profile NAME wins over it).
bool opensLastFan(const QSettings& settings);
QString startProfile(const QSettings& settings);
void setOpensLastFan(QSettings& settings, bool on);
// An empty name removes the start profile.
void setStartProfile(QSettings& settings, const QString& name);

struct WindowPlacement {
  QSize size;
  std::optional<QPoint> position;
};

std::optional<WindowPlacement> rememberedPlacement(const QSettings& settings);
void rememberPlacement(QSettings& settings, const WindowPlacement& placement);

// Where a window of `wanted` size goes on a screen whose free area is `available`: no larger than
// that area (a size remembered on a bigger screen gives way) and never below `minimum`. A
// remembered position is kept only while the whole window then lies inside the area.
WindowPlacement fitPlacement(const WindowPlacement& wanted, const QRect& available,
                             const QSize& minimum);

}  // namespace aerolux
