#include "live_chart.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetricsF>
#include <QHideEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "telemetry_history.h"
#include "theme.h"

namespace aerolux {

namespace {

constexpr QRgb kGridColor = 0x4D90A4AE;
constexpr QRgb kBorderColor = 0x80455A64;
constexpr QRgb kIndicatorColor = 0xFF90A4AE;
constexpr QRgb kTooltipBackground = 0xE637474F;
constexpr int kAxisFontPx = 11;
constexpr int kTooltipFontPx = 14;
constexpr double kLineWidth = 2.0;
constexpr double kLabelGap = 4.0;

// Opened on the first paint and kept for the life of the process; lines reach the file at once.
std::FILE* paintLog() {
  static std::FILE* const file = []() -> std::FILE* {
    const QByteArray path = qgetenv("AEROLUX_PAINT_LOG");
    if (path.isEmpty()) return nullptr;
    std::FILE* opened = std::fopen(path.constData(), "ab");  // binary: no CR added on Windows
    if (opened) std::setvbuf(opened, nullptr, _IOLBF, BUFSIZ);
    return opened;
  }();
  return file;
}

class LiveChartAccessible : public QAccessibleWidget {
 public:
  explicit LiveChartAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Chart) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Description) {
      return static_cast<LiveChart*>(widget())->accessibleSummary();
    }
    return QAccessibleWidget::text(kind);
  }
};

QAccessibleInterface* liveChartAccessibleFactory(const QString& key, QObject* object) {
  if (object && object->isWidgetType() &&
      key == QLatin1String(LiveChart::staticMetaObject.className())) {
    return new LiveChartAccessible(static_cast<QWidget*>(object));
  }
  return nullptr;
}

QFont fontWithPixelSize(QFont font, int pixels, bool bold = false) {
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

}  // namespace

LiveChart::LiveChart(QWidget* parent) : QWidget(parent) {
  static const bool accessibleInstalled =
      (QAccessible::installFactory(&liveChartAccessibleFactory), true);
  (void)accessibleInstalled;

  setAccessibleName(QStringLiteral("Live Data"));
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // The background image covers the whole widget in the card's colour, so the card underneath
  // need not be painted again for every frame of the lines.
  setAttribute(Qt::WA_OpaquePaintEvent);

  _frameTimer.setInterval(kAnimationFrameMs);
  _frameTimer.setTimerType(Qt::PreciseTimer);
  connect(&_frameTimer, &QTimer::timeout, this, &LiveChart::_animationFrame);
}

LiveChart::~LiveChart() { _frameTimer.stop(); }

void LiveChart::_startAnimation() {
  // The first frame of an animation shows what is already on screen (it starts from the shown
  // points), so the first paint is one frame later.
  _progress = 0.0;
  _animationClock.start();
  _frameTimer.start();
}

void LiveChart::_animationFrame() {
  _progress = std::min(1.0, double(_animationClock.nsecsElapsed()) / (kAnimationMs * 1e6));
  if (_progress >= 1.0) _frameTimer.stop();
  emit frameStarting();
  _updateLines();
}

void LiveChart::setData(const TelemetryHistory& history, const QStringList& seriesNames) {
  const bool sameHistory = _hasData && &history == _history;
  const bool historyChanged = !sameHistory || history.revision() != _revision;
  if (!historyChanged && seriesNames == _names) return;

  if (seriesNames != _names) {
    _names = seriesNames;
    if (_hover) update();  // only the tooltip shows the names
  }
  if (!historyChanged) return;

  // Before the history is full, a sample that completes no group of three changes no point. The
  // history only grew if its size went up by exactly the number of samples appended.
  const int pointCount = history.size() / live::kSamplesPerPoint;
  const bool onlyGrew = sameHistory && history.size() < TelemetryHistory::kCapacity &&
                        history.revision() - _revision == uint64_t(history.size() - _historySize);
  const bool pointsChanged = !_hasData || pointCount != _pointCount;
  _hasData = true;
  _history = &history;
  _revision = history.revision();
  _historySize = history.size();
  _pointCount = pointCount;
  if (onlyGrew && !pointsChanged) return;

  // The series are derived when they are next needed (normally the next paint), so a refresh costs
  // the same however long the history is. The animation starts from what the screen shows now.
  if (!_pending) {
    _pendingFrom = _frameTimer.isActive() ? _progress : 1.0;
    _pending = true;
  }
  _frameTimer.stop();
  const bool catchUp = std::exchange(_hiddenSinceData, !isVisible());
  if (isVisible() && !catchUp) {
    // Points that appear or go away change the x range and show at once; otherwise the
    // animation's first frame paints.
    _startAnimation();
    if (pointsChanged) {
      _paintRequested = true;
      update();
    }
  } else {
    _progress = 1.0;
    update();
  }
}

