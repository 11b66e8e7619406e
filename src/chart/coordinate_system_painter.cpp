/*
 * Paints the chart in two steps, first axes, labels and grid, then the curve over them. Both rest
 * on the plot measures that _setPaintValues derives from the canvas size, so it has to run before
 * the drawing methods. linePath turns the points into a path, of which _drawLineAndFillArea
 * strokes and fills the revealed length; _drawCoordinates then adds discs and value texts, using
 * revealFrame to pick the sizes. Without a controller both draw the finished curve.
 */
#include "coordinate_system_painter.h"

#include "decimal_text.h"

#include <QLinearGradient>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "path_geometry.h"

namespace aerolux {
namespace {

QPen strokePen(QColor colour, double width) {
  QPen pen(colour, width);
  // Butt caps: a square cap would push every line half its width past its end points.
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

double length(QPointF v) { return std::hypot(v.x(), v.y()); }

// a and b may be any two opposite corners; they are ordered first because std::clamp requires that
// its lower bound does not exceed the upper one.
QPointF clampToBox(QPointF p, QPointF a, QPointF b) {
  return QPointF(std::clamp(p.x(), std::min(a.x(), b.x()), std::max(a.x(), b.x())),
                 std::clamp(p.y(), std::min(a.y(), b.y()), std::max(a.y(), b.y())));
}

QRectF squareAround(QPointF centre, double side) {
  return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
}

}  // namespace

// metrics is built from font, so font has to stay declared ahead of it: members are initialised in
// declaration order.
CoordinateSystemPainterBase::TextStyle::TextStyle(int pixelSize, QColor c)
    : font([pixelSize] {
        QFont f;
        f.setPixelSize(pixelSize);
        return f;
      }()),
      colour(c),
      metrics(font) {}

QSizeF CoordinateSystemPainterBase::TextStyle::size(const QString& text) const {
  return QSizeF(metrics.horizontalAdvance(text), metrics.height());
}

void CoordinateSystemPainterBase::TextStyle::paint(QPainter& canvas, QPointF topLeft,
                                                   const QString& text) const {
  canvas.setFont(font);
  canvas.setPen(colour);
  // drawText puts the baseline, not the top edge, at the given point, hence the added ascent.
  canvas.drawText(QPointF(topLeft.x(), topLeft.y() + metrics.ascent()), text);
}

CoordinateSystemPainterBase::CoordinateSystemPainterBase(Inputs inputs)
    : _inputs(std::move(inputs)),
      _axisLabelStyle(12, Qt::black),
      _valueTextStyle(14, kBlueGrey),
      _axisLinePaint(strokePen(Qt::black, 1.0)),
      _gridLinePaint(strokePen(kBlueGrey, 0.5)),
      _linePaint(strokePen(kDefaultPointColor, 2.0)) {}

// Scales the alpha that the colour already has: 0.5 with a factor of 0.2 becomes 0.1.
QColor CoordinateSystemPainterBase::withOpacityFactor(QColor colour, double factor) {
  colour.setAlphaF(float(colour.alphaF() * factor));
  return colour;
}

// Subtracts left and top twice, which holds only while the padding is symmetric. With a height of
// 220 and a padding of 10 the plot is 200 high and its baseline lies at 200 + 10 = 210.
void CoordinateSystemPainterBase::_setPaintValues(QSizeF size) {
  const QMarginsF& pad = _inputs.positionPadding;
  _chartHeight = size.height();
  _chartActualWidth = size.width() - pad.left() - pad.left();
  _chartActualHeight = size.height() - pad.top() - pad.top();
}

void CoordinateSystemPainterBase::paintCoordinateSystem(QPainter& canvas, QSizeF size) {
  _setPaintValues(size);
  canvas.setRenderHint(QPainter::Antialiasing);
  _drawAxisLines(canvas);
  if (_inputs.getXAxisTickLineWidth) {
    _drawXAxis(canvas, _inputs.getXAxisTickLineWidth(_chartActualWidth));
  }
  _drawYAxis(canvas);
}

void CoordinateSystemPainterBase::_drawAxisLines(QPainter& canvas) {
  const QMarginsF& pad = _inputs.positionPadding;
  const double dx = _inputs.axisOverhang.x();
  const double dy = _inputs.axisOverhang.y();
  const double w = _chartActualWidth;
  const double h = _chartActualHeight;
  QPainterPath axes;
  // With a positive overhang this line starts left of the plot and the vertical one ends below the
  // baseline, so the two cross at the corner.
  axes.moveTo(pad.left() - dx, h + pad.bottom());
  axes.lineTo(pad.left() + w, h + pad.bottom());
  axes.moveTo(pad.right(), pad.top());
  axes.lineTo(pad.right(), pad.top() + h + dy);
  canvas.strokePath(axes, _axisLinePaint);
}

void CoordinateSystemPainterBase::_drawXAxis(QPainter& canvas, double xTick) {
  const QMarginsF& pad = _inputs.positionPadding;
  // onlyYAxis selects the lines parallel to the y axis, the vertical ones; _drawYAxis pairs
  // onlyXAxis with the horizontal ones.
  const bool grid = _inputs.drawGridLineType == DrawGridLineType::all ||
                    _inputs.drawGridLineType == DrawGridLineType::onlyYAxis;
  canvas.save();
  // The origin moves to the canvas bottom, in the middle of the first column. With no padding and
  // columns 100 wide, the labels are centred at 50, 150, 250 and so on.
  canvas.translate(pad.left() + xTick / 2, _chartHeight);
  for (const QString& label : _inputs.xAxis) {
    _drawAxisLabel(canvas, label, QPointF(0, 0), true);
    if (grid) {
      canvas.setPen(_gridLinePaint);
      canvas.drawLine(QPointF(0, -pad.bottom()), QPointF(0, -_chartHeight + pad.top()));
    }
    canvas.translate(xTick, 0);
  }
  canvas.restore();
}

void CoordinateSystemPainterBase::_drawYAxis(QPainter& canvas) {
  const QList<int>& yAxis = _inputs.yAxis;
  if (yAxis.isEmpty()) return;
  const QMarginsF& pad = _inputs.positionPadding;
  const bool grid = _inputs.drawGridLineType == DrawGridLineType::all ||
                    _inputs.drawGridLineType == DrawGridLineType::onlyXAxis;
  const double yTick =
      _inputs.getYAxisTickLineHeight ? _inputs.getYAxisTickLineHeight(_chartActualHeight) : 0.0;
  canvas.save();
  canvas.translate(pad.left(), _chartActualHeight + pad.bottom());
  // The lowest value gets a label but no grid line, since the axis line already runs there.
  _drawAxisLabel(canvas, QString::number(yAxis[0]));
  canvas.translate(0, -yTick);
  for (qsizetype i = 1; i < yAxis.size(); ++i) {
    if (grid) {
      canvas.setPen(_gridLinePaint);
      canvas.drawLine(QPointF(0, 0), QPointF(_chartActualWidth, 0));
    }
    // Grid lines mark each further row, labels only every second one: an axis of 0, 10, 20, 30, 40
    // shows 0, 20 and 40.
    if (i % 2 == 0) _drawAxisLabel(canvas, QString::number(yAxis[i]));
    canvas.translate(0, -yTick);
  }
  canvas.restore();
}

void CoordinateSystemPainterBase::_drawAxisLabel(QPainter& canvas, const QString& text,
                                                 QPointF alignment, bool drawXAxis) {
  const QSizeF size = _axisLabelStyle.size(text);
  const double w = size.width();
  const double h = size.height();
  const double shiftX = drawXAxis ? 0.0 : w + _inputs.positionPadding.right();
  const double shiftY = drawXAxis ? h / 2 : 0.0;
  // An x label is centred on the origin with its top edge there. For a y label the alignment of -1
  // cancels the first -w / 2, so shiftX alone leaves its right edge one padding left of the
  // origin.
  _axisLabelStyle.paint(canvas,
                        QPointF(-w / 2 + (-w / 2) * alignment.x() - shiftX, -h / 2 + shiftY), text);
}

QPainterPath CoordinateSystemPainterBase::linePath(const QList<QPointF>& points, double smooth) {
  QPainterPath path;
  const qsizetype n = points.size();
  if (n == 0) return path;
  path.moveTo(points[0]);
  // Written as a negation so that a NaN smooth also ends up with straight segments.
  if (!(n > 2 && smooth > 0)) {
    for (qsizetype i = 1; i < n; ++i) path.lineTo(points[i]);
    return path;
  }
  QPointF prev = points[0];
  QPointF cp = points[0];
  for (qsizetype i = 1; i <= n - 2; ++i) {
    const QPointF c = points[i];
    const QPointF next = points[i + 1];
    const double d1 = length(c - prev);
    const double d2 = length(next - c);
    QPointF in = c;
    QPointF out = c;
    // Two points in one place have no direction to follow; the curve gets a corner there instead
    // of dividing by zero.
    if (d1 > 0 && d2 > 0) {
      const double t = d2 / (d1 + d2);
      // The handles follow the direction from prev to next, scaled by the share of the longer or
      // shorter neighbour. For (0,0), (10,10), (20,0) and smooth 0.5, t is 0.5, so out is (15,10)
      // and in is (5,10): the peak gets a level tangent and the curve does not rise above it.
      out = clampToBox(c + (next - prev) * smooth * t, c, next);
      in = clampToBox(c - (out - c) * d1 / d2, prev, c);
      // Clamping in may have bent the handles, so out is derived again to lie on one line with in
      // and c. Clamping only shortens a handle along each axis, so out stays within its own box.
      out = c + (c - in) * d2 / d1;
    }
    path.cubicTo(cp, in, c);
    cp = out;
    prev = c;
  }
  path.cubicTo(cp, points[n - 1], points[n - 1]);
  return path;
}

void CoordinateSystemPainterBase::_drawLineAndFillArea(QPainter& canvas,
                                                       const AnimationController* controller,
                                                       const QList<Coordinate>& curve,
                                                       const QColor& fillColor,
                                                       const QColor& lineColor) {
  if (curve.isEmpty()) return;
  QList<QPointF> points;
  points.reserve(curve.size());
  for (const Coordinate& c : curve) points.append(c.offset());
  const double baseline = _chartActualHeight + _inputs.positionPadding.bottom();
  const double progress = controller ? controller->value() : 1.0;

  const QPainterPath path = linePath(points, _inputs.smooth);
  for (const path_geometry::PathContour& contour : path_geometry::contoursOf(path)) {
    const double reach = contour.length() * progress;
    const QPainterPath part = contour.prefix(reach);
    // Nothing of the line is revealed yet; an empty piece would otherwise start the fill path at
    // the canvas origin.
    if (part.isEmpty()) continue;
    const double endX = contour.pointAt(reach).x();

    _linePaint.setColor(lineColor);
    canvas.strokePath(part, _linePaint);

    QPainterPath area = part;
    area.setFillRule(Qt::WindingFill);
    // From the revealed end the outline drops to the baseline and runs back to below the first
    // point, so the fill grows along with the line.
    area.lineTo(endX, baseline);
    area.lineTo(points.first().x(), baseline);
    area.closeSubpath();

    const double centreX = (points.first().x() + points.last().x()) / 2;
    const double top = _chartActualHeight - _inputs.layoutChartActualHeight;
    // Spans the layout height, not the curve's extent, so the shade at a given height stays the
    // same while points move. Below the start the first colour continues down to the baseline.
    QLinearGradient gradient(QPointF(centreX, _chartActualHeight), QPointF(centreX, top));
    gradient.setColorAt(0.0, withOpacityFactor(fillColor, 0.2));
    gradient.setColorAt(1.0, fillColor);
    canvas.fillPath(area, gradient);
  }
}

// Gives each point an equal share of the progress. With 4 points and 0.6, a share is 0.25:
// fullCount is 2, and point 2 grows to (0.6 - 0.5) / 0.25 = 0.4 of its size.
CoordinateSystemPainterBase::RevealFrame CoordinateSystemPainterBase::revealFrame(double progress,
                                                                                  int count) {
  RevealFrame frame;
  if (count <= 0) return frame;
  const double share = 1.0 / count;
  frame.fullCount = int(std::floor(progress / share));
  if (progress >= 1.0) {
    frame.growingIndex = count - 1;
    frame.growingFraction = 1.0;
    return frame;
  }
  // Intervals are accumulated the way a sequence of equal steps adds them up, so a progress
  // that lands on a rounded boundary picks the same step as the full-size test above.
  double start = 0.0;
  for (int i = 0; i < count; ++i) {
    const double end = start + share;
    // The last interval takes whatever rounding leaves over, so a progress below 1 always finds an
    // index.
    if (progress < end || i == count - 1) {
      frame.growingIndex = i;
      frame.growingFraction = std::clamp((progress - start) / share, 0.0, 1.0);
      return frame;
    }
    start = end;
  }
  return frame;
}

void CoordinateSystemPainterBase::_drawCoordinates(QPainter& canvas,
                                                   const AnimationController* controller,
                                                   const QColor& pointColor,
                                                   const QList<Coordinate>& coordinates,
                                                   const std::optional<QColor>& finalTapAreaColor) {
  const int n = int(coordinates.size());
  if (n == 0) return;
  canvas.setPen(Qt::NoPen);
  RevealFrame frame;
  if (controller) {
    frame = revealFrame(controller->value(), n);
    const Coordinate& growing = coordinates[frame.growingIndex];
    const QRectF pointRect =
        squareAround(growing.offset(), 2 * growing.radius() * frame.growingFraction);
    if (!pointRect.isEmpty()) {
      canvas.setBrush(pointColor);
      canvas.drawEllipse(pointRect);
    }
    if (finalTapAreaColor) {
      const QRectF tapRect =
          squareAround(growing.offset(), 2 * growing.zoomedRadius() * frame.growingFraction);
      if (!tapRect.isEmpty()) {
        canvas.setBrush(*finalTapAreaColor);
        canvas.drawEllipse(tapRect);
      }
    }
  }
  for (int i = 0; i < n; ++i) {
    const Coordinate& c = coordinates[i];
    // The last point is left to the growing branch above even at full progress, when fullCount can
    // reach n; drawing it here too would lay its translucent tap disc down twice.
    if (!controller || (i != n - 1 && i < frame.fullCount)) {
      // _drawDisplayValueText sets a text pen on the canvas, so the pen is cleared for each point;
      // otherwise the next discs would get an outline.
      canvas.setPen(Qt::NoPen);
      canvas.setBrush(pointColor);
      canvas.drawEllipse(c.offset(), c.radius(), c.radius());
      if (finalTapAreaColor) {
        canvas.setBrush(*finalTapAreaColor);
        canvas.drawEllipse(c.offset(), c.zoomedRadius(), c.zoomedRadius());
      }
    }
    // Not tied to the progress: the values of all points show from the first frame of the reveal.
    if (finalTapAreaColor) _drawDisplayValueText(canvas, c.value(), c.offset().x());
  }
}

void CoordinateSystemPainterBase::_drawDisplayValueText(QPainter& canvas, double value, double x) {
  const QString text = shortestDecimal(value);
  const QSizeF size = _valueTextStyle.size(text);
  // The negative y puts the text above the canvas, its lower edge 10 pixels over the top.
  _valueTextStyle.paint(canvas, QPointF(x - size.width() / 2, -size.height() - 10), text);
}

}  // namespace aerolux
