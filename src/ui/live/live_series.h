#pragma once

#include "decimal_text.h"

// The live chart's data and layout arithmetic, kept apart from the widget so that each rule can be
// checked without painting: how the telemetry history becomes three plotted series, the texts and
// colours of the axis labels, the mapping from values to pixels and the reduction of a polyline
// to the pixel columns it covers.

#include <QColor>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

class QImage;

namespace aerolux {
class TelemetryHistory;
}

namespace aerolux::live {

inline constexpr int kSeriesCount = 3;
inline constexpr int kSamplesPerPoint = 3;
inline constexpr double kYMin = 0.0;
inline constexpr double kYMax = 6.0;

// Material colours: cyan, light blue accent, orange.
inline constexpr QRgb kCyan = 0xFF00BCD4;
inline constexpr QRgb kLightBlueAccent = 0xFF40C4FF;
inline constexpr QRgb kOrange = 0xFFFF9800;
inline constexpr QRgb kAxisText = 0xFF616161;

struct SeriesStyle {
  const char* defaultName;
  QRgb color;
  int decimals;  // the mean is rounded to this many decimals
  double scale;  // and then multiplied by this
};

// Series 0 vbus, 1 vbat, 2 ibat. The current is plotted doubled so that it shares the 0..6 scale
// with the voltages; the right axis reads it back in amperes.
inline constexpr std::array<SeriesStyle, kSeriesCount> kSeriesStyles{{
    {"Vpwr", kCyan, 1, 1.0},
    {"Vbat", kLightBlueAccent, 1, 1.0},
    {"Ibat", kOrange, 2, 2.0},
}};

// y of point k at index k (x = k). A point whose group of samples held a value that is not a
// number (or whose mean overflowed) is absent: the series' line breaks there.
using Series = std::vector<std::optional<double>>;

struct SeriesSet {
  std::array<Series, kSeriesCount> series;
  // When point k's first sample was read, in milliseconds since the epoch; the bottom axis counts
  // from point 0. Empty where a set is made without a history (nothing then reads the times).
  std::vector<int64_t> times;

  int pointCount() const { return int(series[0].size()); }
  friend bool operator==(const SeriesSet&, const SeriesSet&) = default;
};

// The value of printing `value` with `decimals` fixed decimals ("%.Nf") and reading the text back,
// without going through text in the common case. decimals is 0..6.
double roundToDecimals(double value, int decimals);

// One plotted point from three parsed samples: their mean, rounded, scaled. Absent when an input is
// not a number or the mean is not finite.
std::optional<double> groupValue(double a, double b, double c, int decimals, double scale);

// floor(n / 3) points per series from a history of n samples; `out` keeps its capacity.
void deriveSeries(const TelemetryHistory& history, SeriesSet& out);
SeriesSet deriveSeries(const TelemetryHistory& history);

// deriveSeries for a history that keeps streaming, in constant time per sample. Once the history
// is full every append shifts all groups of three by one sample, so the points derived three
// samples earlier, moved up by one, are all but the newest: the deriver keeps its last derivation
// for each of the three group alignments and reuses one when only appends came in between.
class SeriesDeriver {
 public:
  void derive(const TelemetryHistory& history, SeriesSet& out);

