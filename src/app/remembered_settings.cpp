#include "remembered_settings.h"

#include <QSettings>
#include <QVariantList>

namespace aerolux {
namespace {

constexpr char kCurvePoints[] = "curve/points";
constexpr char kCurveCycle[] = "curve/cycle_seconds";
constexpr char kCurveGroup[] = "curve/points_per_group";
constexpr char kWindowSize[] = "window/size";
constexpr char kWindowPosition[] = "window/position";
constexpr char kFanSerial[] = "lastFan/serial";
constexpr char kFanPath[] = "lastFan/path";
constexpr char kFanVendor[] = "lastFan/vendorId";
constexpr char kFanProduct[] = "lastFan/productId";
constexpr char kFanListedSerial[] = "lastFan/listedSerial";
constexpr char kFanProductString[] = "lastFan/product";
constexpr char kFanManufacturer[] = "lastFan/manufacturer";
constexpr char kOpenLastFan[] = "start/openLastFan";
constexpr char kStartProfile[] = "start/profile";

// toInt clears ok both for a missing key and for text that is not a whole number, so the two read
// alike.
std::optional<int> wholeValue(const QSettings& settings, const char* key) {
  bool ok = false;
  const int value = settings.value(QLatin1String(key)).toInt(&ok);
  return ok ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

std::optional<CurveFile> rememberedCurve(const QSettings& settings) {
  CurveFile curve;
  // An INI file gives the list back as texts; toDouble reads both.
  for (const QVariant& point : settings.value(QLatin1String(kCurvePoints)).toList()) {
    bool ok = false;
    curve.points << point.toDouble(&ok);
    if (!ok) return std::nullopt;
  }
  const auto cycle = wholeValue(settings, kCurveCycle);
  const auto group = wholeValue(settings, kCurveGroup);
  if (!cycle || !group) return std::nullopt;
  curve.cycleSeconds = *cycle;
  curve.pointsPerGroup = *group;
  try {
    checkCurve(curve);
  } catch (const CurveFileError&) {
    return std::nullopt;
  }
  return curve;
}

void rememberCurve(QSettings& settings, const CurveFile& curve) {
  QVariantList points;
  for (double point : curve.points) points << point;
  settings.setValue(QLatin1String(kCurvePoints), points);
  settings.setValue(QLatin1String(kCurveCycle), curve.cycleSeconds);
  settings.setValue(QLatin1String(kCurveGroup), curve.pointsPerGroup);
}

std::optional<WindowPlacement> rememberedPlacement(const QSettings& settings) {
  const QSize size = settings.value(QLatin1String(kWindowSize)).toSize();
  // A size such as 0 by 400 is valid to Qt but still empty.
  if (!size.isValid() || size.isEmpty()) return std::nullopt;
  WindowPlacement placement{size, std::nullopt};
  const QVariant position = settings.value(QLatin1String(kWindowPosition));
  if (position.canConvert<QPoint>() && !position.isNull()) placement.position = position.toPoint();
  return placement;
}

void rememberPlacement(QSettings& settings, const WindowPlacement& placement) {
  settings.setValue(QLatin1String(kWindowSize), placement.size);
  if (placement.position) {
    settings.setValue(QLatin1String(kWindowPosition), *placement.position);
  } else {
    // Without this an older position would come back with the new size.
    settings.remove(QLatin1String(kWindowPosition));
  }
}

std::optional<RememberedFan> rememberedFan(const QSettings& settings) {
  RememberedFan fan;
  fan.serial = settings.value(QLatin1String(kFanSerial)).toString();
  fan.listedAs.path = settings.value(QLatin1String(kFanPath)).toByteArray();
  const auto vendor = wholeValue(settings, kFanVendor);
  const auto product = wholeValue(settings, kFanProduct);
  if (fan.serial.isEmpty() || fan.listedAs.path.isEmpty() || !vendor || !product) {
    return std::nullopt;
  }
  fan.listedAs.vendor_id = uint16_t(*vendor);
  fan.listedAs.product_id = uint16_t(*product);
  fan.listedAs.serial_number = settings.value(QLatin1String(kFanListedSerial)).toString();
  fan.listedAs.product_string = settings.value(QLatin1String(kFanProductString)).toString();
  fan.listedAs.manufacturer_string = settings.value(QLatin1String(kFanManufacturer)).toString();
  return fan;
}

void rememberFan(QSettings& settings, const RememberedFan& fan) {
  settings.setValue(QLatin1String(kFanSerial), fan.serial);
  settings.setValue(QLatin1String(kFanPath), fan.listedAs.path);
  settings.setValue(QLatin1String(kFanVendor), fan.listedAs.vendor_id);
  settings.setValue(QLatin1String(kFanProduct), fan.listedAs.product_id);
  settings.setValue(QLatin1String(kFanListedSerial), fan.listedAs.serial_number);
  settings.setValue(QLatin1String(kFanProductString), fan.listedAs.product_string);
  settings.setValue(QLatin1String(kFanManufacturer), fan.listedAs.manufacturer_string);
}

bool opensLastFan(const QSettings& settings) {
  return settings.value(QLatin1String(kOpenLastFan), true).toBool();
}

QString startProfile(const QSettings& settings) {
  return settings.value(QLatin1String(kStartProfile)).toString().trimmed();
}

void setOpensLastFan(QSettings& settings, bool on) {
  settings.setValue(QLatin1String(kOpenLastFan), on);
}

void setStartProfile(QSettings& settings, const QString& name) {
  if (name.trimmed().isEmpty()) {
    settings.remove(QLatin1String(kStartProfile));
  } else {
    settings.setValue(QLatin1String(kStartProfile), name.trimmed());
  }
}

WindowPlacement fitPlacement(const WindowPlacement& wanted, const QRect& available,
                             const QSize& minimum) {
  WindowPlacement fitted{wanted.size, std::nullopt};
  // The minimum is applied after this limit, so it wins on a smaller screen. Wanted 2000x1200 at
  // (100, 100) on a free area of 1920x1040 from (0, 0) shrinks to 1920x1040, which no longer fits
  // at that position, so the position is dropped.
  if (available.isValid()) fitted.size = fitted.size.boundedTo(available.size());
  fitted.size = fitted.size.expandedTo(minimum);
  if (wanted.position &&
      (!available.isValid() || available.contains(QRect(*wanted.position, fitted.size)))) {
    fitted.position = wanted.position;
  }
  return fitted;
}

CurveRememberer::CurveRememberer(CurveSource source) : source_(std::move(source)) {
  timer_.setSingleShot(true);
  timer_.setInterval(kDelayMs);
  QObject::connect(&timer_, &QTimer::timeout, [this] { writeNow(); });
}

CurveRememberer::~CurveRememberer() { flush(); }

void CurveRememberer::flush() {
  if (timer_.isActive()) writeNow();
}

void CurveRememberer::writeNow() {
  timer_.stop();
  QSettings settings;
  rememberCurve(settings, source_());
}

}  // namespace aerolux
