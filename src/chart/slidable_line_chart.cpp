/*
 * Turns the host's axis range into rows, pixels and slide steps, and turns pointer and key input
 * into new point values, for a chart whose curves live in a typed subclass. Changes mark the
 * layout dirty; the next paint or input then runs _layout, which sizes the plot, has the subclass
 * place its points and builds a new painter. Values and pixels meet in a count of slide steps
 * measured downwards from the top row of the axis. A step changes the subclass's curve in place
 * and then reports it to the host, whose next config settles what is shown.
 */
#include "slidable_line_chart.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>

#include "decimal_text.h"
#include "slidable_line_chart_accessible.h"

namespace aerolux {
namespace {

// Compared with the count after it has been made odd, so the longest axis has 10001 values and
// 10000 gaps between them.
constexpr qint64 kMaxYAxisValues = 10001;

}  // namespace

// No layout happens here, because the typed part's virtual methods cannot be reached from the base
// constructor. _layoutDirty starts out true, so the first paint or input does it.
SlidableLineChartBase::SlidableLineChartBase(Parameters parameters, double maxZoomedRadius,
                                             QWidget* parent)
    : QWidget(parent), _parameters(std::move(parameters)) {
  installSlidableLineChartAccessibility();
  setAccessibleName(QStringLiteral("Natural Curve"));
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  _initializationAnimationController();
  _generateYAxis();
  _generatePositionPadding(maxZoomedRadius);
}

// The typed destructor has normally called _shutDown already; the flag turns this second call into
// a no-op.
SlidableLineChartBase::~SlidableLineChartBase() { _shutDown(); }

// The flag is set before anything is torn down, so that ensureLayout, paintEvent and pointCount
// return early instead of calling virtual methods whose typed implementation may already be gone.
void SlidableLineChartBase::_shutDown() {
  if (_shutdown) return;
  _shutdown = true;
  _pointerDown = false;
  _draggedIndex.reset();
  // The reveal's controllers go first, then their frame source (owned by each controller).
  for (AnimationController** controller :
       {&_slidableAnimationController, &_auxiliaryAnimationController}) {
    if (!*controller) continue;
    (*controller)->disconnect(this);
    // Deleting a child removes it from this widget's child list, so the QObject destructor does
    // not delete it a second time.
    delete *controller;
    *controller = nullptr;
  }
}

void SlidableLineChartBase::_initializationAnimationController() {
  const auto duration = _parameters.initializationAnimationDuration;
  _slidableAnimationController = new AnimationController(duration, this);
  _auxiliaryAnimationController = new AnimationController(duration, this);
  // Either controller's frame repaints; Qt merges the two requests of one frame.
  for (AnimationController* controller :
       {_slidableAnimationController, _auxiliaryAnimationController}) {
    connect(controller, &AnimationController::ticked, this, qOverload<>(&QWidget::update));
  }
}

// Builds rows from min upwards until they reach max, then adds one more if the count is even, so
// the top row can lie above max. For min 0, max 100 and divisions 30 the count goes from 4 to 5,
// giving 0, 30, 60, 90, 120. The part above max, the derived area, is then 20/120 = 1/6 of the
// height, or 2/3 of a row. For 0 to 30 by 10, four rows become five and the top is 40.
void SlidableLineChartBase::_generateYAxis() {
  // Widened to 64 bits so that neither max - min nor the top row's value can overflow int before
  // the checks below.
  const qint64 min = _parameters.min;
  const qint64 max = _parameters.max;
  const qint64 divisions = _parameters.divisions;
  _yAxis.clear();
  qint64 count = 0;
  if (divisions > 0 && max > min) {
    count = qint64(std::ceil(double(max - min) / double(divisions)));
    if (min + (count - 1) * divisions < max) ++count;
    // An odd count puts the first and the last value on even rows, which are the labelled ones.
    if (count % 2 == 0) ++count;
  }
  // A row costs a grid line and memory; an axis of more rows than pixels is a mistake, and one
  // whose top value leaves int would wrap.
  if (count < 2 || count > kMaxYAxisValues || min + (count - 1) * divisions > INT_MAX) {
    // No usable range: a single value, which the layout treats as no room for a plot.
    _yAxis.append(int(min));
    _yAxisMaxValue = int(min);
    _percentDerivedArea = 0.0;
    _numberOfRowsOnDerivedArea = 0.0;
    _generateMinAndMaxValuesForNumberOfLogicRowsOnYAxisSlidingArea(0);
    return;
  }
  _yAxis.reserve(count);
  for (qint64 i = 0; i < count; ++i) _yAxis.append(int(min + i * divisions));
  _yAxisMaxValue = _yAxis.last();
  _percentDerivedArea = double(qint64(_yAxisMaxValue) - max) / double(qint64(_yAxisMaxValue) - min);
  _numberOfRowsOnDerivedArea = _percentDerivedArea * double(count - 1);
  _generateMinAndMaxValuesForNumberOfLogicRowsOnYAxisSlidingArea(double(count - 1));
}

// Sets the range of slide steps a point may take, counted down from the top row: the smaller bound
// stands for max, the larger for min. With rows 0 to 120, max 100 and precision 1 they are 20 and
// 120. Without an argument the row count comes from _yAxis, which suits a change of precision
// alone.
void SlidableLineChartBase::_generateMinAndMaxValuesForNumberOfLogicRowsOnYAxisSlidingArea(
    std::optional<double> numberOfRows) {
  const double rows = numberOfRows.value_or(double(_yAxis.size() - 1));
  _minLogicRowsNumberOnSlidingArea =
      _numberOfRowsOnDerivedArea * _parameters.divisions / _parameters.slidePrecision;
  _maxLogicRowsNumberOnSlidingArea = rows * _parameters.divisions / _parameters.slidePrecision;
}

// Left equals right and top equals bottom. Code that adds or removes bottom() where the distance
// from the upper edge is meant relies on this. The larger of the two needs wins: a radius of 6
// zoomed by 3 gives 18, which outweighs an overhang of 6.
void SlidableLineChartBase::_generatePositionPadding(double maxZoomedRadius) {
  _maxZoomedRadius = maxZoomedRadius;
  const double h = std::max(_maxZoomedRadius, _parameters.axisOverhang.x());
  const double v = std::max(_maxZoomedRadius, _parameters.axisOverhang.y());
  _positionPadding = QMarginsF(h, v, h, v);
}

// Needs at least one label; _hasRoomFor checks that before _layout calls this.
double SlidableLineChartBase::_getXAxisTickLineWidth(double plotWidth) const {
  return plotWidth / double(_parameters.xAxis.size());
}

// n values bound n - 1 gaps, so at least two values are needed, which _hasRoomFor also ensures.
double SlidableLineChartBase::_getYAxisTickLineHeight(double plotHeight) const {
  return plotHeight / double(_yAxis.size() - 1);
}

// Pixels per unit of value, measured over the whole axis up to its top row and not just up to max.
double SlidableLineChartBase::_getYAxisDisplayValue2OffsetValueFactor(double plotHeight) const {
  return plotHeight / double(qint64(_yAxisMaxValue) - _parameters.min);
}

// Pixel y grows downwards, so the height is subtracted from the bottom. With rows 0 to 120 on 240
// pixels the factor is 2, and value 100 lies at 240 - 200 = 40. The inset is not included; the
// caller adds it.
double SlidableLineChartBase::_displayValue2YAxisOffsetValue(double value, double plotHeight,
                                                             double factor) const {
  return plotHeight - (value - _parameters.min) * factor;
}

// A controller that has already been started is left alone, so a later layout does not replay the
// reveal.
void SlidableLineChartBase::_forwardAnimationControllerWhenIsDismissed() {
  for (AnimationController* controller :
       {_slidableAnimationController, _auxiliaryAnimationController}) {
    if (controller && controller->isDismissed()) controller->forward();
  }
}

// Where grab areas overlap, the point with the lowest index wins. The position must be relative to
// the chart's area, as the points' offsets are.
std::optional<int> SlidableLineChartBase::_hitTestCoordinate(QPointF position) const {
  const QList<Coordinate>* coordinates = _slidableCoordinateList();
  if (!coordinates) return std::nullopt;
  for (qsizetype i = 0; i < coordinates->size(); ++i) {
    if ((*coordinates)[i].hitTest(position)) return int(i);
  }
  return std::nullopt;
}

// Both y and the step count are measured from the top row, so y is multiplied by steps per pixel
// and topBound is not subtracted first. With bounds 40 and 240 and steps 20 to 120, y = 140 gives
// 140 / 200 * 100 = 70 steps, which is value 50 on an axis topped by 120. The clamp keeps the
// pointer between max and min.
double SlidableLineChartBase::_getYAxisDisplayValueBySlidePrecision(double dy, double bottomBound,
                                                                    double topBound) const {
  const double y = std::clamp(dy - _positionPadding.bottom(), topBound, bottomBound);
  const double span = bottomBound - topBound;
  double steps =
      span > 0 ? y / span * (_maxLogicRowsNumberOnSlidingArea - _minLogicRowsNumberOnSlidingArea)
               : _minLogicRowsNumberOnSlidingArea;
  steps = _keepBoundsRoundToDouble(_minLogicRowsNumberOnSlidingArea,
                                   _maxLogicRowsNumberOnSlidingArea, steps);
  return _valueAtSteps(steps);
}

// The clamp after rounding matters too: with a lower bound of 2.2, 2.3 rounds to 2 and is brought
// back to 2.2. Needs lower <= upper.
double SlidableLineChartBase::_keepBoundsRoundToDouble(double lower, double upper, double x) {
  // Only values strictly inside are made whole, so a fractional bound stays exact.
  if (lower < x && x < upper) x = std::round(x);
  return std::clamp(x, lower, upper);
}

// Step 0 is the top row, so more steps mean a lower value: 70 steps of 1 below 120 give 50.
double SlidableLineChartBase::_valueAtSteps(double steps) const {
  // The product of steps and precision carries binary noise (0.1 * 3); two decimals remove it.
  return roundThroughText(double(_yAxisMaxValue) - steps * _parameters.slidePrecision, 2);
}

void SlidableLineChartBase::_updateParameters(Parameters parameters, double maxZoomedRadius,
                                              bool curvesChanged) {
  // The new parameters are stored before anything is recomputed, because the generators below read
  // _parameters.
  const Parameters old = std::exchange(_parameters, std::move(parameters));
  const Parameters& now = _parameters;
  const bool axisChanged =
      old.min != now.min || old.max != now.max || old.divisions != now.divisions;
  // Not a plain != : NaN must count as a change.
  const bool precisionChanged = !(old.slidePrecision == now.slidePrecision);
  // Compared by coordinate because QPointF's own == is fuzzy and could miss a small change.
  const bool overhangChanged = !(old.axisOverhang.x() == now.axisOverhang.x() &&
                                 old.axisOverhang.y() == now.axisOverhang.y());
  const bool radiusChanged = !(_maxZoomedRadius == maxZoomedRadius);
  if (axisChanged) {
    // This also renews the step bounds, which is why a change of precision is handled just when
    // the axis stays the same.
    _generateYAxis();
  } else if (precisionChanged) {
    _generateMinAndMaxValuesForNumberOfLogicRowsOnYAxisSlidingArea();
  }
  if (radiusChanged || overhangChanged) _generatePositionPadding(maxZoomedRadius);

  // A redraw of the host that changes nothing the chart shows costs nothing here; after a drag
  // or key step the curves are laid out again so that they show what the host holds.
  if (curvesChanged || axisChanged || precisionChanged || overhangChanged || radiusChanged ||
      old.xAxis != now.xAxis || old.drawGridLineType != now.drawGridLineType ||
      _curvesTouchedSinceLayout) {
    _invalidateLayout();
  }
}

// The two callbacks capture this, so a painter built from these inputs must not outlive the chart.
// The rows and the inset are those of the current layout; _layout builds a new painter whenever
// they may have changed.
CoordinateSystemPainterBase::Inputs SlidableLineChartBase::_painterInputs(double plotHeight) const {
  CoordinateSystemPainterBase::Inputs inputs;
  inputs.xAxis = _parameters.xAxis;
  inputs.yAxis = _yAxis;
  inputs.axisOverhang = _parameters.axisOverhang;
  inputs.positionPadding = _positionPadding;
  inputs.drawGridLineType = _parameters.drawGridLineType;
  inputs.getXAxisTickLineWidth = [this](double w) { return _getXAxisTickLineWidth(w); };
  inputs.getYAxisTickLineHeight = [this](double h) { return _getYAxisTickLineHeight(h); };
  inputs.animationController = _slidableAnimationController;
  inputs.auxiliaryAnimationController = _auxiliaryAnimationController;
  inputs.layoutChartActualHeight = plotHeight;
  return inputs;
}

// Just sets a flag and asks for a repaint, so several changes in a row cost one layout.
void SlidableLineChartBase::_invalidateLayout() {
  _layoutDirty = true;
  update();
}

void SlidableLineChartBase::ensureLayout() {
  if ((_layoutDirty || _layoutAreaSize != contentsRect().size()) && !_shutdown) _layout();
}

bool SlidableLineChartBase::_hasRoomFor(QSizeF area) const {
  const double w = area.width() - (_positionPadding.left() + _positionPadding.right());
  const double h = area.height() - (_positionPadding.top() + _positionPadding.bottom());
  // Without a label there is no column width, without two y values no row height.
  return w > 0 && h > 0 && !_parameters.xAxis.isEmpty() && _yAxis.size() >= 2;
}

// Order matters: the tick sizes come from the plot size, the curves from the ticks, and the
// painter is made once the curves are in place. _draggedIndex is kept, so a drag goes on across
// the layouts that follow each config from the host.
void SlidableLineChartBase::_layout() {
  // Cleared even if there turns out to be no room, so that paints do not retry until an input or
  // the size changes.
  _layoutDirty = false;
  _curvesTouchedSinceLayout = false;
  ++_layoutCount;
  _layoutAreaSize = contentsRect().size();
  const QSizeF area = _layoutAreaSize;
  if (!_hasRoomFor(area)) {
    _hasPlot = false;
    _cancelPointer();
    return;
  }
  _hasPlot = true;
  _plotWidth = area.width() - (_positionPadding.left() + _positionPadding.right());
  _plotHeight = area.height() - (_positionPadding.top() + _positionPadding.bottom());
  const double xTick = _getXAxisTickLineWidth(_plotWidth);
  const double factor = _getYAxisDisplayValue2OffsetValueFactor(_plotHeight);
  _buildCoordinatesMap(xTick, _plotHeight, factor);
  _forwardAnimationControllerWhenIsDismissed();
  // Pixels from the plot's top down to max: 1/6 of 240 is 40, the same place
  // _displayValue2YAxisOffsetValue gives for max.
  _slideTopBound = _percentDerivedArea * _plotHeight;
  _slideBottomBound = _plotHeight;
  _createPainter(_plotHeight);
  // The host may have passed a shorter curve, so the focus falls back to its last point.
  if (_focusedPoint >= pointCount()) _focusedPoint = std::max(0, pointCount() - 1);
}

QRectF SlidableLineChartBase::plotRect() const {
  if (!_hasPlot) return QRectF();
  return QRectF(_positionPadding.left(), _positionPadding.top(), _plotWidth, _plotHeight);
}

QPointF SlidableLineChartBase::_toArea(QPointF widgetPosition) const {
  return widgetPosition - QPointF(contentsRect().topLeft());
}

// min, max and divisions count here just through the rows they produce. Going from max 95 to 100
// with min 0 and divisions 10 yields 0 to 100 both times and keeps the cached picture, as does a
// change of slide precision.
bool SlidableLineChartBase::StaticKey::operator==(const StaticKey& o) const {
  return widgetSize == o.widgetSize && area == o.area && devicePixelRatio == o.devicePixelRatio &&
         parameters.xAxis == o.parameters.xAxis &&
         parameters.axisOverhang.x() == o.parameters.axisOverhang.x() &&
         parameters.axisOverhang.y() == o.parameters.axisOverhang.y() &&
         parameters.drawGridLineType == o.parameters.drawGridLineType && yAxis == o.yAxis &&
         padding == o.padding;
}

void SlidableLineChartBase::_paintStaticCache() {
  StaticKey key{size(), contentsRect(), devicePixelRatioF(), _parameters, _yAxis, _positionPadding};
  if (_staticKey && *_staticKey == key && !_staticCache.isNull()) return;
  const qreal ratio = key.devicePixelRatio;
  // Sized in device pixels: a 500 x 300 widget at ratio 1.5 gets a 750 x 450 pixmap. With the
  // ratio set before the painter opens, drawing still uses widget coordinates. The pixmap covers
  // the whole widget because the labels lie in the margins outside the area.
  _staticCache = QPixmap((QSizeF(size()) * ratio).toSize());
  _staticCache.setDevicePixelRatio(ratio);
  _staticCache.fill(Qt::transparent);
  QPainter canvas(&_staticCache);
  canvas.translate(contentsRect().topLeft());
  _painterBase()->paintCoordinateSystem(canvas, contentsRect().size());
  _staticKey = std::move(key);
}

void SlidableLineChartBase::paintEvent(QPaintEvent*) {
  ensureLayout();
  if (_shutdown || !_hasPlot || !_painterBase()) return;
  _paintStaticCache();
  QPainter canvas(this);
  // Drawn before the translation, since the cached picture starts at the widget's corner while
  // curve and ring use area coordinates.
  canvas.drawPixmap(QPoint(0, 0), _staticCache);
  canvas.translate(contentsRect().topLeft());
  canvas.setRenderHint(QPainter::Antialiasing);
  _paintCurve(canvas, contentsRect().size());
  _paintFocusRing(canvas);
  ++_paintCount;
}

void SlidableLineChartBase::_paintFocusRing(QPainter& canvas) const {
  if (!hasFocus() || !_focusRingVisible) return;
  const QList<Coordinate>* coordinates = _slidableCoordinateList();
  if (!coordinates || _focusedPoint < 0 || _focusedPoint >= coordinates->size()) return;
  const Coordinate& c = (*coordinates)[_focusedPoint];
  // The text colour: a selection colour (Highlight) is often a pale tint that hardly stands out
  // from the plot and the point's halo.
  canvas.setPen(QPen(palette().color(QPalette::Text), 2.0));
  canvas.setBrush(Qt::NoBrush);
  // Two pixels outside the grab radius, so the ring does not cover the point: 18 becomes 20.
  const double r = c.zoomedRadius() + 2.0;
  canvas.drawEllipse(c.offset(), r, r);
}

void SlidableLineChartBase::resizeEvent(QResizeEvent* event) {
  _invalidateLayout();
  QWidget::resizeEvent(event);
}

bool SlidableLineChartBase::event(QEvent* event) {
  // The new layout builds a new painter, and with it the typed part looks the theme up again.
  if (event->type() == SlidableLineChartThemeBase::dependencyChangedEventType()) {
    _invalidateLayout();
    return true;
  }
  // Once the mouse grab is lost the release may go elsewhere, which would leave the press open.
  if (event->type() == QEvent::UngrabMouse) _cancelPointer();
  return QWidget::event(event);
}

void SlidableLineChartBase::changeEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::ContentsRectChange:
      _invalidateLayout();
      break;
    case QEvent::EnabledChange:
      if (!isEnabled()) _cancelPointer();
      break;
    case QEvent::ActivationChange:
      if (!isActiveWindow()) _cancelPointer();
      break;
    default:
      break;
  }
  QWidget::changeEvent(event);
}

