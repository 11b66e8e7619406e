#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "live_series.h"

namespace aerolux {

class TelemetryHistory;

// The rolling chart of the live data card: supply voltage, battery voltage and (doubled) battery
// current, one point per three telemetry samples, on a fixed 0..6 scale.
//
// setData() is called at every page refresh and returns at once when the history's revision and
// the names are unchanged. Otherwise the series are derived again from the history's parsed
// values, at the next paint (or query), and the chart animates for 150 ms (linear, 30 frames a
// second) from what it showed to the new points. Axes, grid and labels live in an image that is
// redrawn only when the plot size or the labels change; the lines are reduced to the pixel columns
// they cover and stroked into a copy of that image under the plot (live::strokePolyline). An
// animation frame repaints only the rows its lines and the previous ones can touch: in the copy,
// those rows are put back from the background before the new lines are stroked, and only they go to
// the screen. Nothing runs between changes.
//
// With AEROLUX_PAINT_LOG naming a file, every paint that shows a history revision not shown
// before appends "<steady clock microseconds> <revision>" to it, so that benchmarks can tell when
// a sample reached the screen.
class LiveChart : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kAnimationMs = 150;
  // Frames of the data animation. Telemetry changes the data every 50 ms, so the chart animates
  // most of the time it streams; thirty frames a second keep that smooth at half the cost of
  // sixty.
  static constexpr int kAnimationFrameMs = 33;
  static constexpr int kLeftAxisWidth = 30;
  static constexpr int kRightAxisWidth = 30;
  static constexpr int kBottomAxisHeight = 25;
  static constexpr int kTopMargin = 8;

  explicit LiveChart(QWidget* parent = nullptr);
  ~LiveChart() override;

  // Keeps a reference to `history`, which is read at the next paint: it must live as long as the
  // chart shows it.
  void setData(const TelemetryHistory& history, const QStringList& seriesNames);

  // The points the chart is heading to (the shown ones once an animation ends).
  const live::SeriesSet& series();
  const QStringList& seriesNames() const { return _names; }
  bool isAnimating();
  // The chart's next paint is an animation frame, due within kAnimationFrameMs, and
  // frameStarting() comes before it.
  bool frameDue() const { return _frameTimer.isActive() && !_paintRequested; }
  QString accessibleSummary();

  // How often the series were derived; lets tests see that an unchanged history costs nothing.
  int derivationCount();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // Emitted in the step that schedules an animation frame's paint, before it is scheduled:
  // whatever a receiver marks for repainting then is painted in the same pass. Also emitted when
  // a frame that was due turns out not to be needed, so that nothing waits for it in vain.
  void frameStarting();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct BackgroundKey {
    QSize size;
    qreal devicePixelRatio = 0;
    live::XRange x{0, 0};
    // The bottom axis: its labels tell the points' times, which change as the history rolls.
    QStringList timeLabels;
    friend bool operator==(const BackgroundKey& a, const BackgroundKey& b) {
      return a.size == b.size && a.devicePixelRatio == b.devicePixelRatio && a.x.min == b.x.min &&
             a.x.max == b.x.max && a.timeLabels == b.timeLabels;
    }
  };

  void _resolve();
  void _updateLines();
  QRect _band(const live::PlotMapping& mapping, std::pair<double, double> range) const;
  void _startAnimation();
  void _animationFrame();
  QRectF _plotRect() const;
  live::PlotMapping _mapping() const;
  const live::SeriesSet& _shown();
  void _ensureBackground();
  void _drawBackground(QPainter& painter, const live::PlotMapping& mapping,
                       const std::vector<live::AxisLabel>& bottom);
  QRect _frameRect() const;
  void _drawSeries(const live::PlotMapping& mapping, const live::SeriesSet& shown,
                   const QRect& frameRect);
  void _drawTouch(QPainter& painter, const live::PlotMapping& mapping,
                  const live::SeriesSet& shown);
  void _logPaint();
  void _setHover(std::optional<QPoint> position);

  const TelemetryHistory* _history = nullptr;
  uint64_t _revision = 0;
  int _historySize = 0;
  int _pointCount = 0;
  bool _hasData = false;
  bool _pending = false;         // the history changed since the series were last derived
  bool _paintRequested = false;  // setData asked for a paint before the next frame
  double _pendingFrom = 1;       // progress of the animation that was running at that change
  // The chart was hidden since it last took data: what it shows is old, so the next change is
  // shown whole at once rather than animated from there.
  bool _hiddenSinceData = false;
  QStringList _names;
  int _derivations = 0;

  live::SeriesSet _target;
  live::SeriesSet _from;  // where the running animation started
  live::SeriesSet _interpolated;
  live::SeriesSet _derived;  // scratch for the next target
  // Per series, the y range of the target's points and the range the animation can show.
  using Range = std::optional<std::pair<double, double>>;
  std::array<Range, live::kSeriesCount> _targetRanges;
  std::array<Range, live::kSeriesCount> _movingRanges;
  live::SeriesDeriver _deriver;
  QTimer _frameTimer;  // animation frames, only while an animation runs
  QElapsedTimer _animationClock;
  double _progress = 1.0;

  QImage _background;
  uint64_t _backgroundGeneration = 0;  // counts the background's redraws
  std::optional<BackgroundKey> _backgroundKey;
  // The plot with its lines, in device pixels: the background's pixels at _frameSource as of
  // _frameGeneration, with lines only in the rows _frameLineRows holds (first, last).
  QImage _frame;
  QRect _frameSource;
  uint64_t _frameGeneration = 0;
  std::vector<std::pair<int, int>> _frameLineRows;
  QRegion _shownLines;  // where the lines on screen may be, in widget coordinates

  std::optional<QPoint> _hover;

  std::vector<QPointF> _mappedScratch;
  std::vector<QPolygonF> _polylines;

  uint64_t _loggedRevision = 0;
  bool _hasLoggedRevision = false;
};

}  // namespace aerolux
