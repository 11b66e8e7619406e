/*
 * Keeps what was last sent to each fan in QSettings, under one group per serial. commandWritten()
 * turns a written command into remembering or forgetting, while uploaded curves are stored through
 * their own call. A fan with an empty serial is never stored, as its values could not be told from
 * another such fan's.
 */
#include "fan_memory.h"

#include <QSettings>

namespace aerolux {
namespace {

// A serial is the fan's own text; as a settings key it is kept to what every format takes.
QString group(const QString& serial) {
  // A slash in a serial would open a subgroup; encoded, "A/1" becomes "fans/A%2F1".
  return QStringLiteral("fans/") + QString::fromLatin1(serial.toUtf8().toPercentEncoding());
}

}  // namespace

FanMemory::GearPwm FanMemory::gearPwm(const QString& serial) {
  GearPwm pwm{};
  if (serial.isEmpty()) return pwm;
  QSettings settings;
  settings.beginGroup(group(serial));
  for (int gear = FanLimits::kGears.min; gear <= FanLimits::kGears.max; ++gear) {
    bool ok = false;
    const int value = settings.value(QStringLiteral("pwm%1").arg(gear)).toInt(&ok);
    // A missing key or a text that is no number leaves `ok` false, and a stored value out of range
    // is passed over; such a gear stays empty. The array counts from 0, so gear 1 is at index 0.
    if (ok && FanLimits::kPwm.contains(value)) pwm[gear - 1] = value;
  }
  return pwm;
}

void FanMemory::rememberPwm(const QString& serial, int gear, int pwm) {
  if (serial.isEmpty() || !FanLimits::kGears.contains(gear)) return;
  QSettings settings;
  settings.setValue(group(serial) + QStringLiteral("/pwm%1").arg(gear), pwm);
}

void FanMemory::forgetPwm(const QString& serial) {
  if (serial.isEmpty()) return;
  QSettings settings;
  for (int gear = FanLimits::kGears.min; gear <= FanLimits::kGears.max; ++gear) {
    // Removed key by key, as the group also holds the uploaded curve, which a reset of the gears
    // leaves in place.
    settings.remove(group(serial) + QStringLiteral("/pwm%1").arg(gear));
  }
}

void FanMemory::commandWritten(const QString& serial, const FanCommand& command) {
  if (command.key() == restoreGears().key()) {
    forgetPwm(serial);
  } else if (const qsizetype gear = gearPwmKeys().indexOf(command.key()); gear >= 0) {
    // The position in gearPwmKeys() gives the gear: index 2 is gear 3. A key not in the list gives
    // -1 and falls through.
    rememberPwm(serial, int(gear) + 1, command.value());
  } else if (command.key() == restoreCurve().key()) {
    forgetUploadedCurve(serial);
  }
}

std::optional<CurveFile> FanMemory::uploadedCurve(const QString& serial) {
  if (serial.isEmpty()) return std::nullopt;
  const QByteArray text = QSettings().value(group(serial) + QStringLiteral("/curve")).toByteArray();
  if (text.isEmpty()) return std::nullopt;
  try {
    return parseCurveFile(text, {});
  } catch (const CurveFileError&) {
    // A stored text that no longer parses counts as no known curve, so the caller sees no error.
    return std::nullopt;
  }
}

void FanMemory::rememberUploadedCurve(const QString& serial, const CurveFile& curve) {
  if (serial.isEmpty()) return;
  CurveFile kept = curve;
  // Cleared on a copy, so the caller's curve keeps its extra fields; they belong to a file, not to
  // the fan.
  kept.otherFields = {};
  QSettings().setValue(group(serial) + QStringLiteral("/curve"), curveFileText(kept));
}

void FanMemory::forgetUploadedCurve(const QString& serial) {
  if (serial.isEmpty()) return;
  QSettings().remove(group(serial) + QStringLiteral("/curve"));
}

}  // namespace aerolux