void SlidableLineChartBase::hideEvent(QHideEvent* event) {
  _cancelPointer();
  QWidget::hideEvent(event);
}

// The recogniser: a press may become a vertical drag once the pointer has moved vertically by
// more than the platform's drag distance; horizontal movement alone never starts one.
void SlidableLineChartBase::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || _pointerDown) {
    QWidget::mousePressEvent(event);
    return;
  }
  ensureLayout();
  if (!_hasPlot || !_slidableCoordinateList()) {
    event->ignore();
    return;
  }
  _pointerDown = true;
  _dragStarted = false;
  // Kept in area coordinates, like each later position, so that the distance moved can be compared
  // directly.
  _downPosition = _toArea(event->position());
  if (_focusRingVisible) {
    _focusRingVisible = false;
    update();
  }
  _onDragDown(_downPosition);
  event->accept();
}

void SlidableLineChartBase::mouseDoubleClickEvent(QMouseEvent* event) {
  // A quick second press is still a press that may start a drag.
  mousePressEvent(event);
}

void SlidableLineChartBase::mouseMoveEvent(QMouseEvent* event) {
  if (!_pointerDown) {
    event->ignore();
    return;
  }
  ensureLayout();  // the host may have handed the last step back
  if (!_hasPlot) return;
  const QPointF position = _toArea(event->position());
  if (!_dragStarted) {
    // The distance itself is not enough: with a drag distance of 10, a move of 10 pixels is still
    // a press and 11 starts the drag.
    if (std::abs(position.y() - _downPosition.y()) > QApplication::startDragDistance()) {
      _dragStarted = true;
      _onDragStart(position);
    }
    // The move that starts the drag changes no value; the next one does.
    return;
  }
  _onDragUpdate(position);
}

