// The painter's geometry, checked on the pixels it draws and on the paths it builds.

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "coordinate_system_painter.h"
#include "model/coordinate_type.h"
#include "path_geometry.h"

namespace aerolux {
namespace {

using Painter = CoordinateSystemPainter<CoordinateType>;
using ThemeData = SlidableLineChartThemeData<CoordinateType>;

// This system's chart on an area of 500 x 400 (plot 464 x 364), painted into an image with the
// Curve page's margins around the area.
constexpr int kLeft = 30, kTop = 40, kBottom = 40;
constexpr double kAreaW = 500, kAreaH = 400, kInset = 18;
constexpr double kW = kAreaW - 2 * kInset, kH = kAreaH - 2 * kInset;

QList<int> yAxis() { return {20, 30, 40, 50, 60, 70, 80, 90, 100}; }

QPointF pointAt(int i, double value) {
  return QPointF(kInset + kW / 10 * (i + 0.5), kInset + kH - (value - 20) * kH / 80);
}

CoordinatesMap<CoordinateType> curveOf(const QList<double>& values) {
  QList<Coordinate> points;
  for (int i = 0; i < values.size(); ++i)
    points.append(Coordinate(values[i], pointAt(i, values[i])));
  CoordinatesMap<CoordinateType> map;
  map.insertOrReplace(Coordinates<CoordinateType>(CoordinateType::defaultType, points));
  return map;
}

struct Render {
  QImage image;
  QRgb at(QPointF areaPoint) const {
    return image.pixel(int(std::floor(areaPoint.x() + kLeft)),
                       int(std::floor(areaPoint.y() + kTop)));
  }
  bool isWhite(QPointF p) const { return at(p) == qRgb(255, 255, 255); }
  bool isDark(QPointF p) const { return qGray(at(p)) < 160; }
  // Dark pixels of a band of the image, given in area coordinates.
  QList<QPointF> darkIn(QRectF area, int threshold = 200) const {
    QList<QPointF> found;
    for (int y = int(area.top()); y < int(area.bottom()); ++y) {
      for (int x = int(area.left()); x < int(area.right()); ++x) {
        if (qGray(image.pixel(x + kLeft, y + kTop)) < threshold)
          found.append(QPointF(x + 0.5, y + 0.5));
      }
    }
    return found;
  }
};

Render render(const CoordinatesMap<CoordinateType>* map, std::optional<double> progress,
              DrawGridLineType grid = DrawGridLineType::onlyXAxis,
              std::optional<ThemeData> theme = ThemeData({}, 0.5)) {
  AnimationController controller(std::chrono::milliseconds(1200));
  if (progress) controller.setValue(*progress);
  CoordinateSystemPainterBase::Inputs inputs;
  inputs.xAxis = {"00:00", "06:00", "12:00", "18:00", "24:00",
                  "30:00", "36:00", "42:00", "48:00", "54:00"};
  inputs.yAxis = yAxis();
  inputs.axisOverhang = QPointF(6, 6);
  inputs.positionPadding = QMarginsF(kInset, kInset, kInset, kInset);
  inputs.drawGridLineType = grid;
  inputs.getXAxisTickLineWidth = [](double w) { return w / 10; };
  inputs.getYAxisTickLineHeight = [](double h) { return h / 8; };
  inputs.animationController = progress ? &controller : nullptr;
  inputs.layoutChartActualHeight = kH;
  Painter painter(CoordinateType::defaultType, map, std::move(theme), inputs);

  Render r{QImage(int(kAreaW) + kLeft, int(kAreaH) + kTop + kBottom, QImage::Format_ARGB32)};
  r.image.fill(Qt::white);
  QPainter canvas(&r.image);
  canvas.translate(kLeft, kTop);
  painter.paint(canvas, QSizeF(kAreaW, kAreaH));
  return r;
}

const QRgb kBlue = qRgb(0x21, 0x96, 0xF3);

TEST(PainterTest, AxisLinesReachTheirOverhangOnly) {
  const Render r = render(nullptr, std::nullopt);
  const double axisY = kInset + kH;  // 382
  // x axis: from x = 12 to x = 18 + W, on the bottom of the plot.
  EXPECT_TRUE(r.isDark({12.5, axisY}));
  EXPECT_TRUE(r.isDark({200, axisY}));
  EXPECT_TRUE(r.isDark({kInset + kW - 0.5, axisY}));
  EXPECT_TRUE(r.isWhite({10.5, axisY}));
  EXPECT_TRUE(r.isWhite({kInset + kW + 1.5, axisY}));
  // y axis: from y = 18 to y = 24 + H, at x = 18.
  EXPECT_TRUE(r.isDark({kInset, 18.5}));
  EXPECT_TRUE(r.isDark({kInset, kInset + kH + 5.5}));
  EXPECT_TRUE(r.isWhite({kInset, 16.5}));
  EXPECT_TRUE(r.isWhite({kInset, kInset + kH + 7.5}));
}

TEST(PainterTest, YLabelsOnEvenRowsEndAtTheAreaEdge) {
  const Render r = render(nullptr, std::nullopt);
  for (int row = 0; row < 9; ++row) {
    const double y = kInset + kH - row * kH / 8;
    const auto label = r.darkIn(QRectF(-kLeft, y - 6, kLeft, 12));
    EXPECT_EQ(!label.isEmpty(), row % 2 == 0) << "row " << row;
    // Nothing between the label's right edge (the area's left edge) and the axis overhang.
    EXPECT_TRUE(r.darkIn(QRectF(0, y - 6, 11, 12)).isEmpty()) << "row " << row;
    if (!label.isEmpty()) {
      double right = -1000;
      for (const QPointF& p : label) right = std::max(right, p.x());
      EXPECT_GT(right, -3.0) << "row " << row;
    }
  }
}

TEST(PainterTest, XLabelsCentredUnderTheirColumns) {
  const Render r = render(nullptr, std::nullopt);
  for (int i = 0; i < 10; ++i) {
    const double centre = kInset + kW / 10 * (i + 0.5);
    const auto label = r.darkIn(QRectF(centre - kW / 20, kAreaH, kW / 10, kBottom));
    ASSERT_FALSE(label.isEmpty()) << i;
    double sumX = 0, top = 1e9;
    for (const QPointF& p : label) {
      sumX += p.x();
      top = std::min(top, p.y());
    }
    // "00:00" and its kin are nearly symmetric; their ink is centred within a pixel or two.
    EXPECT_NEAR(sumX / label.size(), centre, 2.0) << i;
    EXPECT_GE(top, kAreaH) << i;
    EXPECT_LT(top, kAreaH + 8) << i;
  }
}

TEST(PainterTest, GridLinesFollowTheGridType) {
  const double between = kInset + kW / 10 * 3;  // a column border: never a vertical grid line
  const double colCentre = kInset + kW / 10 * 3.5;
  const double rowY = kInset + kH - 7 * kH / 8;  // row of 90
  const double midRowY = rowY + kH / 16;
  struct Case {
    DrawGridLineType type;
    bool horizontal, vertical;
  };
  for (const Case& k :
       {Case{DrawGridLineType::onlyXAxis, true, false},
        Case{DrawGridLineType::onlyYAxis, false, true}, Case{DrawGridLineType::all, true, true}}) {
    const Render r = render(nullptr, std::nullopt, k.type);
    EXPECT_EQ(!r.isWhite({between, rowY}), k.horizontal);
    EXPECT_EQ(!r.isWhite({colCentre, midRowY}), k.vertical);
    EXPECT_TRUE(r.isWhite({between, midRowY}));
  }
  // Row 0 is the x axis itself; the grid runs from row 1 (30) to the top row (100).
  const Render r = render(nullptr, std::nullopt, DrawGridLineType::onlyXAxis);
  for (int row = 1; row <= 8; ++row) {
    EXPECT_FALSE(r.isWhite({between, kInset + kH - row * kH / 8})) << row;
  }
}

TEST(PainterTest, RevealFrames) {
  struct Case {
    double progress;
    int full, growing;
    double fraction;
  };
  const Case cases[] = {
      {0.0, 0, 0, 0.0},    {0.05, 0, 0, 0.5}, {0.55, 5, 5, 0.5},
      {0.999, 9, 9, 0.99}, {1.0, 10, 9, 1.0},
  };
  for (const Case& k : cases) {
    const auto frame = CoordinateSystemPainterBase::revealFrame(k.progress, 10);
    EXPECT_EQ(frame.fullCount, k.full) << k.progress;
    EXPECT_EQ(frame.growingIndex, k.growing) << k.progress;
    EXPECT_NEAR(frame.growingFraction, k.fraction, 1e-9) << k.progress;
  }
}

TEST(PainterTest, PointsGrowOneAfterAnother) {
  // 65 lies between two grid rows.
  const QList<double> values(10, 65.0);
  const auto map = curveOf(values);

  const Render none = render(&map, 0.0);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(none.isWhite(pointAt(i, 65))) << i;

  const Render mid = render(&map, 0.55);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(mid.at(pointAt(i, 65) + QPointF(4.5, 0)), kBlue) << i;  // full disc, radius 6
  }
  EXPECT_EQ(mid.at(pointAt(5, 65) + QPointF(1, 0)), kBlue);  // radius 3
  EXPECT_NE(mid.at(pointAt(5, 65) + QPointF(4.5, 0)), kBlue);
  EXPECT_NE(mid.at(pointAt(5, 65) + QPointF(0, -6)), qRgb(255, 255, 255));  // grab disc, r 9
  EXPECT_TRUE(mid.isWhite(pointAt(5, 65) + QPointF(0, -10)));
  for (int i = 6; i < 10; ++i) EXPECT_TRUE(mid.isWhite(pointAt(i, 65))) << i;

