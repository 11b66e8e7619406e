#include "live_chart.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <cmath>

#include "run_task.h"
#include "telemetry_history.h"

namespace aerolux::test {
namespace {

using namespace std::chrono_literals;

const QStringList kNames{"Vpwr", "Vbat", "Ibat"};

void appendSample(TelemetryHistory& history, double vbus, double vbat, double ibat) {
  history.append({"2", "45", QString::number(vbus, 'f', 2), QString::number(vbat, 'f', 2),
                  QString::number(ibat, 'f', 2)});
}

// A full history with slow waves, a one-point current peak and a broken battery reading.
TelemetryHistory wavyHistory() {
  TelemetryHistory history;
  for (int i = 0; i < TelemetryHistory::kCapacity; ++i) {
    appendSample(history, 5.0 + 0.3 * std::sin(i / 200.0), 4.0 + 0.2 * std::cos(i / 150.0),
                 0.7 + 0.3 * std::sin(i / 90.0));
    // Five in a row hold at least one whole group, plotted as 5.0.
    if (i == 2400) {
      for (int j = 0; j < 5; ++j) history.append({"2", "45", "5.0", "4.0", "2.5"});
    }
    if (i == 1200) history.append({"2", "45", "5.0", "--", "0.7"});
  }
  return history;
}

class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

int colourDistance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
         std::abs(qBlue(a) - qBlue(b));
}

// Pixels of the image close to `colour`, inside `area`.
int pixelsNear(const QImage& image, QRgb colour, QRect area) {
  int count = 0;
  area &= image.rect();
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (qAlpha(pixel) > 200 && colourDistance(pixel, colour) < 30) ++count;
    }
  }
  return count;
}

TEST(LiveChartTest, UnchangedRevisionCostsNothing) {
  LiveChart chart;
  TelemetryHistory history;
  for (int i = 0; i < 9; ++i) appendSample(history, 5, 4, 0.5);

  chart.setData(history, kNames);
  EXPECT_EQ(chart.derivationCount(), 1);
  EXPECT_EQ(chart.series().pointCount(), 3);
  chart.setData(history, QStringList(kNames));
  EXPECT_EQ(chart.derivationCount(), 1);

  // A sample that completes no group of three changes no point.
  appendSample(history, 5, 4, 0.5);
  chart.setData(history, kNames);
  EXPECT_EQ(chart.derivationCount(), 1);
  appendSample(history, 5, 4, 0.5);
  appendSample(history, 5, 4, 0.5);
  chart.setData(history, kNames);
  EXPECT_EQ(chart.derivationCount(), 2);
  EXPECT_EQ(chart.series().pointCount(), 4);

  // New names reach the tooltip without touching the series.
  chart.setData(history, {"A", "B", "C"});
  EXPECT_EQ(chart.derivationCount(), 2);
  EXPECT_EQ(chart.seriesNames(), QStringList({"A", "B", "C"}));

  // Another history that happens to have the same revision is still another history.
  TelemetryHistory other;
  for (int i = 0; i < 12; ++i) appendSample(other, 1, 1, 0.1);
  ASSERT_EQ(other.revision(), history.revision());
  chart.setData(other, {"A", "B", "C"});
  EXPECT_EQ(chart.derivationCount(), 3);
  EXPECT_EQ(chart.series().series[0][0], 1.0);
}

// Once the history is full every sample shifts all groups of three, although the point count stays.
TEST(LiveChartTest, FullHistoryShiftsEveryPoint) {
  LiveChart chart;
  TelemetryHistory history;
  for (int i = 0; i < TelemetryHistory::kCapacity; ++i) appendSample(history, 1, 1, 0.1);
  chart.setData(history, kNames);
  ASSERT_EQ(chart.series().pointCount(), 1000);
  appendSample(history, 4, 1, 0.1);
  chart.setData(history, kNames);
  EXPECT_EQ(chart.series().pointCount(), 1000);
  EXPECT_EQ(chart.series().series[0].back(), 2.0);  // (1 + 1 + 4) / 3
  EXPECT_EQ(chart.series().series[0].front(), 1.0);
}

