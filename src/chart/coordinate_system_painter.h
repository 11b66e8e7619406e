#pragma once

// Draws the whole chart onto a QPainter: axis lines, x labels, y labels with horizontal grid
// lines, the draggable curve as a line with a gradient area under it, its points with their grab
// discs, and each point's value as a text above the chart area.
//
// Canvas coordinates: origin at the top-left corner of the chart's area, y downwards. Labels and
// value texts lie outside that area (left, below, above); the caller must leave room there and
// must not clip the painter to the area.

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QMarginsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QSizeF>
#include <QStringList>
#include <functional>
#include <optional>

#include "animation_controller.h"
#include "model/coordinate.h"
#include "model/coordinates_map.h"
#include "model/draw_grid_line_type.h"
#include "theme/slidable_line_chart_theme_data.h"

namespace aerolux {

// The part of the painter that does not depend on the curve-type enum: the coordinate system,
// the curve geometry and the point drawing.
class CoordinateSystemPainterBase {
 public:
  struct Inputs {
    QStringList xAxis;
    QList<int> yAxis;  // bottom to top
    QPointF axisOverhang;
    QMarginsF positionPadding;  // symmetric: left == right, top == bottom
    DrawGridLineType drawGridLineType = DrawGridLineType::all;
    std::function<double(double)> getXAxisTickLineWidth;       // plot width -> column width
    std::function<double(double)> getYAxisTickLineHeight;      // plot height -> row height
    const AnimationController* animationController = nullptr;  // reveal progress, or none
    // Only a repaint trigger; the owner of the painter repaints on ticks of either controller.
    const AnimationController* auxiliaryAnimationController = nullptr;
    double layoutChartActualHeight = 0.0;  // spans the fill gradient
    double smooth = 0.0;                   // from the theme data; <= 0 draws straight segments
  };

  // Which points a reveal frame draws: points [0, fullCount) at full size unless one of them is
  // the last point, and point growingIndex at growingFraction of its full size.
  struct RevealFrame {
    int fullCount = 0;
    int growingIndex = 0;
    double growingFraction = 0.0;
  };

  explicit CoordinateSystemPainterBase(Inputs inputs);
  virtual ~CoordinateSystemPainterBase() = default;

  const Inputs& inputs() const { return _inputs; }

  // A new painter always repaints: it is made for a new layout.
  bool shouldRepaint(const CoordinateSystemPainterBase& /*old*/) const { return true; }

  // Axis lines, x labels, y labels and grid lines: everything that depends only on the inputs and
  // the size, so a caller may cache it.
  void paintCoordinateSystem(QPainter& canvas, QSizeF size);

  // The curve line through the points: straight segments, or with smooth > 0 and more than two
  // points cubic segments whose control points stay inside the box of the two points they join.
  static QPainterPath linePath(const QList<QPointF>& points, double smooth);
  static RevealFrame revealFrame(double progress, int count);

  static constexpr QColor kDefaultPointColor = QColor(0x21, 0x96, 0xF3);
  static constexpr QColor kBlueGrey = QColor(0x60, 0x7D, 0x8B);

 protected:
  void _setPaintValues(QSizeF size);
  void _drawAxisLines(QPainter& canvas);
  void _drawXAxis(QPainter& canvas, double xTick);
  void _drawYAxis(QPainter& canvas);
  void _drawAxisLabel(QPainter& canvas, const QString& text, QPointF alignment = QPointF(-1, 0),
                      bool drawXAxis = false);
  void _drawLineAndFillArea(QPainter& canvas, const AnimationController* controller,
                            const QList<Coordinate>& curve, const QColor& fillColor,
                            const QColor& lineColor);
  void _drawCoordinates(QPainter& canvas, const AnimationController* controller,
                        const QColor& pointColor, const QList<Coordinate>& coordinates,
                        const std::optional<QColor>& finalTapAreaColor = std::nullopt);
  void _drawDisplayValueText(QPainter& canvas, double value, double x);

  static QColor withOpacityFactor(QColor colour, double factor);

  Inputs _inputs;
  double _chartHeight = 0.0;
  double _chartActualWidth = 0.0;
  double _chartActualHeight = 0.0;

 private:
  // One text style: font, colour and the metrics that size a text.
  struct TextStyle {
    QFont font;
    QColor colour;
    QFontMetricsF metrics;
    TextStyle(int pixelSize, QColor colour);
    QSizeF size(const QString& text) const;
    void paint(QPainter& canvas, QPointF topLeft, const QString& text) const;
  };

  TextStyle _axisLabelStyle;
  TextStyle _valueTextStyle;
  QPen _axisLinePaint;
  QPen _gridLinePaint;
  QPen _linePaint;
};

// The painter of one chart layout, for the curve types E.
template <typename E>
class CoordinateSystemPainter : public CoordinateSystemPainterBase {
 public:
  CoordinateSystemPainter(E slidableCoordinateType, const CoordinatesMap<E>* coordinatesMap,
                          std::optional<SlidableLineChartThemeData<E>> themeData, Inputs inputs)
      : CoordinateSystemPainterBase(withSmooth(std::move(inputs), themeData)),
        _slidableCoordinateType(slidableCoordinateType),
        _coordinatesMap(coordinatesMap),
        _themeData(std::move(themeData)) {}

  void paint(QPainter& canvas, QSizeF size) {
    paintCoordinateSystem(canvas, size);
    paintCurve(canvas, size);
  }

  // The draggable curve alone: the part that changes with a drag step or an animation frame.
  void paintCurve(QPainter& canvas, QSizeF size) {
    _setPaintValues(size);
    _drawRemaining(canvas);
  }

 private:
  static Inputs withSmooth(Inputs inputs, const std::optional<SlidableLineChartThemeData<E>>& d) {
    inputs.smooth = d ? d->smooth() : 0.0;
    return inputs;
  }

  void _drawRemaining(QPainter& canvas) {
    const Coordinates<E>* curve =
        _coordinatesMap ? _coordinatesMap->find(_slidableCoordinateType) : nullptr;
    if (!curve) return;
    std::optional<CoordinatesStyle<E>> style;
    if (_themeData) {
      if (const auto styles = _themeData->coordinatesStyleMap()) {
        const auto it = styles->find(_slidableCoordinateType);
        if (it != styles->end()) style = it->second;
      }
    }
    const QColor point = style && style->pointColor() ? *style->pointColor() : kDefaultPointColor;
    const QColor tap =
        style && style->tapAreaColor() ? *style->tapAreaColor() : withOpacityFactor(point, 0.2);
    const QColor line = style && style->lineColor() ? *style->lineColor() : point;
    const QColor fill =
        style && style->fillAreaColor() ? *style->fillAreaColor() : withOpacityFactor(point, 0.5);
    _drawLineAndFillArea(canvas, _inputs.animationController, curve->coordinates(), fill, line);
    _drawCoordinates(canvas, _inputs.animationController, point, curve->coordinates(), tap);
  }

  E _slidableCoordinateType;
  const CoordinatesMap<E>* _coordinatesMap;
  std::optional<SlidableLineChartThemeData<E>> _themeData;
};

}  // namespace aerolux
