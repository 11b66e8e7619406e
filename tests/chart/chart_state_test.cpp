// Layout, y axis and drag arithmetic of the chart, driven through its public face.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "chart_fixture.h"

namespace aerolux::test {
namespace {

// One scale and what the chart derives from it. The derived area is the part of the axis above
// max: derivedRows measures it in divisions, minLogicRows in slide steps. maxLogicRows is the
// whole axis in slide steps.
struct YAxisCase {
  int min, max, divisions;
  QList<int> axis;
  double derivedRows;
  double minLogicRows, maxLogicRows;  // with slide precision 5
};

// The axis is extended until it has an odd number of labels. For 0..45 in tens, 50 would cover max
// but makes six labels, so it runs to 60. The 15 above max are then 1.5 divisions or 3 steps of 5,
// and the whole axis is 60 / 5 = 12 steps.
TEST(ChartYAxisTest, OddCountAndDerivedArea) {
  const YAxisCase cases[] = {
      {20, 100, 10, {20, 30, 40, 50, 60, 70, 80, 90, 100}, 0.0, 0.0, 16.0},
      {0, 50, 10, {0, 10, 20, 30, 40, 50, 60}, 1.0, 2.0, 12.0},
      {0, 40, 10, {0, 10, 20, 30, 40}, 0.0, 0.0, 8.0},
      {0, 45, 10, {0, 10, 20, 30, 40, 50, 60}, 1.5, 3.0, 12.0},
  };
  for (const YAxisCase& k : cases) {
    ChartConfig config = systemConfig();
    config.min = k.min;
    config.max = k.max;
    config.divisions = k.divisions;
    Chart chart(config);
    EXPECT_EQ(chart.yAxis(), k.axis) << k.min << ".." << k.max;
    EXPECT_EQ(chart.yAxisMaxValue(), k.axis.last());
    EXPECT_DOUBLE_EQ(chart.numberOfRowsOnDerivedArea(), k.derivedRows);
    EXPECT_DOUBLE_EQ(chart.minLogicRowsNumberOnSlidingArea(), k.minLogicRows);
    EXPECT_DOUBLE_EQ(chart.maxLogicRowsNumberOnSlidingArea(), k.maxLogicRows);
  }
}

// A point's grab radius is its radius times its zoom factor, here 6 x 3 = 18. Each direction takes
// the larger of that and the overhang, so an overhang of (25, 4) gives 25 at the sides and 18
// above and below. Without curves the overhang stands alone.
TEST(ChartLayoutTest, InsetComesFromTheLargestGrabRadiusOrTheOverhang) {
  EXPECT_EQ(Chart(systemConfig()).positionPadding(), QMarginsF(18, 18, 18, 18));

  ChartConfig wide = systemConfig();
  wide.axisOverhang = QPointF(25, 4);
  EXPECT_EQ(Chart(wide).positionPadding(), QMarginsF(25, 18, 25, 18));

  ChartConfig none = systemConfig();
  none.coordinatesOptionsList.clear();
  EXPECT_EQ(Chart(none).positionPadding(), QMarginsF(6, 6, 6, 6));

  ChartConfig mixed = systemConfig();
  // 8 x 3 = 24 beats the first curve's 18: the largest radius over all curves counts.
  mixed.coordinatesOptionsList.append(Options(CoordinateType::defaultType, {50}, 8.0, 3.0));
  EXPECT_EQ(Chart(mixed).maxZoomedRadius(), 24.0);
}

TEST(ChartLayoutTest, PointsSitInTheMiddleOfTheirColumns) {
  // The inset of 18 on each side leaves a plot of 500 x 80. The values span 20 to 100, so one unit
  // is one pixel high, which keeps the expected heights easy to check.
  ChartHost host(QSize(536, 116), QMargins(30, 40, 0, 40),
                 systemConfig({20, 30, 40, 50, 60, 70, 80, 90, 100, 55}));
  const double w = 500, h = 80;
  EXPECT_EQ(host.chart->plotRect(), QRectF(18, 18, w, h));
  const auto* curve = host.chart->coordinatesMap().find(CoordinateType::defaultType);
  ASSERT_NE(curve, nullptr);
  ASSERT_EQ(curve->coordinates().size(), 10);
  for (int i = 0; i < 10; ++i) {
    const Coordinate& c = curve->coordinates()[i];
    const double v = host.values()[i];
    // The first centre lies at 18 + 25 = 43 and each further one 50 to the right. Heights run
    // downwards, so a larger value gives a smaller y.
    EXPECT_DOUBLE_EQ(c.offset().x(), 18 + w / 10 * (i + 0.5)) << i;
    EXPECT_DOUBLE_EQ(c.offset().y(), 18 + h - (v - 20) * h / 80) << i;
    EXPECT_EQ(c.zoomedRadius(), 18.0);
    // Widget coordinates include the margins.
    EXPECT_EQ(host.pointCentre(i), c.offset() + QPointF(30, 40));
  }
  // A value of 40 on an 80-pixel plot lies 60 pixels below the plot top.
  EXPECT_DOUBLE_EQ(curve->coordinates()[2].offset().y() - 18, 60.0);
}

TEST(ChartLayoutTest, NoRoomGivesAnEmptyChartThatTakesNoDrag) {
  // Twice the inset is 36, so a side of exactly 36 already leaves a plot of no extent.
  for (QSize area : {QSize(36, 200), QSize(200, 36), QSize(20, 20), QSize(0, 0)}) {
    ChartHost host(area);
    EXPECT_FALSE(host.chart->hasPlot()) << area.width() << "x" << area.height();
    EXPECT_FALSE(host.chart->slidableAnimationController()->isAnimating());
    host.drag(QPointF(10, 10), QPointF(10, 0));
    EXPECT_EQ(host.changes, 0);
  }
  // The next layout with room shows the chart again and starts the reveal.
  ChartHost host(QSize(30, 30));
  host.chart->resize(300, 200);
  host.chart->ensureLayout();
  EXPECT_TRUE(host.chart->hasPlot());
  EXPECT_TRUE(host.chart->slidableAnimationController()->isAnimating());
}

TEST(ChartLayoutTest, MaxNotAboveMinOrNoLabelsGivesAnEmptyChart) {
  ChartConfig flat = systemConfig();
  flat.max = flat.min;
  ChartHost a(QSize(500, 400), {}, flat);
  EXPECT_FALSE(a.chart->hasPlot());
  ChartConfig noLabels = systemConfig();
  noLabels.xAxis.clear();
  ChartHost b(QSize(500, 400), {}, noLabels);
  EXPECT_FALSE(b.chart->hasPlot());
  ChartConfig noDivisions = systemConfig();
  noDivisions.divisions = 0;
  ChartHost c(QSize(500, 400), {}, noDivisions);
  EXPECT_FALSE(c.chart->hasPlot());
  // One label per unit up to INT_MAX would be a list of billions. The axis is cut to a single
  // label instead, and the chart shows no plot.
  ChartConfig huge = systemConfig();
  huge.min = 0;
  huge.max = INT_MAX;
  huge.divisions = 1;
  ChartHost d(QSize(500, 400), {}, huge);
  EXPECT_FALSE(d.chart->hasPlot());
  EXPECT_EQ(d.chart->yAxis().size(), 1);
}

TEST(ChartDragTest, NoStepSizeMovesNothing) {
  // NaN compares false with everything, so a check for zero or less would let it through; a step
  // size has to be tested as greater than zero. Dragging, stepping and setting a value all have to
  // refuse.
  for (double precision : {0.0, -5.0, std::nan("")}) {
    ChartConfig config = systemConfig();
    config.slidePrecision = precision;
    ChartHost host(QSize(500, 400), {}, config);
    ASSERT_TRUE(host.chart->hasPlot());
    const QPointF p = host.pointCentre(2);
    host.drag(p, QPointF(p.x(), 0));
    host.chart->stepPoint(2, 1);
    host.chart->setPointValue(2, 80);
    EXPECT_EQ(host.changes, 0) << precision;
  }
}

// Plot 464 x 364 in a 500 x 400 area without margins.
constexpr double kW = 464, kH = 364;

TEST(ChartDragTest, ValueFollowsTheHeightInSlideSteps) {
  struct Case {
    double dy;
    double value;
  };
  // Steps are counted from the top of the plot and rounded there: the value is 100 less 5 for each
  // of the 16 steps. At 2.5 steps this rounds to 3 and gives 85; counting from the bottom, 13.5
  // would round to 14 and give 90. Heights outside the plot are held at 20 or 100.
  const Case cases[] = {
      {18 + kH / 2, 60.0},
      {18 + 0.47 * kH, 60.0},  // 7.52 steps made whole
      {0, 100.0},
      {18, 100.0},
      {18 + kH, 20.0},
      {18 + kH + 300, 20.0},
      {-200, 100.0},
      {18 + kH * 3 / 16, 85.0},
      {18 + kH * 2.5 / 16, 85.0},  // half a step rounds away from zero
      {18 + kH * 2.49 / 16, 90.0},
  };
  for (const Case& k : cases) {
    ChartHost host;
    const QPointF start = host.pointCentre(3);
    host.drag(start, QPointF(start.x(), k.dy));
    ASSERT_FALSE(host.reports.isEmpty()) << k.dy;
    EXPECT_EQ(host.lastReported(3), k.value) << k.dy;
  }
}

TEST(ChartDragTest, DerivedAreaIsOutOfReach) {
  ChartConfig config = systemConfig(QList<double>(10, 20.0));
  config.min = 0;
  config.max = 50;
  // Twelve steps of 5 cover the axis, and the top two are barred, so a drag to the very top stops
  // at 50.
  ChartHost host(QSize(500, 400), {}, config);  // y axis 0..60, the top sixth above max
  const QPointF start = host.pointCentre(0);
  host.drag(start, QPointF(start.x(), 0));
  EXPECT_EQ(host.lastReported(0), 50.0);
  // The point has moved with the last drag, so its centre is asked for again.
  host.drag(host.pointCentre(0), QPointF(start.x(), 18 + kH));
  EXPECT_EQ(host.lastReported(0), 0.0);
  // The middle of the plot is the middle of the axis 0..60, hence 30, and not the 25 halfway to
  // max.
  host.drag(host.pointCentre(0), QPointF(start.x(), 18 + kH / 2));
  EXPECT_EQ(host.lastReported(0), 30.0);
}

TEST(ChartDragTest, GrabSquareEdgesAndOverlaps) {
  struct Case {
    QPointF fromCentre;
    bool grabs;
  };
  // The square reaches 18 from the centre, with its left and top edges inside and its right and
  // bottom edges outside. The misses lie sideways or below: drag() first moves down, so a start
  // just above the square could be caught when the grab is retried.
  const Case cases[] = {
      {{-18, -18}, true}, {{17.99, 17.99}, true}, {{18, 0}, false},
      {{0, 18}, false},   {{-18.01, 0}, false},
  };
  for (const Case& k : cases) {
    ChartHost host;
    const QPointF at = host.pointCentre(4) + k.fromCentre;
    host.drag(at, at + QPointF(0, -100));
    if (k.grabs) {
      ASSERT_EQ(host.reports.size(), 1) << k.fromCentre.x() << "," << k.fromCentre.y();
      EXPECT_GT(host.lastReported(4), 40.0);
    } else {
      EXPECT_TRUE(host.reports.isEmpty()) << k.fromCentre.x() << "," << k.fromCentre.y();
    }
  }

  // Columns 20 wide with 36-pixel grab squares: squares overlap and the lower index wins.
  ChartHost narrow(QSize(236, 400));
  // The centres are 20 apart and equally high, so this spot is 10 from both and inside both
  // squares.
  const QPointF between = (narrow.pointCentre(2) + narrow.pointCentre(3)) / 2;
  narrow.drag(between, between + QPointF(0, -100));
  ASSERT_EQ(narrow.reports.size(), 1);
  EXPECT_GT(narrow.lastReported(2), 40.0);
  EXPECT_EQ(narrow.lastReported(3), 40.0);
}

TEST(ChartDragTest, AMissedDownIsRetriedAtTheDragStart) {
  ChartHost host;
  const QPointF point = host.pointCentre(5);
  // With a drag distance of 10, reach is 11 and the press lands 27 below the centre, 9 outside the
  // square. The first move then travels 17 upwards, enough to be recognised as a drag.
  const double reach = QApplication::startDragDistance() + 1;
  // The press lies below the grab square; the recognised start lands on the point.
  const QPointF down = point + QPointF(0, 18 + reach - 2);
  host.press(down);
  host.move(point + QPointF(0, 10));  // beyond the drag distance, inside the square
  EXPECT_EQ(host.chart->draggedIndex(), 5);
  host.move(QPointF(point.x(), 0));
  host.release(QPointF(point.x(), 0));
  // The move that picks up the point reports no value; the one to the top does, and the release at
  // the same spot adds nothing.
  ASSERT_EQ(host.reports.size(), 1);
  EXPECT_EQ(host.lastReported(5), 100.0);
  EXPECT_EQ(host.starts, 1);
  EXPECT_EQ(host.ends, 1);
  EXPECT_EQ(host.chart->draggedIndex(), std::nullopt);
}

TEST(ChartDragTest, MovesOutsideEveryPointOrSidewaysChangeNothing) {
  ChartHost host;
  // The columns next to x = 250 have their centres at 226.8 and 273.2. Both are 23.2 away, beyond
  // the 18 of a grab square, so the drag passes between two points even at their height.
  host.drag(QPointF(250, 5), QPointF(250, 300));  // above the plot, no point there
  EXPECT_EQ(host.changes, 0);
  EXPECT_EQ(host.starts, 1);  // a drag was recognised, it just holds no point
  // Purely sideways: the drag is never recognised.
  const QPointF p = host.pointCentre(1);
  host.press(p);
  host.move(p + QPointF(100, 0));
  // The 3 pixels of height stay below the drag distance; the 100 sideways do not count towards it.
  host.move(p + QPointF(-100, 3));
  host.release(p + QPointF(-100, 3));
  EXPECT_EQ(host.changes, 0);
  EXPECT_EQ(host.starts, 1);
}

TEST(ChartDragTest, ReportsEveryCurveWithStandardSizesAndNewLists) {
  ChartHost host(QSize(500, 400), {}, systemConfig(), /*passBack=*/false);
  const QPointF p = host.pointCentre(7);
  host.press(p);
  // Has the drag recognised but reports nothing, although 20 pixels of a 22.75-pixel step would
  // already round to 45. Three moves therefore give two reports.
  host.move(p + QPointF(0, -20));
  host.move(QPointF(p.x(), 18));
  host.move(QPointF(p.x(), 18 + kH));
  host.release(QPointF(p.x(), 18 + kH));
  ASSERT_EQ(host.reports.size(), 2);
  for (const auto& list : host.reports) {
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].type(), CoordinateType::defaultType);
    EXPECT_EQ(list[0].values().size(), 10);
    EXPECT_EQ(list[0].radius(), 6.0);
    EXPECT_EQ(list[0].zoomedFactor(), 3.0);
  }
  QList<double> top(10, 40.0);
  top[7] = 100.0;
  QList<double> bottom(10, 40.0);
  bottom[7] = 20.0;
  // The first report still holds 100 after the second move, so a later change does not reach into
  // a list already handed out. In both lists the other nine points keep their 40.
  EXPECT_EQ(host.reports[0][0].values(), top);
  EXPECT_EQ(host.reports[1][0].values(), bottom);
  // Without the host passing the list back, the next layout shows the host's curve again.
  host.chart->setConfig(host.withCallbacks(host.config));
  host.chart->ensureLayout();
  EXPECT_EQ(host.chart->pointValue(7), 40.0);
}

