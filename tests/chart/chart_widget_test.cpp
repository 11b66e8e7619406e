// The chart as a widget on screen: mouse drags through QTest, the keyboard path, the theme
// provider, accessibility and the animation's repaint policy.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "chart_fixture.h"
#include "theme/slidable_line_chart_theme.h"

namespace aerolux::test {
namespace {

using ThemeData = SlidableLineChartThemeData<CoordinateType>;
using Theme = SlidableLineChartTheme<CoordinateType>;
using Style = CoordinatesStyle<CoordinateType>;

ThemeData systemTheme(QColor primary = QColor(0x67, 0x50, 0xA4)) {
  QColor fill = primary;
  fill.setAlphaF(0.5f);
  return ThemeData({Style(CoordinateType::defaultType, primary, std::nullopt, primary, fill)}, 0.5);
}

// A window laid out like the Curve page's chart column: a field to tab from, then the chart
// (500 x 400 area inside margins 30/40/0/40) wrapped in its theme.
struct Window {
  explicit Window(ChartConfig config = systemConfig())
      : host(QSize(500, 400), QMargins(30, 40, 0, 40), std::move(config)) {
    auto* layout = new QVBoxLayout(&root);
    layout->setContentsMargins(0, 0, 0, 0);
    before = new QLineEdit(&root);
    layout->addWidget(before);
    theme = new Theme(systemTheme(), host.chart.release());
    chart = static_cast<Chart*>(theme->child());
    chart->setFixedSize(530, 480);
    layout->addWidget(theme);
    after = new QLineEdit(&root);
    layout->addWidget(after);
    // The host object keeps talking to the chart that the window now owns.
    host.chart.reset(chart);
    root.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&root));
  }
  ~Window() { (void)host.chart.release(); }

  QWidget root;
  ChartHost host;
  QLineEdit* before = nullptr;
  QLineEdit* after = nullptr;
  Theme* theme = nullptr;
  Chart* chart = nullptr;
};

TEST(ChartWidgetTest, DraggingPointThreeMovesItInSlideSteps) {
  Window w;
  ChartHost& host = w.host;
  QPoint p = host.pointCentre(3).toPoint();
  QTest::mousePress(w.chart, Qt::LeftButton, {}, p);
  // Sideways first: no drag is recognised and nothing changes.
  for (int dx : {10, 40, 80, -60}) QTest::mouseMove(w.chart, p + QPoint(dx, 2));
  EXPECT_EQ(host.changes, 0);
  // Now up in small steps, past the top, and back down past the bottom.
  QList<double> seen;
  for (int y = p.y(); y > 0; y -= 3) {
    QTest::mouseMove(w.chart, QPoint(p.x() + (y % 7), y));
    if (!host.reports.isEmpty()) seen.append(host.values()[3]);
  }
  for (int y = 0; y < w.chart->height(); y += 4) {
    QTest::mouseMove(w.chart, QPoint(p.x() - (y % 5), y));
    seen.append(host.values()[3]);
  }
  QTest::mouseRelease(w.chart, Qt::LeftButton, {}, QPoint(p.x(), w.chart->height() - 1));
  ASSERT_FALSE(seen.isEmpty());
  EXPECT_EQ(seen.first(), 45.0);  // the first vertical step above the drag distance
  EXPECT_TRUE(seen.contains(100.0));
  EXPECT_TRUE(seen.contains(20.0));
  for (double v : seen) {
    EXPECT_GE(v, 20.0);
    EXPECT_LE(v, 100.0);
    EXPECT_EQ(std::fmod(v, 5.0), 0.0) << v;
  }
  // Only point 3 ever moved, and the host's list is what the chart now shows.
  for (int i = 0; i < 10; ++i) {
    if (i != 3) {
      EXPECT_EQ(host.values()[i], 40.0);
    }
  }
  EXPECT_EQ(host.starts, 1);
  EXPECT_EQ(host.ends, 1);
  w.chart->ensureLayout();
  EXPECT_EQ(w.chart->pointValue(3), 20.0);
  EXPECT_DOUBLE_EQ(host.pointCentre(3).y(), 40 + 18 + 364.0);

  // A horizontal drag of the same point afterwards changes nothing at all.
  const int changes = host.changes;
  p = host.pointCentre(3).toPoint();
  QTest::mousePress(w.chart, Qt::LeftButton, {}, p);
  QTest::mouseMove(w.chart, p + QPoint(-150, 0));
  QTest::mouseMove(w.chart, p + QPoint(150, 0));
  QTest::mouseRelease(w.chart, Qt::LeftButton, {}, p + QPoint(150, 0));
  EXPECT_EQ(host.changes, changes);
}

