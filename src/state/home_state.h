#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>

#include "device_handle.h"
#include "fan_commands.h"
#include "fan_limits.h"
#include "model/coordinate_type.h"
#include "model/coordinates_options.h"
#include "page_glyphs.h"
#include "refresh_scope.h"
#include "telemetry_feed.h"
#include "telemetry_history.h"

namespace aerolux {

struct GearCard {
  QString icon;      // the large picture of the gear
  QString iconGear;  // the number badge
};

using CurveOptionsList = QList<CoordinatesOptions<CoordinateType>>;

// The value of a number field's whole text when it lies in `range`; nothing otherwise (empty, not
// a number, out of range). The field's value in use then stays the last accepted one.
inline std::optional<int> acceptedNumber(const QString& text, WholeRange range) {
  if (text.isEmpty()) return std::nullopt;
  bool ok = false;
  const int value = text.toInt(&ok);
  if (!ok || !range.contains(value)) return std::nullopt;
  return value;
}

// What the page says in place of live data: why it has none (its fan could not be opened), or what
// it waits for.
struct PageStatus {
  enum class Kind { Status, Error };
  QString message;
  Kind kind = Kind::Status;

  friend bool operator==(const PageStatus&, const PageStatus&) = default;
};

// Everything the main page shows. Changed only through HomeStore::setState; the screens draw
// themselves from it and keep nothing of their own.
struct HomeState {
  QStringList seriesNames{QStringLiteral("Vpwr"), QStringLiteral("Vbat"), QStringLiteral("Ibat")};
  QStringList pageNames{QStringLiteral("Basic"), QStringLiteral("Natural Curve")};
  std::array<QString, 2> pageIcons{icons::glyph(icons::kTune), icons::glyph(icons::kShowChart)};
  QStringList gearKeys = gearPwmKeys();
  int logScroll = 0;  // 0 is the top, where the newest line is
  QString deviceSn;
  DeviceHandle device;  // null until a fan is chosen
  std::shared_ptr<TelemetryFeed> notifySubscription;
  bool notifyOn = false;
  int pageIndex = 0;
  int selectedGear = -1;
  int gearPwm = FanLimits::kPwm.min;
  bool busy = false;
  std::array<GearCard, FanLimits::kGears.max> gearCards{
      GearCard{icons::glyph(icons::kAir), icons::glyph(icons::kLooksOne)},
      GearCard{icons::glyph(icons::kWaves), icons::glyph(icons::kLooksTwo)},
      GearCard{icons::glyph(icons::kTornado), icons::glyph(icons::kLooks3)},
      GearCard{icons::glyph(icons::kCyclone), icons::glyph(icons::kLooks4)}};
  QStringList sendLog;  // newest first
  TelemetryHistory samples;
  bool enableCtrl = true;
  bool safelyCtrl = false;
  // Set while the page has no live data for a reason worth telling; none otherwise.
  std::optional<PageStatus> pageStatus;

  // The natural-wind curve and how it is uploaded.
  CurveOptionsList curveOptions{CoordinatesOptions<CoordinateType>(
      CoordinateType::defaultType, QList<double>(FanLimits::kCurvePoints, 40.0))};
  int pointsPerGroup = FanLimits::kDefaultPointsPerGroup;
  int timeCycle = FanLimits::kDefaultCycleSeconds;

  // The chosen fan went away (unplugged) and the page waits for it to come back.
  bool waitingForFan = false;

  // Telemetry had samples but none came for kStaleAfterMs: the newest values may no longer hold
  // (the fan is gone, or sends only frames that cannot be read). The next sample ends it.
  static constexpr int kStaleAfterMs = 1000;
  // What a stale value adds for a screen reader: kStaleAfterMs in words.
  static QString staleNote() { return QStringLiteral("no new data for a second"); }
  bool samplesStale = false;
  // What the values show: stale values only while live data is asked for from a chosen device.
  bool valuesStale() const {
    return samplesStale && notifyOn && !device.isNull() && !samples.isEmpty();
  }

  // The telemetry recording: its file while one runs (empty otherwise) and the rows in it.
  QString recordingFile;
  qint64 recordingRows = 0;

  // The curve file chosen on the Curve page: a path, empty until one is chosen.
  QString curveFile;

  // Texts of the Curve page's two fields.
  QString timeCycleInput = QString::number(timeCycle);
  QString pointsPerGroupInput = QString::number(pointsPerGroup);

  // Counts every emptying of the send log, so that the log view can tell a new log from a log
  // that only grew, and update itself line by line instead of rebuilding.
  quint64 sendLogEpoch = 0;

  // Back to a fresh page for a newly chosen device. The device, its serial, the subscription and
  // the curve settings stay.
  void clear() {
    notifyOn = false;
    pageIndex = 0;
    selectedGear = -1;
    gearPwm = FanLimits::kPwm.min;
    busy = false;
    sendLog.clear();
    ++sendLogEpoch;
    samples.clear();
    samplesStale = false;
    enableCtrl = true;
    safelyCtrl = false;
    waitingForFan = false;
  }
};

// A recording's row count as the window says it: "1 row", "12 rows", "1,234 rows".
inline QString rowCountText(qint64 rows) {
  return rows == 1 ? QStringLiteral("1 row")
                   : QStringLiteral("%1 rows").arg(QLocale().toString(rows));
}

}  // namespace aerolux
