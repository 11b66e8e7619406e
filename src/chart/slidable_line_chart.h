#pragma once

// The draggable curve chart. The host configures it with a SlidableLineChartConfig and gets
// every drag step back through onChange as a new list of CoordinatesOptions; the chart is
// controlled, so a dragged point moves on screen only when the host passes that list back
// through setConfig.
//
// Geometry contract: the chart's area (where the plot with its inset lives) is the widget's
// contents rect. The painter draws the y labels to the left of the area, the x labels below it
// and the value texts above it, so the host gives the widget contents margins that leave room
// for them, e.g. setContentsMargins(30, 40, 0, 40), and sizes the widget as area + margins.

#include <QList>
#include <QMarginsF>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "animation_controller.h"
#include "coordinate_system_painter.h"
#include "model/coordinate.h"
#include "model/coordinates.h"
#include "model/coordinates_map.h"
#include "model/coordinates_options.h"
#include "model/draw_grid_line_type.h"
#include "theme/slidable_line_chart_theme.h"

namespace aerolux {

template <typename E>
using ChartChangeCallback = std::function<void(const QList<CoordinatesOptions<E>>&)>;

// The parameters the host passes; a change is a new config handed to setConfig.
template <typename E>
struct SlidableLineChartConfig {
  E slidableCoordinateType{};                           // the curve whose points can be dragged
  QList<CoordinatesOptions<E>> coordinatesOptionsList;  // at most one curve per type
  QStringList xAxis;                                    // one label per column
  int min = 0;                                          // lowest value a point reaches
  int max = 100;                                        // highest value a point reaches
  int divisions = 10;                                   // value step between y-axis rows
  double slidePrecision = 1.0;                          // value step of a dragged point
  QPointF axisOverhang = QPointF(6.0, 6.0);  // axis reach past the crossing; least plot inset
  DrawGridLineType drawGridLineType = DrawGridLineType::all;
  // Only the first config's duration counts: the reveal runs once, at the first layout.
  std::chrono::milliseconds initializationAnimationDuration{1200};
  ChartChangeCallback<E> onChange;       // every drag step, with all curves
  ChartChangeCallback<E> onChangeStart;  // optional: when a drag is recognised
  ChartChangeCallback<E> onChangeEnd;    // optional: when a drag ends
};

// Everything of the chart that does not depend on the curve-type enum: the y axis, the inset,
// layout, the drag recogniser, keyboard focus over the points, painting and its cache.
class SlidableLineChartBase : public QWidget {
  Q_OBJECT

 public:
  ~SlidableLineChartBase() override;

  const QList<int>& yAxis() const { return _yAxis; }
  int yAxisMaxValue() const { return _yAxisMaxValue; }
  double percentDerivedArea() const { return _percentDerivedArea; }
  double numberOfRowsOnDerivedArea() const { return _numberOfRowsOnDerivedArea; }
  double minLogicRowsNumberOnSlidingArea() const { return _minLogicRowsNumberOnSlidingArea; }
  double maxLogicRowsNumberOnSlidingArea() const { return _maxLogicRowsNumberOnSlidingArea; }
  double maxZoomedRadius() const { return _maxZoomedRadius; }
  QMarginsF positionPadding() const { return _positionPadding; }
  std::optional<int> draggedIndex() const { return _draggedIndex; }
  AnimationController* slidableAnimationController() const { return _slidableAnimationController; }
  AnimationController* auxiliaryAnimationController() const {
    return _auxiliaryAnimationController;
  }

  // Lays the chart out now if its inputs or size changed since the last layout (painting and
  // input do this on their own).
  void ensureLayout();
  // Whether the latest layout had room for a plot; without it the chart shows and accepts nothing.
  bool hasPlot() const { return _hasPlot; }
  // The plot rectangle of the latest layout, relative to the chart's area.
  QRectF plotRect() const;
  // The chart's area in widget coordinates: the contents rect.
  QRect chartArea() const { return contentsRect(); }
  // How many layouts and curve paints ran: for tests and benchmarks.
  int layoutCount() const { return _layoutCount; }
  int paintCount() const { return _paintCount; }

  // The points of the draggable curve, for keyboard use and accessibility.
  int pointCount() const;
  double pointValue(int index) const;
  QRectF pointRect(int index) const;  // grab square, widget coordinates
  int focusedPoint() const { return _focusedPoint; }
  void setFocusedPoint(int index);
  // Moves a point by whole slide steps (positive is up) within min..max and reports the new
  // curves through onChange, as a drag step does. Nothing is reported when the point stays.
  void stepPoint(int index, int steps);
  // Moves a point to the slide step nearest to `value` within min..max and reports it likewise.
  void setPointValue(int index, double value);
  int minimumValue() const { return _parameters.min; }
  int maximumValue() const { return _parameters.max; }
  double slidePrecision() const { return _parameters.slidePrecision; }

  QSize sizeHint() const override;