TEST(ChartWidgetTest, KeyboardMovesTheFocusedPointBySlideSteps) {
  Window w;
  ChartHost& host = w.host;
  w.root.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w.root));
  w.before->setFocus();
  QTest::keyClick(w.before, Qt::Key_Tab);
  ASSERT_TRUE(w.chart->hasFocus());
  EXPECT_EQ(w.chart->focusedPoint(), 0);

  QTest::keyClick(w.chart, Qt::Key_Right);
  QTest::keyClick(w.chart, Qt::Key_Tab);
  QTest::keyClick(w.chart, Qt::Key_Right);
  QTest::keyClick(w.chart, Qt::Key_Left);
  QTest::keyClick(w.chart, Qt::Key_Tab);
  EXPECT_EQ(w.chart->focusedPoint(), 3);
  ASSERT_TRUE(w.chart->hasFocus());

  QTest::keyClick(w.chart, Qt::Key_Up);
  ASSERT_EQ(host.changes, 1);
  EXPECT_EQ(host.values()[3], 45.0);
  for (int i = 0; i < 20; ++i) QTest::keyClick(w.chart, Qt::Key_Up);
  EXPECT_EQ(host.values()[3], 100.0);
  const int atTop = host.changes;
  EXPECT_EQ(atTop, 1 + 11);  // 45 -> 100 in eleven steps, then nothing more to report
  for (int i = 0; i < 20; ++i) QTest::keyClick(w.chart, Qt::Key_Down);
  EXPECT_EQ(host.values()[3], 20.0);
  EXPECT_EQ(host.starts, 0);  // keys report like a drag step, not like a whole drag

  // Shift+Tab walks back through the points; Tab past the last point leaves the chart.
  QTest::keyClick(w.chart, Qt::Key_Backtab);
  EXPECT_EQ(w.chart->focusedPoint(), 2);
  w.chart->setFocusedPoint(9);
  QTest::keyClick(w.chart, Qt::Key_Tab);
  EXPECT_TRUE(w.after->hasFocus());
  QTest::keyClick(w.after, Qt::Key_Backtab);
  EXPECT_TRUE(w.chart->hasFocus());
  EXPECT_EQ(w.chart->focusedPoint(), 9);
}

TEST(ChartWidgetTest, FocusRingIsDrawnAroundTheFocusedPoint) {
  Window w;
  w.chart->slidableAnimationController()->setValue(1.0);
  w.chart->auxiliaryAnimationController()->setValue(1.0);
  w.root.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w.root));
  const QImage unfocused = w.chart->grab().toImage();
  w.chart->setFocus(Qt::TabFocusReason);
  w.chart->setFocusedPoint(6);
  const QImage focused = w.chart->grab().toImage();
  const QRect ring = w.chart->pointRect(6).toAlignedRect().adjusted(-4, -4, 4, 4);
  int differing = 0, elsewhere = 0;
  for (int y = 0; y < focused.height(); ++y) {
    for (int x = 0; x < focused.width(); ++x) {
      if (focused.pixel(x, y) == unfocused.pixel(x, y)) continue;
      (ring.contains(x, y) ? differing : elsewhere)++;
    }
  }
  EXPECT_GT(differing, 50);
  EXPECT_EQ(elsewhere, 0);
}

TEST(ChartWidgetTest, EqualThemeRebuildsNothingADifferentOneRebuilds) {
  Window w;
  ASSERT_TRUE(spinUntil([&] { return w.chart->slidableAnimationController()->isCompleted(); }));
  spinFor(std::chrono::milliseconds(50));
  const int layouts = w.chart->layoutCount();
  const int paints = w.chart->paintCount();
  ASSERT_GT(paints, 0);

  w.theme->setData(systemTheme());  // a new value, equal to the old one
  spinFor(std::chrono::milliseconds(100));
  EXPECT_EQ(w.chart->layoutCount(), layouts);
  EXPECT_EQ(w.chart->paintCount(), paints);

  w.theme->setData(systemTheme(Qt::darkGreen));
  ASSERT_TRUE(spinUntil([&] { return w.chart->paintCount() > paints; }));
  EXPECT_EQ(w.chart->layoutCount(), layouts + 1);
  ASSERT_NE(w.chart->painter(), nullptr);
}

enum class OtherCurve { first, second };