  // At the end every point is drawn once: the translucent grab disc has one strength for all.
  const Render end = render(&map, 1.0);
  const QRgb grab = end.at(pointAt(0, 65) + QPointF(0, -12));
  EXPECT_NE(grab, qRgb(255, 255, 255));
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(end.at(pointAt(i, 65)), kBlue) << i;
    EXPECT_EQ(end.at(pointAt(i, 65) + QPointF(0, -12)), grab) << i;
  }
  // Without a controller the same picture as the end of the reveal.
  EXPECT_EQ(render(&map, std::nullopt).image, end.image);
}

TEST(PainterTest, LineAndAreaEndTogetherAtTheRevealedLength) {
  const QList<double> values{20, 30, 45, 50, 70, 75, 80, 90, 95, 100};
  const auto map = curveOf(values);
  QList<QPointF> points;
  for (int i = 0; i < 10; ++i) points.append(pointAt(i, values[i]));
  const auto contours =
      path_geometry::contoursOf(CoordinateSystemPainterBase::linePath(points, 0.5));
  ASSERT_EQ(contours.size(), 1);
  const QPointF end = contours[0].pointAt(contours[0].length() * 0.5);

  const Render r = render(&map, 0.5);
  // The area has a vertical edge at the line's end: filled just left of it down to the axis,
  // empty just right of it.
  const double baseline = kInset + kH;
  for (double y : {end.y() + 20, (end.y() + baseline) / 2, baseline - 3}) {
    EXPECT_FALSE(r.isWhite({end.x() - 3, y})) << y;
    EXPECT_TRUE(r.isWhite({end.x() + 3, y})) << y;
  }
  // The line stops there too: right of its end nothing is drawn in the line's colour.
  for (double x = end.x() + 3; x < end.x() + 8; x += 1) {
    for (double y = kInset; y < baseline - 1; y += 1) {
      bool nearPoint = false;
      for (const QPointF& p : points) nearPoint |= std::hypot(p.x() - x, p.y() - y) < 8;
      if (nearPoint) continue;  // the revealed points' discs
      const QRgb c = r.at({x, y});
      EXPECT_FALSE(qBlue(c) > 200 && qRed(c) < 100) << x << "," << y;
    }
  }
}