void LiveChart::_resolve() {
  if (!_pending) return;
  _pending = false;
  ++_derivations;
  _deriver.derive(*_history, _derived);
  const live::SeriesSet* shown = &_target;
  if (_pendingFrom < 1.0) {
    live::interpolate(_from, _target, _pendingFrom, _interpolated);
    shown = &_interpolated;
  }
  live::animationStart(*shown, _derived, _from);
  std::swap(_target, _derived);
  for (int s = 0; s < live::kSeriesCount; ++s) {
    const live::Series& to = _target.series[size_t(s)];
    _targetRanges[size_t(s)] = live::shownRange(to, to);
    _movingRanges[size_t(s)] = live::shownRange(_from.series[size_t(s)], to);
  }
  if (_from == _target) {
    // Nothing moves (new points appear in place). When this runs for a paint before the frame
    // (the pointer's tooltip), the frame that was due does not come: what waits for it goes now.
    const bool frameWasDue = _frameTimer.isActive();
    _frameTimer.stop();
    _progress = 1.0;
    if (frameWasDue) emit frameStarting();
  }
}

const live::SeriesSet& LiveChart::series() {
  _resolve();
  return _target;
}

int LiveChart::derivationCount() {
  _resolve();
  return _derivations;
}

bool LiveChart::isAnimating() {
  _resolve();
  return _frameTimer.isActive() && _progress < 1.0;
}

QString LiveChart::accessibleSummary() {
  _resolve();
  return live::accessibleSummary(_target, _names);
}

QSize LiveChart::sizeHint() const { return {400, 330}; }

QSize LiveChart::minimumSizeHint() const {
  return {kLeftAxisWidth + kRightAxisWidth + 60, kTopMargin + kBottomAxisHeight + 60};
}

void LiveChart::_updateLines() {
  // A tooltip may reach beyond the plot.
  if (_hover) {
    update();
    return;
  }
  // Only the rows of the lines shown now and of the ones this frame can show change.
  _resolve();
  const bool animating = _frameTimer.isActive() && _progress < 1.0;
  const live::PlotMapping mapping = _mapping();
  QRegion changed = _shownLines;
  for (const auto& range : animating ? _movingRanges : _targetRanges) {
    if (range) changed += _band(mapping, *range);
  }
  update(changed & _frameRect());
}

QRect LiveChart::_band(const live::PlotMapping& mapping, std::pair<double, double> range) const {
  // A stroke reaches at most half its width times sqrt(2) above and below its points (the corner
  // of a square cap); one more pixel covers rounding.
  constexpr double kReach = kLineWidth / 2 * 1.5 + 1;
  const double top = mapping.map(0, range.second).y() - kReach;
  const double bottom = mapping.map(0, range.first).y() + kReach;
  const QRect frame = _frameRect();
  return QRect(QPoint(frame.left(), int(std::floor(top))),
               QPoint(frame.right(), int(std::ceil(bottom))))
      .intersected(frame);
}

QRectF LiveChart::_plotRect() const {
  const double plotWidth = std::max(1, width() - kLeftAxisWidth - kRightAxisWidth);
  const double plotHeight = std::max(1, height() - kTopMargin - kBottomAxisHeight);
  return {double(kLeftAxisWidth), double(kTopMargin), plotWidth, plotHeight};
}

