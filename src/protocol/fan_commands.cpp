#include "fan_commands.h"

#include <cmath>

#include "decimal_text.h"

namespace aerolux {

QString commandText(const QString& key, int value, bool safelyCtrl) {
  QString text = key + u'=' + QString::number(value) + u',';
  if (safelyCtrl) text += QStringLiteral("GEAR=0,");
  return text;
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

int packCurveSample(int index, double value) {
  double byte = std::trunc(value);
  if (!(byte >= 0)) byte = 0;  // also NaN
  if (byte > 255) byte = 255;
  return index * 256 + int(byte);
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