TEST(LiveChartTest, AnimatesChangesThenStaysIdle) {
  LiveChart chart;
  PaintCounter counter;
  chart.installEventFilter(&counter);
  chart.resize(400, 330);
  chart.show();
  TelemetryHistory history;
  for (int i = 0; i < 6; ++i) appendSample(history, 5, 4, 0.5);
  chart.setData(history, kNames);
  EXPECT_FALSE(chart.isAnimating()) << "new points appear in place";

  history.clear();
  for (int i = 0; i < 6; ++i) appendSample(history, 3, 2, 1.0);
  chart.setData(history, kNames);
  EXPECT_TRUE(chart.isAnimating());
  counter.paints = 0;
  EXPECT_TRUE(spinUntil([&] { return !chart.isAnimating(); }, 5s));
  EXPECT_GE(counter.paints, 2) << "frames while the animation runs";

  spinFor(50ms);
  counter.paints = 0;
  spinFor(300ms);
  EXPECT_EQ(counter.paints, 0) << "an idle chart paints nothing";

  // One more point with the old ones unchanged: nothing to animate.
  for (int i = 0; i < 3; ++i) appendSample(history, 3, 2, 1.0);
  chart.setData(history, kNames);
  EXPECT_FALSE(chart.isAnimating());
}

// At twenty samples a second every sample restarts the animation; its first frame would show
// exactly what is on screen, so only the animation's steps paint, not the arrival itself. New
// points change the x range and are painted at once.
TEST(LiveChartTest, ArrivalOfASampleAddsNoPaintOfItsOwn) {
  LiveChart chart;
  PaintCounter counter;
  chart.installEventFilter(&counter);
  chart.resize(400, 330);
  chart.show();
  TelemetryHistory history;
  for (int i = 0; i < 9; ++i) appendSample(history, 5, 4, 0.5);
  chart.setData(history, kNames);
  ASSERT_TRUE(spinUntil([&] { return counter.paints > 0 && !chart.isAnimating(); }, 5s));

  history.clear();
  for (int i = 0; i < 9; ++i) appendSample(history, 3, 2, 1.0);
  counter.paints = 0;
  chart.setData(history, kNames);
  ASSERT_TRUE(chart.isAnimating());
  QCoreApplication::processEvents();  // the posted repaints, not yet an animation step
  EXPECT_EQ(counter.paints, 0);
  EXPECT_TRUE(spinUntil([&] { return counter.paints > 0; }, 5s)) << "the steps paint";

  ASSERT_TRUE(spinUntil([&] { return !chart.isAnimating(); }, 5s));
  for (int i = 0; i < 3; ++i) appendSample(history, 1, 1, 0.1);
  counter.paints = 0;
  chart.setData(history, kNames);
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.paints, 1) << "a new point shows at once";
}

// Values held for the chart's next frame (the chips) are released when that frame is not coming:
// a full history of a steady fan moves nothing, and a repaint for the pointer resolves that
// before the frame's timer fires.
TEST(LiveChartTest, AFrameThatDoesNotComeStillReleasesWhatWaitsForIt) {
  LiveChart chart;
  chart.resize(400, 330);
  chart.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
  TelemetryHistory history;
  for (int i = 0; i < TelemetryHistory::kCapacity; ++i) appendSample(history, 5, 4, 0.5);
  chart.setData(history, kNames);
  ASSERT_TRUE(spinUntil([&] { return !chart.isAnimating(); }, 5s));
  spinFor(50ms);  // its first paint
  int released = 0;
  QObject::connect(&chart, &LiveChart::frameStarting, [&] { ++released; });

  appendSample(history, 5, 4, 0.5);
  chart.setData(history, kNames);
  ASSERT_TRUE(chart.frameDue());  // a value shown now would wait for this frame
  QMouseEvent move(QEvent::MouseMove, QPointF(200, 150), QPointF(200, 150), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&chart, &move);
  chart.repaint();
  EXPECT_TRUE(spinUntil([&] { return released > 0; }, 1s));
  EXPECT_FALSE(chart.frameDue());
}

