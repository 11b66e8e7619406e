#include "fan_commands.h"

#include <cmath>

#include "decimal_text.h"
#include "fan_limits.h"

namespace aerolux {
namespace {

int checked(int value, WholeRange range, const QString& what, const QString& unit = {}) {
  if (!range.contains(value)) {
    throw FanCommandRefused(
        QStringLiteral("%1 must be %2%3, not %4").arg(what, toRangeText(range), unit).arg(value));
  }
  return value;
}

// The WIND_IDX value of sample `index`: index * 256 + the value truncated toward zero. The value
// byte is clamped to 0..255 so that an out-of-range value can never spill into the index byte.
int packCurveSample(int index, double value) {
  double byte = std::trunc(value);
  if (!(byte >= 0)) byte = 0;  // also NaN
  if (byte > 255) byte = 255;
  return index * 256 + int(byte);
}

}  // namespace

QString FanCommand::text(bool safelyCtrl) const {
  QString text = key_ + u'=' + QString::number(value_) + u',';
  if (safelyCtrl) text += QStringLiteral("GEAR=0,");
  return text;
}

FanCommand selectGear(int gear) {
  if (gear != FanLimits::kNoGear && !FanLimits::kGears.contains(gear)) {
    throw FanCommandRefused(QStringLiteral("the gear must be %1, or %2 for none, not %3")
                                .arg(toRangeText(FanLimits::kGears))
                                .arg(FanLimits::kNoGear)
                                .arg(gear));
  }
  return FanCommand(QStringLiteral("GEAR"), gear);
}

FanCommand setGearPwm(int gear, int pwm) {
  checked(gear, FanLimits::kGears, QStringLiteral("the gear"));
  checked(pwm, FanLimits::kPwm, QStringLiteral("the PWM duty"), QStringLiteral(" %"));
  return FanCommand(QStringLiteral("GSET%1").arg(gear), pwm);
}

QStringList gearPwmKeys() {
  QStringList keys;
  for (int gear = FanLimits::kGears.min; gear <= FanLimits::kGears.max; ++gear) {
    keys << setGearPwm(gear, FanLimits::kPwm.min).key();
  }
  return keys;
}

FanCommand restoreGears() { return FanCommand(QStringLiteral("GCLR"), 0); }

FanCommand restoreCurve() { return FanCommand(QStringLiteral("WIND_CLR"), 0); }

CurveHeader curveHeader(int pointsPerGroup, int cycleSeconds) {
  checked(pointsPerGroup, FanLimits::kPointsPerGroup, QStringLiteral("the points per group"));
  checked(cycleSeconds, FanLimits::kCycleSeconds, QStringLiteral("the cycle"),
          QStringLiteral(" s"));
  return CurveHeader{
      pointsPerGroup,
      FanCommand(QStringLiteral("WIND_SUM"), FanLimits::kCurvePoints * pointsPerGroup),
      FanCommand(QStringLiteral("WIND_TIM"), cycleSeconds)};
}

CurveSamples curveSamples(const CurveHeader& header, const QList<double>& points) {
  if (points.size() != FanLimits::kCurvePoints) {
    throw FanCommandRefused(QStringLiteral("a curve has %1 points, not %2")
                                .arg(FanLimits::kCurvePoints)
                                .arg(points.size()));
  }
  for (qsizetype i = 0; i < points.size(); ++i) {
    if (!(points[i] >= FanLimits::kPointMin && points[i] <= FanLimits::kPointMax)) {
      throw FanCommandRefused(QStringLiteral("point %1 must be %2, not %3")
                                  .arg(i + 1)
                                  .arg(toRangeText(FanLimits::kPointMin, FanLimits::kPointMax))
                                  .arg(points[i]));
    }
  }
  CurveSamples samples{
      expandCurve(points, header.pointsPerGroup), {}, FanCommand(QStringLiteral("WIND_SAVE"), 0)};
  samples.indices.reserve(samples.values.size());
  for (size_t j = 0; j < samples.values.size(); ++j) {
    samples.indices.push_back(
        FanCommand(QStringLiteral("WIND_IDX"), packCurveSample(int(j), samples.values[j])));
  }
  return samples;
}

std::vector<double> expandCurve(const QList<double>& points, int pointsPerGroup) {
  std::vector<double> samples;
  if (points.isEmpty() || pointsPerGroup <= 0) return samples;
  samples.reserve(size_t(points.size()) * size_t(pointsPerGroup));
  for (qsizetype i = 0; i < points.size(); ++i) {
    const double v = points[i];
    const double w = points[(i + 1) % points.size()];
    const double step = w == v ? 0.0 : (w - v) / pointsPerGroup;
    for (int k = 0; k < pointsPerGroup; ++k) samples.push_back(v + step * k);
  }
  return samples;
}

QString curveConsoleLine(const std::vector<double>& samples) {
  QString line = QStringLiteral("[");
  for (size_t i = 0; i < samples.size(); ++i) {
    if (i) line += QStringLiteral(", ");
    line += shortestDecimal(samples[i]);
  }
  return line + u']';
}

}  // namespace aerolux