TEST(ChartThemeTest, LookupFindsTheNearestProviderOfExactlyThatType) {
  QWidget leaf;
  EXPECT_FALSE(Theme::maybeOf(&leaf).has_value());

  auto* inner = new QWidget;
  auto* leafInside = new QWidget(inner);
  Theme outer(systemTheme());
  outer.setChild(new SlidableLineChartTheme<OtherCurve>(
      SlidableLineChartThemeData<OtherCurve>({}, 0.9), inner));
  // The provider for another enum lies nearer; the lookup passes it by.
  const auto found = Theme::maybeOf(leafInside);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->smooth(), 0.5);
  EXPECT_EQ(SlidableLineChartTheme<OtherCurve>::maybeOf(leafInside)->smooth(), 0.9);

  auto* nearest = new Theme(ThemeData({}, 0.1), new QWidget, leafInside);
  EXPECT_EQ(Theme::maybeOf(nearest->child())->smooth(), 0.1);
}

TEST(ChartThemeTest, DependentsAreToldOnlyOfRealChanges) {
  struct Dependent : QWidget {
    int told = 0;
    bool event(QEvent* e) override {
      if (e->type() == SlidableLineChartThemeBase::dependencyChangedEventType()) ++told;
      return QWidget::event(e);
    }
  };
  auto* dependent = new Dependent;
  Theme theme(systemTheme(), dependent);
  ASSERT_TRUE(Theme::maybeOf(dependent).has_value());
  ASSERT_TRUE(Theme::maybeOf(dependent).has_value());  // registering twice tells once
  EXPECT_FALSE(theme.updateShouldNotify(systemTheme()));
  theme.setData(systemTheme());
  EXPECT_EQ(dependent->told, 0);
  theme.setData(ThemeData({}, 0.5));
  EXPECT_EQ(dependent->told, 1);
  theme.setData(ThemeData({}, 0.5));
  EXPECT_EQ(dependent->told, 1);
}

TEST(ChartWidgetTest, RepaintsOnlyWhileTheRevealRuns) {
  Window w;
  AnimationController* reveal = w.chart->slidableAnimationController();
  EXPECT_TRUE(reveal->isAnimating());
  const int early = w.chart->paintCount();
  ASSERT_TRUE(spinUntil([&] { return reveal->isCompleted(); }));
  EXPECT_GT(w.chart->paintCount(), early + 5);  // frames while it ran
  spinFor(std::chrono::milliseconds(50));
  const int settled = w.chart->paintCount();
  spinFor(std::chrono::milliseconds(300));
  EXPECT_EQ(w.chart->paintCount(), settled);
}

TEST(ChartAccessibilityTest, PanelWithOneVerticalSliderPerPoint) {
  Window w;
  QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(w.chart);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->role(), QAccessible::Pane);
  EXPECT_EQ(panel->text(QAccessible::Name), "Natural Curve");
  ASSERT_EQ(panel->childCount(), 10);

  QAccessibleInterface* point = panel->child(3);
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->role(), QAccessible::Slider);
  EXPECT_EQ(point->text(QAccessible::Name), "Point 4");
  EXPECT_EQ(point->parent(), panel);
  EXPECT_EQ(panel->indexOfChild(point), 3);
  EXPECT_EQ(panel->child(3), point);
  EXPECT_TRUE(point->rect().contains(w.chart->mapToGlobal(w.host.pointCentre(3).toPoint())));

  QAccessibleValueInterface* value = point->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->currentValue().toDouble(), 40.0);
  EXPECT_EQ(value->minimumValue().toDouble(), 20.0);
  EXPECT_EQ(value->maximumValue().toDouble(), 100.0);
  EXPECT_EQ(value->minimumStepSize().toDouble(), 5.0);

  // Setting a value is posted to the loop, snapped to a slide step and reported as a step.
  value->setCurrentValue(73.0);
  EXPECT_EQ(w.host.changes, 0);
  ASSERT_TRUE(spinUntil([&] { return w.host.changes == 1; }));
  EXPECT_EQ(w.host.values()[3], 75.0);
  w.chart->ensureLayout();
  EXPECT_EQ(value->currentValue().toDouble(), 75.0);

  QAccessibleActionInterface* actions = point->actionInterface();
  ASSERT_NE(actions, nullptr);
  actions->doAction(QAccessibleActionInterface::decreaseAction());
  ASSERT_TRUE(spinUntil([&] { return w.host.changes == 2; }));
  EXPECT_EQ(w.host.values()[3], 70.0);
}

}  // namespace
}  // namespace aerolux::test