TEST(ChartInstanceUpdateTest, SameParametersKeepInsetAndBounds) {
  ChartHost host;
  const int layouts = host.chart->layoutCount();
  host.chart->setConfig(host.withCallbacks(host.config));
  host.chart->ensureLayout();
  EXPECT_EQ(host.chart->layoutCount(), layouts);  // nothing the chart shows changed
  EXPECT_EQ(host.chart->positionPadding(), QMarginsF(18, 18, 18, 18));
  EXPECT_EQ(host.chart->maxLogicRowsNumberOnSlidingArea(), 16.0);

  ChartConfig finer = host.config;
  finer.slidePrecision = 2.5;
  finer.axisOverhang = QPointF(30, 6);
  host.chart->setConfig(host.withCallbacks(finer));
  // The bounds and the inset follow the new configuration at once, before any layout: 80 / 2.5 =
  // 32 steps, and the overhang of 30 exceeds 18 at the sides only. Both changes together cost one
  // layout.
  EXPECT_EQ(host.chart->maxLogicRowsNumberOnSlidingArea(), 32.0);
  EXPECT_EQ(host.chart->positionPadding(), QMarginsF(30, 18, 30, 18));
  host.chart->ensureLayout();
  EXPECT_EQ(host.chart->layoutCount(), layouts + 1);
}