void SlidableLineChartBase::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !_pointerDown) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  // Cleared before the callbacks run, so if the host hides or disables the chart from inside one,
  // _cancelPointer finds nothing to cancel.
  _pointerDown = false;
  if (_dragStarted) {
    _dragStarted = false;
    _onDragEnd();
  } else {
    _onDragCancel();  // a press without a drag
  }
}

void SlidableLineChartBase::_onDragDown(QPointF position) {
  _draggedIndex = _hitTestCoordinate(position);
  // Desktop platforms have no long-press feedback to give here.
  if (_draggedIndex) setFocusedPoint(*_draggedIndex);
}

// A press that missed every point gets a second chance where the drag is recognised. The start is
// reported with or without a hit; without one, the updates that follow do nothing.
void SlidableLineChartBase::_onDragStart(QPointF position) {
  if (!_draggedIndex) _draggedIndex = _hitTestCoordinate(position);
  _report(Report::changeStart);
}

// The value follows the pointer's own position, not its distance from the press. Unlike stepPoint,
// this reports each move, even one that leaves the value as it was.
void SlidableLineChartBase::_onDragUpdate(QPointF position) {
  if (!_draggedIndex) return;
  // Without a positive step there is no value to move to (the arithmetic would give NaN).
  const double precision = _parameters.slidePrecision;
  if (!(precision > 0) || !std::isfinite(precision)) return;
  const QList<Coordinate>* coordinates = _slidableCoordinateList();
  // The host may have handed over a shorter curve, or none of this type, since the point was
  // grabbed.
  if (!coordinates || *_draggedIndex >= coordinates->size()) return;
  const double value =
      _getYAxisDisplayValueBySlidePrecision(position.y(), _slideBottomBound, _slideTopBound);
  _replaceSlidableCoordinate(*_draggedIndex, value);
  // Must be set before the report: the host may call setConfig from inside the callback. If it
  // passes back its old list, that list equals the stored one, and this flag alone makes the chart
  // lay out again and return the point to its old place.
  _curvesTouchedSinceLayout = true;
  _report(Report::change);
}

