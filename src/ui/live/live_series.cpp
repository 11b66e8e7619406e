#include "live_series.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <limits>

#include "line_raster.h"
#include "telemetry_history.h"

namespace aerolux::live {

namespace {

constexpr std::array<double, 7> kPowersOfTen{1, 10, 100, 1000, 10000, 100000, 1000000};

double groupField(const TelemetryHistory::Entry& entry, int series) {
  switch (series) {
    case 0:
      return entry.vbus;
    case 1:
      return entry.vbat;
    default:
      return entry.ibat;
  }
}

}  // namespace

double roundToDecimals(double value, int decimals) {
  decimals = std::clamp(decimals, 0, int(kPowersOfTen.size()) - 1);
  if (!std::isfinite(value)) return value;
  const double power = kPowersOfTen[size_t(decimals)];
  const double scaled = value * power;
  // The product carries at most half an ulp of error. Unless it lies within that error of a
  // half-way point, rounding it gives the same integer as rounding the exact decimal expansion,
  // and dividing that integer by the power of ten is correctly rounded, which is what parsing the
  // printed text yields. Near a tie, and for values too large for exact integers, print for real.
  if (std::fabs(scaled) < 1e15) {
    const double floor = std::floor(scaled);
    const double fraction = scaled - floor;
    const double margin = std::max(1.0, std::fabs(scaled)) * 1e-14;
    if (std::fabs(fraction - 0.5) > margin) {
      const double rounded = fraction < 0.5 ? floor : floor + 1;
      // "%.1f" of -0.04 is "-0.0"
      if (rounded == 0) return std::copysign(0.0, value);
      return rounded / power;
    }
  }
  return roundThroughText(value, decimals);
}

std::optional<double> groupValue(double a, double b, double c, int decimals, double scale) {
  const double mean = (a + b + c) / 3;
  if (!std::isfinite(mean)) return std::nullopt;  // NaN input, or a sum that overflowed
  const double value = roundToDecimals(mean, decimals) * scale;
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

namespace {

// Points `from`..count-1 of `out` from the history.
void derivePoints(const TelemetryHistory& history, int from, int count, SeriesSet& out) {
  for (int k = from; k < count; ++k) {
    const auto& first = history.at(kSamplesPerPoint * k);
    const auto& second = history.at(kSamplesPerPoint * k + 1);
    const auto& third = history.at(kSamplesPerPoint * k + 2);
    out.times[size_t(k)] = first.readAtMs;
    for (int s = 0; s < kSeriesCount; ++s) {
      const auto& style = kSeriesStyles[size_t(s)];
      out.series[size_t(s)][size_t(k)] =
          groupValue(groupField(first, s), groupField(second, s), groupField(third, s),
                     style.decimals, style.scale);
    }
  }
}

}  // namespace

void deriveSeries(const TelemetryHistory& history, SeriesSet& out) {
  const int count = history.size() / kSamplesPerPoint;
  for (auto& series : out.series) series.resize(size_t(count));
  out.times.resize(size_t(count));
  derivePoints(history, 0, count, out);
}

void SeriesDeriver::derive(const TelemetryHistory& history, SeriesSet& out) {
  if (history.size() < TelemetryHistory::kCapacity) {
    // Still filling: the groups stay where they are and the chart only asks when points appear.
    deriveSeries(history, out);
    return;
  }
  static_assert(TelemetryHistory::kCapacity % kSamplesPerPoint == 0);
  constexpr int kCount = TelemetryHistory::kCapacity / kSamplesPerPoint;
  const uint64_t revision = history.revision();
  Derivation& cached = byAlignment_[size_t(revision % kSamplesPerPoint)];
  // Same lineage: only appends since, as many as the revisions differ by; same alignment: a whole
  // number of points. The cached derivation was made of a full history too.
  const bool reusable = cached.valid && cached.lineage == history.lineage() &&
                        cached.revision <= revision &&
                        revision - cached.revision < uint64_t(TelemetryHistory::kCapacity);
  if (reusable) {
    const int shift = int((revision - cached.revision) / kSamplesPerPoint);
    for (int s = 0; s < kSeriesCount; ++s) {
      const Series& from = cached.set.series[size_t(s)];
      Series& to = out.series[size_t(s)];
      to.resize(size_t(kCount));
      std::copy(from.begin() + shift, from.end(), to.begin());
    }
    out.times.resize(size_t(kCount));
    std::copy(cached.set.times.begin() + shift, cached.set.times.end(), out.times.begin());
    derivePoints(history, kCount - shift, kCount, out);
  } else {
    deriveSeries(history, out);
  }
  cached.valid = true;
  cached.lineage = history.lineage();
  cached.revision = revision;
  cached.set = out;
}

SeriesSet deriveSeries(const TelemetryHistory& history) {
  SeriesSet set;
  deriveSeries(history, set);
  return set;
}

void animationStart(const SeriesSet& shown, const SeriesSet& target, SeriesSet& out) {
  for (int s = 0; s < kSeriesCount; ++s) {
    const Series& from = shown.series[size_t(s)];
    const Series& to = target.series[size_t(s)];
    Series& start = out.series[size_t(s)];
    start.resize(to.size());
    for (size_t k = 0; k < to.size(); ++k) {
      const bool common = k < from.size() && from[k] && to[k];
      start[k] = common ? from[k] : to[k];
    }
  }
  out.times = target.times;
}

void interpolate(const SeriesSet& from, const SeriesSet& to, double t, SeriesSet& out) {
  if (t >= 1) {
    out = to;
    return;
  }
  for (int s = 0; s < kSeriesCount; ++s) {
    const Series& a = from.series[size_t(s)];
    const Series& b = to.series[size_t(s)];
    Series& result = out.series[size_t(s)];
    result.resize(b.size());
    for (size_t k = 0; k < b.size(); ++k) {
      if (b[k] && k < a.size() && a[k]) {
        result[k] = *a[k] + (*b[k] - *a[k]) * t;
      } else {
        result[k] = b[k];
      }
    }
  }
  out.times = to.times;
}

std::optional<std::pair<double, double>> shownRange(const Series& from, const Series& to) {
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (size_t k = 0; k < to.size(); ++k) {
    if (!to[k]) continue;
    low = std::min(low, *to[k]);
    high = std::max(high, *to[k]);
    if (k < from.size() && from[k]) {
      low = std::min(low, *from[k]);
      high = std::max(high, *from[k]);
    }
  }
  if (low > high) return std::nullopt;
  return std::pair{low, high};
}

QString timeLabel(int64_t elapsedMs) {
  // Read times carry the loop's jitter of a millisecond or two, and with the fan's samples 50 ms
  // apart a point's time often lies right at a whole second: counted to the nearest 50 ms first,
  // its label does not flip between two seconds from one sample to the next as the history rolls.
  constexpr int64_t kStepMs = 50;
  const int64_t ms = std::max<int64_t>(0, elapsedMs);
  const int64_t seconds = (ms + kStepMs / 2) / kStepMs * kStepMs / 1000;
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar(u'0'));
}

int64_t pointElapsedMs(const SeriesSet& set, int index) {
  if (set.times.empty() || index <= 0) return 0;
  const size_t at = std::min(size_t(index), set.times.size() - 1);
  return std::max<int64_t>(0, set.times[at] - set.times.front());
}

double yLabelInterval(double plotHeight) {
  // A label line is about 13 px high; keep a clear gap between neighbours.
  constexpr double kMinSpacing = 24;
  for (double interval : {1.0, 2.0, 3.0}) {
    if (plotHeight * interval / (kYMax - kYMin) >= kMinSpacing) return interval;
  }
  return kYMax - kYMin;
}

double xLabelInterval(double xRange, double plotWidth) {
  // Steps of whole seconds and minutes at the fan's full rate of 20 samples a second (20 points
  // are 3 s, 200 points 30 s); "10:00" needs about 30 px.
  constexpr double kMinSpacing = 50;
  constexpr std::array<double, 8> kSteps{20, 40, 100, 200, 400, 1000, 2000, 4000};
  if (!(xRange > 0) || !(plotWidth > 0)) return kSteps.front();
  const double pixelsPerPoint = plotWidth / xRange;
  for (double step : kSteps) {
    if (step * pixelsPerPoint >= kMinSpacing) return step;
  }
  return kSteps.back();
}

std::vector<AxisLabel> leftAxisLabels(double interval) {
  std::vector<AxisLabel> labels;
  if (!(interval > 0)) return labels;
  for (int i = 0;; ++i) {
    const double value = kYMin + interval * i;
    if (value > kYMax + 1e-9) break;
    const bool even = std::fmod(value, 2.0) == 0;
    labels.push_back({value, shortestDecimal(value), QColor(even ? kCyan : kLightBlueAccent)});
  }
  return labels;
}

std::vector<AxisLabel> rightAxisLabels(double interval) {
  std::vector<AxisLabel> labels = leftAxisLabels(interval);
  for (auto& label : labels) {
    label.text = shortestDecimal(label.value / 2);
    label.color = QColor(kOrange);
  }
  return labels;
}

std::vector<AxisLabel> bottomAxisLabels(double xMin, double xMax, double interval,
                                        const SeriesSet& set) {
  std::vector<AxisLabel> labels;
  if (!(interval > 0) || !(xMax >= xMin)) return labels;
  for (double value = std::ceil(xMin / interval) * interval; value <= xMax + 1e-9;
       value += interval) {
    labels.push_back(
        {value, timeLabel(pointElapsedMs(set, int(std::lround(value)))), QColor(kAxisText)});
  }
  return labels;
}

XRange xRange(int pointCount) {
  if (pointCount < 2) return {0, 1};
  return {0, double(pointCount - 1)};
}

double PlotMapping::xValueAt(double pixelX) const {
  if (!(plot.width() > 0)) return x.min;
  return x.min + (pixelX - plot.left()) / plot.width() * (x.max - x.min);
}

void reduceToColumns(std::span<const QPointF> run, double devicePixelRatio, QPolygonF& out) {
  const double columnsPerPixel = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
  const qsizetype start = out.size();
  // A column adds at most as many points as it holds; written through one pointer, the polygon is
  // cut to what was written at the end.
  out.resize(start + qsizetype(run.size()));
  QPointF* const reduced = out.data() + start;
  qsizetype count = 0;
  // A point that continues a horizontal stretch moves the stretch's end instead of adding a
  // segment: telemetry rounded to 0.1 V is mostly such stretches.
  const auto add = [&](const QPointF& point) {
    if (count >= 2 && reduced[count - 1].y() == point.y() && reduced[count - 2].y() == point.y()) {
      reduced[count - 1] = point;
    } else {
      reduced[count++] = point;
    }
  };
  const QPointF* const points = run.data();
  const size_t size = run.size();
  size_t i = 0;
  while (i < size) {
    const double column = std::floor(points[i].x() * columnsPerPixel);
    size_t lowest = i;
    size_t highest = i;
    size_t j = i + 1;
    // floor(x * columnsPerPixel) == column, without a floor per point
    for (; j < size; ++j) {
      const double at = points[j].x() * columnsPerPixel;
      if (!(at >= column && at < column + 1)) break;
      if (points[j].y() < points[lowest].y()) lowest = j;
      if (points[j].y() > points[highest].y()) highest = j;
    }
    // Under a device pixel of spread, one point draws the same column as two.
    if ((points[highest].y() - points[lowest].y()) * columnsPerPixel < 1.0) {
      add(points[i]);
    } else {
      add(points[std::min(lowest, highest)]);
      add(points[std::max(lowest, highest)]);
    }
    i = j;
  }
  out.resize(start + count);
}

void buildPolylines(const Series& ys, const PlotMapping& mapping, double devicePixelRatio,
                    std::vector<QPointF>& scratch, std::vector<QPolygonF>& out) {
  const PlotMapping::Scales scales = mapping.scales();
  size_t used = 0;
  size_t k = 0;
  while (k < ys.size()) {
    if (!ys[k]) {
      ++k;
      continue;
    }
    scratch.clear();
    for (; k < ys.size() && ys[k]; ++k) scratch.push_back(mapping.map(scales, double(k), *ys[k]));
    if (used == out.size()) out.emplace_back();
    QPolygonF& polyline = out[used++];
    polyline.clear();
    reduceToColumns(scratch, devicePixelRatio, polyline);
  }
  out.resize(used);
}

void drawPolylines(QImage& frame, double scale, QPointF origin,
                   const std::vector<QPolygonF>& polylines, QRgb color, double lineWidth,
                   const QRect& clip) {
  for (const QPolygonF& polyline : polylines) {
    strokePolyline(frame, polyline, color, lineWidth * scale, scale, origin, clip);
  }
}

QString seriesName(const QStringList& names, int series) {
  if (series >= 0 && series < names.size()) return names[series];
  if (series >= 0 && series < kSeriesCount) {
    return QString::fromLatin1(kSeriesStyles[size_t(series)].defaultName);
  }
  return {};
}

std::vector<TooltipLine> tooltipLines(const SeriesSet& set, int index, const QStringList& names) {
  std::vector<TooltipLine> lines;
  if (index < 0 || index >= set.pointCount()) return lines;
  for (int s = 0; s < kSeriesCount; ++s) {
    const auto& y = set.series[size_t(s)][size_t(index)];
    if (!y) continue;
    lines.push_back({seriesName(names, s) + QStringLiteral(" : ") + shortestDecimal(*y),
                     QColor(kSeriesStyles[size_t(s)].color)});
  }
  return lines;
}

QString accessibleSummary(const SeriesSet& set, const QStringList& names) {
  const int count = set.pointCount();
  if (count == 0) return QStringLiteral("No data yet");
  QStringList parts;
  for (int s = 0; s < kSeriesCount; ++s) {
    const auto& y = set.series[size_t(s)][size_t(count - 1)];
    const auto& style = kSeriesStyles[size_t(s)];
    // The plotted current is doubled; say what the fan measured.
    const QString unit = style.scale == 1.0 ? QStringLiteral(" V") : QStringLiteral(" A");
    parts << seriesName(names, s) + u' ' +
                 (y ? shortestDecimal(*y / style.scale) + unit : QStringLiteral("no value"));
  }
  return QStringLiteral("Newest at %1: %2")
      .arg(timeLabel(pointElapsedMs(set, count - 1)), parts.join(QStringLiteral(", ")));
}

}  // namespace aerolux::live