TEST(PainterTest, SmoothedLineStaysWithinEachPairForAMonotoneRun) {
  const QList<double> values{20, 25, 45, 50, 80, 82, 90, 99, 100, 100};
  QList<QPointF> points;
  for (int i = 0; i < 10; ++i) points.append(pointAt(i, values[i]));
  const QPainterPath path = CoordinateSystemPainterBase::linePath(points, 0.5);
  EXPECT_EQ(path.elementAt(1).type, QPainterPath::CurveToElement);
  for (int k = 0; k <= 2000; ++k) {
    const QPointF p = path.pointAtPercent(k / 2000.0);
    const int pair = std::clamp(int((p.x() - points[0].x()) / (kW / 10)), 0, 8);
    const double lo = std::min(points[pair].y(), points[pair + 1].y());
    const double hi = std::max(points[pair].y(), points[pair + 1].y());
    EXPECT_GE(p.y(), lo - 1e-6) << k;
    EXPECT_LE(p.y(), hi + 1e-6) << k;
  }
  // Every control point lies in the box of the two points its segment joins.
  int segment = 0;
  for (int e = 1; e + 2 < path.elementCount(); e += 3, ++segment) {
    const QRectF box = QRectF(points[segment], points[segment + 1]).normalized();
    for (int c = 0; c < 2; ++c) {
      const QPointF cp = path.elementAt(e + c);
      EXPECT_GE(cp.x(), box.left() - 1e-9);
      EXPECT_LE(cp.x(), box.right() + 1e-9);
      EXPECT_GE(cp.y(), box.top() - 1e-9);
      EXPECT_LE(cp.y(), box.bottom() + 1e-9);
    }
  }
}