void SlidableLineChartBase::_onDragEnd() {
  // Cleared first, so draggedIndex() is already empty while the host's callback runs.
  _draggedIndex.reset();
  _report(Report::changeEnd);
}

void SlidableLineChartBase::_onDragCancel() { _draggedIndex.reset(); }

// Drops a press or a running drag without any report. Does nothing when no button is held, so it
// can be called freely.
void SlidableLineChartBase::_cancelPointer() {
  if (!_pointerDown) return;
  _pointerDown = false;
  _dragStarted = false;
  _onDragCancel();
}

int SlidableLineChartBase::pointCount() const {
  if (_shutdown) return 0;
  const QList<Coordinate>* coordinates = _slidableCoordinateList();
  return coordinates ? int(coordinates->size()) : 0;
}

double SlidableLineChartBase::pointValue(int index) const {
  if (index < 0 || index >= pointCount()) return 0.0;
  return (*_slidableCoordinateList())[index].value();
}

// Points are stored relative to the area; the translation gives widget coordinates.
QRectF SlidableLineChartBase::pointRect(int index) const {
  if (!_hasPlot || index < 0 || index >= pointCount()) return QRectF();
  return (*_slidableCoordinateList())[index].zoomedRect().translated(contentsRect().topLeft());
}

// Out-of-range indices are clamped, so Left on the first point and Right on the last one stay put.
void SlidableLineChartBase::setFocusedPoint(int index) {
  const int count = pointCount();
  if (count == 0) return;
  index = std::clamp(index, 0, count - 1);
  if (index == _focusedPoint) return;
  _focusedPoint = index;
  update();
  if (hasFocus()) _sendFocusEvent();
}