 private:
  struct Derivation {
    bool valid = false;
    uint64_t lineage = 0;
    uint64_t revision = 0;
    SeriesSet set;
  };
  std::array<Derivation, kSamplesPerPoint> byAlignment_;
};

// Where an animation towards `target` starts: the currently shown y for points that exist on both
// sides, the target itself for points that are new (they appear at their place).
void animationStart(const SeriesSet& shown, const SeriesSet& target, SeriesSet& out);

// Linear interpolation at t in [0, 1]; `from` must have the shape animationStart gives. t >= 1
// yields `to` exactly.
void interpolate(const SeriesSet& from, const SeriesSet& to, double t, SeriesSet& out);

// The lowest and highest y that interpolate(from, to, t) gives a point for any t in [0, 1];
// nothing if `to` has no point. With from = to: the range of one series.
std::optional<std::pair<double, double>> shownRange(const Series& from, const Series& to);

// Bottom axis text of a time since the history's first sample: minutes, ":", two-digit seconds.
QString timeLabel(int64_t elapsedMs);
// Point `index`'s time since point 0 (0 without times, and for a clock that went back).
int64_t pointElapsedMs(const SeriesSet& set, int index);

struct AxisLabel {
  double value;
  QString text;
  QColor color;
};

// Label spacing for the fixed 0..6 value axis and for the point-index axis, from the pixels
// available, so that labels never crowd each other.
double yLabelInterval(double plotHeight);
double xLabelInterval(double xRange, double plotWidth);

std::vector<AxisLabel> leftAxisLabels(double interval);
std::vector<AxisLabel> rightAxisLabels(double interval);
// Labels at every `interval` points of xMin..xMax, each telling its point's time in `set`.
std::vector<AxisLabel> bottomAxisLabels(double xMin, double xMax, double interval,
                                        const SeriesSet& set);

struct XRange {
  double min;
  double max;
};
// The points present, 0..count-1; fewer than two points get 0..1 so that the first point sits
// where it will stay.
XRange xRange(int pointCount);

struct PlotMapping {
  QRectF plot;
  XRange x;

  // Pixels per x unit and per y unit; a caller mapping many points computes them once.
  struct Scales {
    double x;
    double y;
    double band;  // how far beyond the plot a y may land
  };
  Scales scales() const {
    return {plot.width() / (x.max - x.min), plot.height() / (kYMax - kYMin),
            100 * std::max(1.0, plot.height())};
  }
  // Values far outside 0..6 are pulled in to a band around the plot so that pixel arithmetic
  // stays finite; the plot is clipped anyway.
  QPointF map(const Scales& scales, double xValue, double yValue) const {
    const double px = plot.left() + (xValue - x.min) * scales.x;
    double py = plot.bottom() - (yValue - kYMin) * scales.y;
    py = std::clamp(py, plot.top() - scales.band, plot.bottom() + scales.band);
    return {px, py};
  }
  QPointF map(double xValue, double yValue) const { return map(scales(), xValue, yValue); }
  double xValueAt(double pixelX) const;
};

// Appends to `out` a polyline that keeps, for every device-pixel column the run covers, only the
// smallest and largest y in their original order, so no peak is lost while the segment count
// stays bounded by the width. A column whose points lie within one device pixel keeps its first
// point, and horizontal stretches keep only their ends.
void reduceToColumns(std::span<const QPointF> run, double devicePixelRatio, QPolygonF& out);

// One reduced polyline per run of present points. `scratch` and `out` are reused buffers.
void buildPolylines(const Series& ys, const PlotMapping& mapping, double devicePixelRatio,
                    std::vector<QPointF>& scratch, std::vector<QPolygonF>& out);

// Strokes `polylines` (widget coordinates) into `frame` as the chart draws its series: `lineWidth`
// wide, square caps, antialiased (see strokePolyline). `scale` is the device pixel ratio and
// `origin` the device pixel of the widget at the frame's pixel (0, 0); nothing outside `clip`
// (frame pixels) is touched. A polyline of one point shows as a dot of the line's width.
void drawPolylines(QImage& frame, double scale, QPointF origin,
                   const std::vector<QPolygonF>& polylines, QRgb color, double lineWidth,
                   const QRect& clip);

struct TooltipLine {
  QString text;
  QColor color;
};

// "<name> : <plotted y>" for each series that has a point at `index`.
std::vector<TooltipLine> tooltipLines(const SeriesSet& set, int index, const QStringList& names);

// The newest point of each series in words, for screen readers.
QString accessibleSummary(const SeriesSet& set, const QStringList& names);

QString seriesName(const QStringList& names, int series);

}  // namespace aerolux::live