live::PlotMapping LiveChart::_mapping() const {
  return {_plotRect(), live::xRange(_target.pointCount())};
}

const live::SeriesSet& LiveChart::_shown() {
  if (!(_frameTimer.isActive() && _progress < 1.0)) return _target;
  live::interpolate(_from, _target, _progress, _interpolated);
  return _interpolated;
}

void LiveChart::paintEvent(QPaintEvent* event) {
  _paintRequested = false;
  if (width() <= 0 || height() <= 0) return;
  _resolve();
  QPainter painter(this);
  _ensureBackground();
  const live::PlotMapping mapping = _mapping();
  const live::SeriesSet& shown = _shown();
  // The lines are drawn into a copy of the background under the plot, which then goes to the
  // screen; an animation frame repaints nothing else.
  const QRect frameRect = _frameRect();
  if (!frameRect.contains(event->rect())) painter.drawImage(0, 0, _background);
  _drawSeries(mapping, shown, frameRect);
  if (_frame.devicePixelRatio() == 1.0) {
    // Each rectangle to repaint as a plain copy; an animation frame repaints a few bands.
    for (const QRect& rect : event->region()) {
      const QRect part = rect & frameRect;
      if (!part.isEmpty()) {
        painter.drawImage(part.topLeft(), _frame, part.translated(-frameRect.topLeft()));
      }
    }
  } else {
    painter.drawImage(frameRect.topLeft(), _frame);
  }
  if (_hover) _drawTouch(painter, mapping, shown);
  painter.end();
  _logPaint();
}

QRect LiveChart::_frameRect() const {
  // Room for half the line width at the edges; values beyond 0..6 are cut off.
  return _plotRect()
      .adjusted(-kLineWidth / 2, -kLineWidth / 2, kLineWidth / 2, kLineWidth / 2)
      .toAlignedRect()
      .intersected(rect());
}

void LiveChart::_ensureBackground() {
  const qreal ratio = devicePixelRatioF();
  const live::XRange x = live::xRange(_target.pointCount());
  const QRectF plot = _plotRect();
  const auto bottom = live::bottomAxisLabels(
      x.min, x.max, live::xLabelInterval(x.max - x.min, plot.width()), _target);
  BackgroundKey key{size(), ratio, x, {}};
  for (const auto& label : bottom) key.timeLabels << label.text;
  if (_backgroundKey == key) return;
  const QSize pixels = (QSizeF(size()) * ratio).toSize();
  // Opaque pixels: drawn to the screen as a plain copy.
  if (_background.size() != pixels) _background = QImage(pixels, QImage::Format_RGB32);
  _background.setDevicePixelRatio(ratio);
  _background.fill(theme::color(theme::kSurface));
  QPainter painter(&_background);
  _drawBackground(painter, {plot, key.x}, bottom);
  _backgroundKey = key;
  ++_backgroundGeneration;
}