// Steps are counted down from the top row, so moving up subtracts. With the top at 120, max 100
// and precision 1, value 50 is step 70, and one step up gives 69, or 51. At 100 the step would be
// 19, is clamped to 20 and gives 100 again, so nothing is reported. A value between steps is first
// rounded to one: at precision 5, 52 is step 13.6, taken as 14, and one up gives 55.
void SlidableLineChartBase::stepPoint(int index, int steps) {
  ensureLayout();
  if (!_hasPlot || index < 0 || index >= pointCount()) return;
  const double precision = _parameters.slidePrecision;
  if (!(precision > 0) || !std::isfinite(precision)) return;
  const double current = pointValue(index);
  const double position = (double(_yAxisMaxValue) - current) / precision;
  // A point whose value is NaN or infinite has no step to start from and stays as it is.
  if (!std::isfinite(position)) return;
  const double target =
      _keepBoundsRoundToDouble(_minLogicRowsNumberOnSlidingArea, _maxLogicRowsNumberOnSlidingArea,
                               std::round(position) - steps);
  const double value = _valueAtSteps(target);
  if (value == current) return;
  _replaceSlidableCoordinate(index, value);
  _curvesTouchedSinceLayout = true;
  _report(Report::change);
}

// Takes the same route as a drag. With the top at 120, max 100 and precision 1, 52.4 is step 67.6,
// rounded to 68, which is 52; 130 is step -10, clamped to 20, which is 100.
void SlidableLineChartBase::setPointValue(int index, double value) {
  ensureLayout();
  if (!_hasPlot || index < 0 || index >= pointCount()) return;
  const double precision = _parameters.slidePrecision;
  if (!(precision > 0) || !std::isfinite(precision) || !std::isfinite(value)) return;
  const double target =
      _keepBoundsRoundToDouble(_minLogicRowsNumberOnSlidingArea, _maxLogicRowsNumberOnSlidingArea,
                               (double(_yAxisMaxValue) - value) / precision);
  const double snapped = _valueAtSteps(target);
  if (snapped == pointValue(index)) return;
  _replaceSlidableCoordinate(index, snapped);
  _curvesTouchedSinceLayout = true;
  _report(Report::change);
}