TEST(PainterTest, StraightSegmentsForTwoPointsOrNoSmoothing) {
  const QList<QPointF> three{{0, 0}, {10, 5}, {20, 0}};
  for (const QPainterPath& path : {CoordinateSystemPainterBase::linePath(three, 0.0),
                                   CoordinateSystemPainterBase::linePath(three.mid(0, 2), 0.5)}) {
    for (int e = 1; e < path.elementCount(); ++e) {
      EXPECT_EQ(path.elementAt(e).type, QPainterPath::LineToElement);
    }
  }
  // Two points in one place do not poison the curve with NaN.
  const QPainterPath doubled =
      CoordinateSystemPainterBase::linePath({{0, 0}, {10, 5}, {10, 5}, {20, 0}}, 0.5);
  for (int e = 0; e < doubled.elementCount(); ++e) {
    EXPECT_TRUE(std::isfinite(doubled.elementAt(e).x) && std::isfinite(doubled.elementAt(e).y));
  }
}

TEST(PainterTest, ValueTextsSitTenPixelsAboveTheArea) {
  const QList<double> values{60, 40, 40, 40, 40, 40, 40, 40, 40, 42.5};
  const auto map = curveOf(values);
  const Render r = render(&map, std::nullopt);
  const auto text = r.darkIn(QRectF(pointAt(0, 60).x() - kW / 20, -kTop, kW / 10, kTop), 230);
  ASSERT_FALSE(text.isEmpty());
  double sumX = 0, bottom = -1e9;
  for (const QPointF& p : text) {
    sumX += p.x();
    bottom = std::max(bottom, p.y());
  }
  EXPECT_NEAR(sumX / text.size(), pointAt(0, 60).x(), 2.5);
  EXPECT_LE(bottom, -10.0);
  EXPECT_GT(bottom, -16.0);  // the descent of a digit string is small
}

TEST(PainterTest, DefaultAndThemedColours) {
  const auto map = curveOf(QList<double>(10, 60.0));
  // No theme: default blue; an empty style list behaves the same.
  EXPECT_EQ(
      render(&map, std::nullopt, DrawGridLineType::onlyXAxis, std::nullopt).at(pointAt(3, 60)),
      kBlue);
  EXPECT_EQ(render(&map, std::nullopt, DrawGridLineType::onlyXAxis, ThemeData({}, 0.5))
                .at(pointAt(3, 60)),
            kBlue);
  const ThemeData red(
      {CoordinatesStyle<CoordinateType>(CoordinateType::defaultType, QColor(Qt::red))}, 0.5);
  const Render themed = render(&map, std::nullopt, DrawGridLineType::onlyXAxis, red);
  EXPECT_EQ(themed.at(pointAt(3, 60)), qRgb(255, 0, 0));
  // The grab disc derives from the point colour: red at 0.2 over white.
  const QRgb grab = themed.at(pointAt(3, 60) + QPointF(0, -12));
  EXPECT_EQ(qRed(grab), 255);
  EXPECT_NEAR(qGreen(grab), 204, 2);
}

}  // namespace
}  // namespace aerolux