void LiveChart::_drawBackground(QPainter& painter, const live::PlotMapping& mapping,
                                const std::vector<live::AxisLabel>& bottom) {
  const QRectF plot = mapping.plot;
  const double yInterval = live::yLabelInterval(plot.height());
  const auto left = live::leftAxisLabels(yInterval);
  const auto right = live::rightAxisLabels(yInterval);

  QPen gridPen(QColor::fromRgba(kGridColor), 0);
  painter.setPen(gridPen);
  for (const auto& label : left) {
    const double y = std::round(mapping.map(0, label.value).y()) + 0.5;
    painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
  }
  for (const auto& label : bottom) {
    const double x = std::round(mapping.map(label.value, 0).x()) + 0.5;
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
  }
  painter.setPen(QPen(QColor::fromRgba(kBorderColor), 0));
  painter.drawRect(plot.adjusted(0.5, 0.5, -0.5, -0.5));

  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(fontWithPixelSize(font(), kAxisFontPx));
  const double lineHeight = QFontMetricsF(painter.font()).height();
  for (const auto& label : left) {
    const double y = mapping.map(0, label.value).y();
    painter.setPen(label.color);
    painter.drawText(QRectF(0, y - lineHeight / 2, plot.left() - kLabelGap, lineHeight),
                     Qt::AlignRight | Qt::AlignVCenter, label.text);
  }
  for (const auto& label : right) {
    const double y = mapping.map(0, label.value).y();
    painter.setPen(label.color);
    painter.drawText(QRectF(plot.right() + kLabelGap, y - lineHeight / 2,
                            width() - plot.right() - kLabelGap, lineHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, label.text);
  }
  constexpr double kBottomLabelWidth = 60;
  for (const auto& label : bottom) {
    const double x = mapping.map(label.value, 0).x();
    painter.setPen(label.color);
    painter.drawText(
        QRectF(x - kBottomLabelWidth / 2, plot.bottom() + kLabelGap, kBottomLabelWidth, lineHeight),
        Qt::AlignHCenter | Qt::AlignTop, label.text);
  }
}

void LiveChart::_drawSeries(const live::PlotMapping& mapping, const live::SeriesSet& shown,
                            const QRect& frameRect) {
  const qreal ratio = devicePixelRatioF();
  const QRect devicePixels(
      QPoint(int(std::lround(frameRect.x() * ratio)), int(std::lround(frameRect.y() * ratio))),
      (QSizeF(frameRect.size()) * ratio).toSize());
  const QRect source = devicePixels.intersected(_background.rect());
  const auto restoreRows = [&](int first, int last) {
    for (int y = first; y <= last; ++y) {
      std::memcpy(_frame.scanLine(y),
                  _background.constScanLine(source.y() + y) + qsizetype(source.x()) * 4,
                  size_t(source.width()) * 4);
    }
  };
  if (_frame.size() == devicePixels.size() && source.size() == devicePixels.size() &&
      _frameSource == source && _frameGeneration == _backgroundGeneration) {
    // Only the rows with lines differ from the background.
    for (const auto& [first, last] : _frameLineRows) restoreRows(first, last);
  } else {
    if (_frame.size() != devicePixels.size()) {
      _frame = QImage(devicePixels.size(), QImage::Format_RGB32);
    }
    if (source.size() != devicePixels.size()) _frame.fill(theme::color(theme::kSurface));
    restoreRows(0, source.height() - 1);
    _frameSource = source;
    _frameGeneration = _backgroundGeneration;
  }
  _frame.setDevicePixelRatio(ratio);
  _frameLineRows.clear();
  _shownLines = QRegion();
  for (int s = 0; s < live::kSeriesCount; ++s) {
    const live::Series& ys = shown.series[size_t(s)];
    live::buildPolylines(ys, mapping, ratio, _mappedScratch, _polylines);
    live::drawPolylines(_frame, ratio, devicePixels.topLeft(), _polylines,
                        live::kSeriesStyles[size_t(s)].color, kLineWidth, _frame.rect());
    const auto& range = (&shown == &_target ? _targetRanges : _movingRanges)[size_t(s)];
    if (!range) continue;
    const QRect band = _band(mapping, *range);
    if (band.isEmpty()) continue;
    _shownLines += band;
    const int first = std::max(0, int(std::floor(band.top() * ratio)) - devicePixels.y() - 1);
    const int last = std::min(_frame.height() - 1,
                              int(std::ceil((band.bottom() + 1) * ratio)) - devicePixels.y());
    if (first <= last) _frameLineRows.emplace_back(first, last);
  }
}

void LiveChart::_drawTouch(QPainter& painter, const live::PlotMapping& mapping,
                           const live::SeriesSet& shown) {
  const int count = shown.pointCount();
  if (count == 0) return;
  const QRectF plot = mapping.plot;
  if (_hover->x() < plot.left() - kLineWidth || _hover->x() > plot.right() + kLineWidth) return;
  const int index = std::clamp(int(std::lround(mapping.xValueAt(_hover->x()))), 0, count - 1);
  const auto lines = live::tooltipLines(_target, index, _names);
  if (lines.empty()) return;

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double x = mapping.map(index, 0).x();
  painter.setPen(QPen(QColor(kIndicatorColor), 1.5));
  painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));

  double topmost = plot.bottom();
  for (int s = 0; s < live::kSeriesCount; ++s) {
    const auto& y = shown.series[size_t(s)][size_t(index)];
    if (!y) continue;
    QPointF spot = mapping.map(index, *y);
    spot.setY(std::clamp(spot.y(), plot.top(), plot.bottom()));
    topmost = std::min(topmost, spot.y());
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(QColor(live::kSeriesStyles[size_t(s)].color));
    painter.drawEllipse(spot, 4, 4);
  }

  const QFont font = fontWithPixelSize(this->font(), kTooltipFontPx, true);
  const QFontMetricsF metrics(font);
  double textWidth = 0;
  for (const auto& line : lines)
    textWidth = std::max(textWidth, metrics.horizontalAdvance(line.text));
  constexpr double kPadX = 12;
  constexpr double kPadY = 8;
  constexpr double kOffset = 10;
  const QSizeF box(textWidth + 2 * kPadX, metrics.height() * double(lines.size()) + 2 * kPadY);
  double top = topmost - kOffset - box.height();
  double left = std::clamp(x - box.width() / 2, 0.0, std::max(0.0, width() - box.width()));
  if (top < 0) {
    // No room above the highest spot: beside the indicator, at the pointer's height, so that the
    // box covers none of the spots.
    left = x + kOffset + box.width() <= width() ? x + kOffset : x - kOffset - box.width();
    top = std::clamp(_hover->y() - box.height() / 2, 0.0, std::max(0.0, height() - box.height()));
  }
  const QRectF rect(QPointF(std::max(0.0, left), std::max(0.0, top)), box);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(kTooltipBackground));
  painter.drawRoundedRect(rect, 4, 4);

  painter.setFont(font);
  double lineTop = rect.top() + kPadY;
  for (const auto& line : lines) {
    painter.setPen(line.color);
    painter.drawText(QRectF(rect.left(), lineTop, rect.width(), metrics.height()),
                     Qt::AlignHCenter | Qt::AlignVCenter, line.text);
    lineTop += metrics.height();
  }
  painter.restore();
}