void SlidableLineChartBase::keyPressEvent(QKeyEvent* event) {
  ensureLayout();
  if (!_hasPlot || pointCount() == 0) {
    QWidget::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
      _focusRingVisible = true;
      update();
      // The ring is shown even if the point is already at its limit and the step changes nothing.
      stepPoint(_focusedPoint, event->key() == Qt::Key_Up ? 1 : -1);
      break;
    case Qt::Key_Left:
    case Qt::Key_Right:
      _focusRingVisible = true;
      update();
      setFocusedPoint(_focusedPoint + (event->key() == Qt::Key_Right ? 1 : -1));
      break;
    default:
      QWidget::keyPressEvent(event);
      // Returns before accept(), so the base class decides what becomes of other keys.
      return;
  }
  event->accept();
}

// Tab enters at the first point and Shift+Tab at the last, which matches the walk in
// focusNextPrevChild. For other reasons the point focused before is kept.
void SlidableLineChartBase::focusInEvent(QFocusEvent* event) {
  const int count = pointCount();
  switch (event->reason()) {
    case Qt::TabFocusReason:
      _focusedPoint = 0;
      _focusRingVisible = true;
      break;
    case Qt::BacktabFocusReason:
      _focusedPoint = std::max(0, count - 1);
      _focusRingVisible = true;
      break;
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
      _focusRingVisible = true;
      break;
    default:
      break;
  }
  update();
  // Sent here because setFocusedPoint announces a point just when the index changes while the
  // chart has focus.
  _sendFocusEvent();
  QWidget::focusInEvent(event);
}