 protected:
  struct Parameters {
    QStringList xAxis;
    int min = 0;
    int max = 0;
    int divisions = 0;
    double slidePrecision = 0.0;
    QPointF axisOverhang;
    DrawGridLineType drawGridLineType = DrawGridLineType::all;
    std::chrono::milliseconds initializationAnimationDuration{0};
  };
  enum class Report { change, changeStart, changeEnd };

  SlidableLineChartBase(Parameters parameters, double maxZoomedRadius, QWidget* parent);

  // Instance update: the typed part has stored its new config and passes what the base needs.
  void _updateParameters(Parameters parameters, double maxZoomedRadius, bool curvesChanged);
  double _displayValue2YAxisOffsetValue(double value, double plotHeight, double factor) const;
  CoordinateSystemPainterBase::Inputs _painterInputs(double plotHeight) const;
  void _sendValueChangeEvent(int index, double value);

  // Stops everything that could call into the typed part; the typed part calls it first thing
  // in its destructor, before its curves and painter go.
  void _shutDown();

  // The typed part.
  virtual void _buildCoordinatesMap(double xTick, double plotHeight, double factor) = 0;
  virtual void _createPainter(double plotHeight) = 0;
  virtual CoordinateSystemPainterBase* _painterBase() const = 0;
  virtual void _paintCurve(QPainter& canvas, QSizeF size) = 0;
  virtual const QList<Coordinate>* _slidableCoordinateList() const = 0;
  virtual void _replaceSlidableCoordinate(int index, double value) = 0;
  virtual void _report(Report report) = 0;

  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void _initializationAnimationController();
  void _generateYAxis();
  void _generateMinAndMaxValuesForNumberOfLogicRowsOnYAxisSlidingArea(
      std::optional<double> numberOfRows = std::nullopt);
  void _generatePositionPadding(double maxZoomedRadius);
  double _getXAxisTickLineWidth(double plotWidth) const;
  double _getYAxisTickLineHeight(double plotHeight) const;
  double _getYAxisDisplayValue2OffsetValueFactor(double plotHeight) const;
  void _forwardAnimationControllerWhenIsDismissed();
  std::optional<int> _hitTestCoordinate(QPointF position) const;
  double _getYAxisDisplayValueBySlidePrecision(double dy, double bottomBound,
                                               double topBound) const;
  static double _keepBoundsRoundToDouble(double lower, double upper, double x);
  double _valueAtSteps(double steps) const;

  void _invalidateLayout();
  void _layout();
  bool _hasRoomFor(QSizeF area) const;
  QPointF _toArea(QPointF widgetPosition) const;
  void _paintStaticCache();
  void _paintFocusRing(QPainter& canvas) const;
  void _sendFocusEvent();

  // The vertical-drag recogniser.
  void _onDragDown(QPointF position);
  void _onDragStart(QPointF position);
  void _onDragUpdate(QPointF position);
  void _onDragEnd();
  void _onDragCancel();
  void _cancelPointer();

  Parameters _parameters;

  QList<int> _yAxis;
  int _yAxisMaxValue = 0;
  double _percentDerivedArea = 0.0;
  double _numberOfRowsOnDerivedArea = 0.0;
  double _minLogicRowsNumberOnSlidingArea = 0.0;
  double _maxLogicRowsNumberOnSlidingArea = 0.0;
  double _maxZoomedRadius = 0.0;
  QMarginsF _positionPadding;
  AnimationController* _slidableAnimationController = nullptr;
  AnimationController* _auxiliaryAnimationController = nullptr;
  std::optional<int> _draggedIndex;

  // Latest layout.
  bool _layoutDirty = true;
  QSize _layoutAreaSize;  // a hidden widget is resized without a resize event
  bool _hasPlot = false;
  bool _curvesTouchedSinceLayout = false;
  double _plotWidth = 0.0;
  double _plotHeight = 0.0;
  double _slideTopBound = 0.0;
  double _slideBottomBound = 0.0;
  int _layoutCount = 0;
  int _paintCount = 0;

  // Axes, labels and grid, kept until what they show or the size changes.
  struct StaticKey {
    QSize widgetSize;
    QRect area;
    qreal devicePixelRatio = 0;
    Parameters parameters;
    QList<int> yAxis;
    QMarginsF padding;
    bool operator==(const StaticKey& other) const;
  };
  QPixmap _staticCache;
  std::optional<StaticKey> _staticKey;

  // Pointer state of the recogniser.
  bool _pointerDown = false;
  bool _dragStarted = false;
  QPointF _downPosition;

  int _focusedPoint = 0;
  bool _focusRingVisible = false;
  bool _shutdown = false;
};

// The chart for the curve types E (this system: CoordinateType).
template <typename E>
class SlidableLineChart : public SlidableLineChartBase {
 public:
  using Config = SlidableLineChartConfig<E>;

  explicit SlidableLineChart(Config config, QWidget* parent = nullptr)
      : SlidableLineChartBase(parametersOf(config),
                              _getMaxZoomedRadius(config.coordinatesOptionsList), parent),
        _config(std::move(config)) {}
  ~SlidableLineChart() override { _shutDown(); }