TEST(ChartRevealTest, FirstLayoutStartsItAndLaterLayoutsLeaveItAlone) {
  ChartConfig config = systemConfig();
  Chart chart(config);
  // Without a layout the reveal has not begun; construction alone does not start it.
  EXPECT_TRUE(chart.slidableAnimationController()->isDismissed());
  chart.resize(500, 400);
  chart.ensureLayout();
  AnimationController* reveal = chart.slidableAnimationController();
  EXPECT_TRUE(reveal->isAnimating());
  EXPECT_TRUE(chart.auxiliaryAnimationController()->isAnimating());
  // Waits until the reveal is well under way, so that a restart by the next layout would show as a
  // drop below this value.
  ASSERT_TRUE(spinUntil([&] { return reveal->value() > 0.2; }));
  const double before = reveal->value();
  // A new curve and a new size arrive together in mid-reveal, and the layout they cause must let
  // it run on.
  config.coordinatesOptionsList = {Options(CoordinateType::defaultType, QList<double>(10, 80.0))};
  chart.setConfig(config);
  chart.resize(520, 380);
  chart.ensureLayout();
  EXPECT_TRUE(reveal->isAnimating());
  EXPECT_GE(reveal->value(), before);
  ASSERT_TRUE(spinUntil([&] { return reveal->isCompleted(); }));
  // After the end a further layout must not play the reveal again.
  chart.resize(400, 300);
  chart.ensureLayout();
  EXPECT_TRUE(reveal->isCompleted());
  EXPECT_EQ(reveal->value(), 1.0);
}

}  // namespace
}  // namespace aerolux::test