void SlidableLineChartBase::focusOutEvent(QFocusEvent* event) {
  // Erases the ring. _focusRingVisible keeps its value, so the ring returns when the window
  // becomes active again.
  update();
  QWidget::focusOutEvent(event);
}

bool SlidableLineChartBase::focusNextPrevChild(bool next) {
  // Tab walks through the points before it leaves the chart.
  if (hasFocus() && _hasPlot) {
    const int target = _focusedPoint + (next ? 1 : -1);
    // With three points, Tab goes from 0 to 1 to 2; the next target, 3, is out of range and the
    // base class moves focus on.
    if (target >= 0 && target < pointCount()) {
      _focusRingVisible = true;
      setFocusedPoint(target);
      update();
      return true;
    }
  }
  return QWidget::focusNextPrevChild(next);
}

void SlidableLineChartBase::_sendFocusEvent() {
  if (!QAccessible::isActive() || pointCount() == 0) return;
  QAccessibleEvent event(this, QAccessible::Focus);
  // The child index is the point's index, the same numbering that pointValue and pointRect use.
  event.setChild(_focusedPoint);
  QAccessible::updateAccessibility(&event);
}

void SlidableLineChartBase::_sendValueChangeEvent(int index, double value) {
  if (!QAccessible::isActive()) return;
  QAccessibleValueChangeEvent event(this, value);
  event.setChild(index);
  QAccessible::updateAccessibility(&event);
}

// 500 x 300 is meant for the area; the margins come on top. With margins of 30, 40, 0 and 40 the
// hint is 530 x 380.
QSize SlidableLineChartBase::sizeHint() const { return QSize(500, 300).grownBy(contentsMargins()); }

}  // namespace aerolux