  const Config& config() const { return _config; }

  // Instance update: the host hands over the parameters of its latest redraw. Cheap when nothing
  // that the chart shows has changed.
  void setConfig(Config config) {
    const Config old = std::exchange(_config, std::move(config));
    const bool curvesChanged = old.slidableCoordinateType != _config.slidableCoordinateType ||
                               !(old.coordinatesOptionsList == _config.coordinatesOptionsList);
    _updateParameters(parametersOf(_config), _getMaxZoomedRadius(_config.coordinatesOptionsList),
                      curvesChanged);
    if (curvesChanged) _announceValueChanges(old);
  }

  // The curves with pixel positions, as of the latest layout and drag steps.
  const CoordinatesMap<E>& coordinatesMap() const { return _coordinatesMap; }
  // The painter of the latest layout, or null.
  CoordinateSystemPainter<E>* painter() const { return _painter.get(); }

  static double _getMaxZoomedRadius(const QList<CoordinatesOptions<E>>& optionsList) {
    double result = 0.0;
    for (const CoordinatesOptions<E>& options : optionsList) {
      result = std::max(result, options.zoomedRadius());
    }
    return result;
  }

 private:
  static Parameters parametersOf(const Config& c) {
    return Parameters{c.xAxis,
                      c.min,
                      c.max,
                      c.divisions,
                      c.slidePrecision,
                      c.axisOverhang,
                      c.drawGridLineType,
                      c.initializationAnimationDuration};
  }

  void _buildCoordinatesMap(double xTick, double plotHeight, double factor) override {
    CoordinatesMap<E> map;
    const QMarginsF padding = positionPadding();
    for (const CoordinatesOptions<E>& options : _config.coordinatesOptionsList) {
      QList<Coordinate> coordinates;
      coordinates.reserve(options.values().size());
      for (qsizetype i = 0; i < options.values().size(); ++i) {
        const double v = options.values()[i];
        const QPointF offset(
            padding.left() + xTick * (double(i) + 0.5),
            _displayValue2YAxisOffsetValue(v, plotHeight, factor) + padding.bottom());
        coordinates.append(Coordinate(v, offset, options.radius(), options.zoomedFactor()));
      }
      map.insertOrReplace(Coordinates<E>(options.type(), std::move(coordinates)));
    }
    _coordinatesMap = std::move(map);
  }

  void _createPainter(double plotHeight) override {
    _painter = std::make_unique<CoordinateSystemPainter<E>>(
        _config.slidableCoordinateType, &_coordinatesMap, SlidableLineChartTheme<E>::maybeOf(this),
        _painterInputs(plotHeight));
  }

  const Coordinates<E>* _slidableCoordinates() const {
    return _coordinatesMap.find(_config.slidableCoordinateType);
  }

  CoordinateSystemPainterBase* _painterBase() const override { return _painter.get(); }

  void _paintCurve(QPainter& canvas, QSizeF size) override {
    if (_painter) _painter->paintCurve(canvas, size);
  }

  const QList<Coordinate>* _slidableCoordinateList() const override {
    const Coordinates<E>* curve = _slidableCoordinates();
    return curve ? &curve->coordinates() : nullptr;
  }

  void _replaceSlidableCoordinate(int index, double value) override {
    Coordinates<E>* curve = _coordinatesMap.find(_config.slidableCoordinateType);
    if (!curve || index < 0 || index >= curve->coordinates().size()) return;
    curve->replaceCoordinate(index, curve->coordinates()[index].copyWith(value));
  }

  void _report(Report report) override {
    const ChartChangeCallback<E>& callback = report == Report::change        ? _config.onChange
                                             : report == Report::changeStart ? _config.onChangeStart
                                                                             : _config.onChangeEnd;
    if (!callback) return;
    // A copy: the host may hand over a new config (and with it new callbacks) from inside.
    const ChartChangeCallback<E> run = callback;
    run(_coordinatesMap.toOptionsList());
  }

  void _announceValueChanges(const Config& old) {
    const auto find = [this](const Config& c) -> const CoordinatesOptions<E>* {
      const CoordinatesOptions<E>* found = nullptr;
      for (const CoordinatesOptions<E>& o : c.coordinatesOptionsList) {
        if (o.type() == _config.slidableCoordinateType) found = &o;
      }
      return found;
    };
    const CoordinatesOptions<E>* before = find(old);
    const CoordinatesOptions<E>* after = find(_config);
    if (!after) return;
    for (qsizetype i = 0; i < after->values().size(); ++i) {
      const double v = after->values()[i];
      if (before && i < before->values().size() && before->values()[i] == v) continue;
      _sendValueChangeEvent(int(i), v);
    }
  }

  Config _config;
  CoordinatesMap<E> _coordinatesMap;
  std::unique_ptr<CoordinateSystemPainter<E>> _painter;
};

}  // namespace aerolux