TEST(LiveChartTest, HiddenChartDoesNotAnimate) {
  LiveChart chart;
  TelemetryHistory history;
  for (int i = 0; i < 3; ++i) appendSample(history, 5, 4, 0.5);
  chart.setData(history, kNames);
  history.clear();
  for (int i = 0; i < 3; ++i) appendSample(history, 1, 1, 0.1);
  chart.setData(history, kNames);
  EXPECT_FALSE(chart.isAnimating());
}

// A window hidden in the tray: the running animation ends with the hide (no frames nobody sees,
// and what waits for its frame is released), and the first data after it is shown whole at once.
TEST(LiveChartTest, HidingEndsTheAnimationAndTheCatchUpIsNotAnimated) {
  LiveChart chart;
  chart.resize(400, 330);
  chart.show();
  int released = 0;
  QObject::connect(&chart, &LiveChart::frameStarting, [&] { ++released; });
  TelemetryHistory history;
  for (int i = 0; i < 6; ++i) appendSample(history, 5, 4, 0.5);
  chart.setData(history, kNames);
  ASSERT_FALSE(chart.isAnimating());  // the first points appear in place
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
  spinFor(50ms);  // their paint
  history.clear();
  for (int i = 0; i < 6; ++i) appendSample(history, 3, 2, 1.0);
  chart.setData(history, kNames);
  ASSERT_TRUE(chart.isAnimating());
  ASSERT_TRUE(chart.frameDue());

  released = 0;
  chart.hide();
  EXPECT_FALSE(chart.isAnimating());
  EXPECT_FALSE(chart.frameDue());
  EXPECT_EQ(released, 1);

  for (int i = 0; i < 9; ++i) appendSample(history, 1, 1, 0.1);
  chart.show();
  chart.setData(history, kNames);
  EXPECT_FALSE(chart.isAnimating()) << "the catch-up animates from an old picture";
  EXPECT_EQ(chart.series().pointCount(), 5);

  // From then on changes animate again.
  history.clear();
  for (int i = 0; i < 6; ++i) appendSample(history, 4, 3, 0.2);
  chart.setData(history, kNames);
  EXPECT_TRUE(chart.isAnimating());
}

TEST(LiveChartTest, PaintsFullHistoryWithAxesAndTooltip) {
  LiveChart chart;
  chart.resize(400, 330);
  const TelemetryHistory history = wavyHistory();
  chart.setData(history, kNames);
  ASSERT_EQ(chart.series().pointCount(), 1000);

  const QImage image = chart.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(image.size(), QSize(400, 330));
  EXPECT_TRUE(image.save(QStringLiteral(AEROLUX_UI_TEST_OUTPUT_DIR "/live_chart.png")));

  const QRect plot(LiveChart::kLeftAxisWidth, LiveChart::kTopMargin,
                   400 - LiveChart::kLeftAxisWidth - LiveChart::kRightAxisWidth,
                   330 - LiveChart::kTopMargin - LiveChart::kBottomAxisHeight);
  // Each series draws a line across the plot.
  EXPECT_GT(pixelsNear(image, live::kCyan, plot), 300);
  EXPECT_GT(pixelsNear(image, live::kLightBlueAccent, plot), 300);
  EXPECT_GT(pixelsNear(image, live::kOrange, plot), 300);
  // Labels sit in the reserved strips: cyan and light blue on the left, orange on the right.
  const QRect leftStrip(0, 0, LiveChart::kLeftAxisWidth - 1, 330);
  const QRect rightStrip(400 - LiveChart::kRightAxisWidth + 1, 0, LiveChart::kRightAxisWidth, 330);
  EXPECT_GT(pixelsNear(image, live::kCyan, leftStrip), 10);
  EXPECT_GT(pixelsNear(image, live::kLightBlueAccent, leftStrip), 10);
  EXPECT_GT(pixelsNear(image, live::kOrange, rightStrip), 10);
  EXPECT_EQ(pixelsNear(image, live::kOrange, leftStrip), 0);
  // The one-point current peak (plotted 5.0) survives the column reduction: orange near y = 5.
  const double peakY = plot.bottom() - 5.0 / 6.0 * plot.height();
  EXPECT_GT(pixelsNear(image, live::kOrange, QRect(plot.left(), int(peakY) - 3, plot.width(), 6)),
            0);

  const QPoint hover(plot.center().x(), plot.bottom() - 20);
  QMouseEvent move(QEvent::MouseMove, hover, chart.mapToGlobal(hover), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&chart, &move);
  const QImage hovered = chart.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_TRUE(hovered.save(QStringLiteral(AEROLUX_UI_TEST_OUTPUT_DIR "/live_chart_hover.png")));
  EXPECT_NE(hovered, image);

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&chart, &leave);
  EXPECT_EQ(chart.grab().toImage().convertToFormat(QImage::Format_ARGB32), image);
}