void LiveChart::_logPaint() {
  if (!_hasData || (_hasLoggedRevision && _loggedRevision == _revision)) return;
  std::FILE* log = paintLog();
  if (!log) return;
  _hasLoggedRevision = true;
  _loggedRevision = _revision;
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  std::fprintf(log, "%lld %llu\n", (long long)micros, (unsigned long long)_revision);
}

void LiveChart::_setHover(std::optional<QPoint> position) {
  if (position == _hover) return;
  _hover = position;
  update();
}

void LiveChart::mouseMoveEvent(QMouseEvent* event) {
  _setHover(event->position().toPoint());
  QWidget::mouseMoveEvent(event);
}

void LiveChart::mousePressEvent(QMouseEvent* event) {
  _setHover(event->position().toPoint());
  QWidget::mousePressEvent(event);
}

void LiveChart::leaveEvent(QEvent* event) {
  _setHover(std::nullopt);
  QWidget::leaveEvent(event);
}

void LiveChart::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Minimized, the chart is still visible and goes on as it is.
  if (isVisible()) return;
  _hiddenSinceData = true;
  if (!_frameTimer.isActive()) return;
  // Frames nobody sees: the chart jumps to where the animation was heading. What waits for the
  // next frame goes now.
  _frameTimer.stop();
  _progress = 1.0;
  emit frameStarting();
}

void LiveChart::changeEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
      _backgroundKey.reset();
      update();
      break;
    default:
      break;
  }
  QWidget::changeEvent(event);
}

}  // namespace aerolux