// Animation frames repaint only the bands the lines move in; once the lines settle, the window
// shows exactly what a chart given only the final data paints: no trace of the lines before.
TEST(LiveChartTest, AnimationLeavesNoTraceOnScreen) {
  LiveChart chart;
  chart.resize(400, 330);
  chart.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
  TelemetryHistory history;
  const auto fill = [&](int samples, double vbus, double vbat, double ibat) {
    history.clear();
    for (int i = 0; i < samples; ++i) {
      appendSample(history, vbus + 0.2 * std::sin(i / 40.0), vbat, ibat + 0.1 * (i % 3));
    }
  };
  const struct {
    int samples;
    double vbus, vbat, ibat;
  } steps[] = {
      {TelemetryHistory::kCapacity, 5.5, 4.0, 0.8},  // first picture
      {TelemetryHistory::kCapacity, 1.0, 3.0, 0.1},  // every line moves down
      {TelemetryHistory::kCapacity, 2.0, 5.0, 2.5},  // and up, across each other
      {600, 4.0, 0.5, 1.0},                          // fewer points: new axes
      {600, 4.5, 0.7, 1.2},
  };
  for (const auto& step : steps) {
    fill(step.samples, step.vbus, step.vbat, step.ibat);
    chart.setData(history, kNames);
    ASSERT_TRUE(spinUntil([&] { return !chart.isAnimating(); }, 5s));
    spinFor(100ms);
    LiveChart fresh;
    fresh.resize(chart.size());
    fresh.setData(history, kNames);
    const QImage expected = fresh.grab().toImage();
    // A whole repaint from the plot image the frames left behind shows the same.
    EXPECT_EQ(chart.grab().toImage(), expected) << step.samples << " samples, supply " << step.vbus;
    const QImage screen = chart.screen()->grabWindow(chart.winId()).toImage();
    ASSERT_EQ(screen.size(), expected.size());
    EXPECT_EQ(screen.convertToFormat(QImage::Format_RGB32),
              expected.convertToFormat(QImage::Format_RGB32))
        << step.samples << " samples, supply " << step.vbus;
  }
}

TEST(LiveChartTest, EmptyAndTinyChartsPaint) {
  LiveChart chart;
  TelemetryHistory history;
  chart.setData(history, kNames);
  for (QSize size : {QSize(400, 330), QSize(10, 10), QSize(1, 1)}) {
    chart.resize(size);
    EXPECT_FALSE(chart.grab().isNull());
  }
  for (int i = 0; i < 3; ++i) appendSample(history, 5, 4, 0.5);
  chart.setData(history, kNames);
  chart.resize(400, 330);
  EXPECT_FALSE(chart.grab().isNull());
}

TEST(LiveChartTest, IsAnAccessibleChartThatSummarisesTheNewestPoint) {
  LiveChart chart;
  TelemetryHistory history;
  for (int i = 0; i < 3; ++i) appendSample(history, 5.01, 4.12, 0.73);
  chart.setData(history, kNames);

  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&chart);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Chart);
  EXPECT_EQ(accessible->text(QAccessible::Name), "Live Data");
  EXPECT_EQ(accessible->text(QAccessible::Description),
            "Newest at 0:00: Vpwr 5.0 V, Vbat 4.1 V, Ibat 0.73 A");
  EXPECT_FALSE(accessible->state().focusable);
  // Nothing to press: at most the generic actions, and not even focus.
  if (QAccessibleActionInterface* actions = accessible->actionInterface()) {
    EXPECT_TRUE(actions->actionNames().isEmpty())
        << actions->actionNames().join(", ").toStdString();
  }
}

}  // namespace
}  // namespace aerolux::test
