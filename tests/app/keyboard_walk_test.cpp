#include <QPlainTextEdit>
#include <QPointer>

#include "curve_upload.h"
#include "device_dialog.h"
#include "keyboard_fixture.h"
#include "slidable_line_chart.h"

namespace aerolux::test {
namespace {

using namespace std::chrono_literals;

using KeyboardWalkTest = KeyboardAppTest;

bool isChart(QWidget* w) { return qobject_cast<SlidableLineChartBase*>(w) != nullptr; }

TEST_F(KeyboardWalkTest, FromSelectDeviceToAGearCommandAndACurveUpload) {
  // The window gives the focus to its one control; Tab shows where it is.
  press(Qt::Key_Tab);
  ASSERT_TRUE(tabTo(named("Select Device")));
  QWidget* fab = focused();
  const QImage fabFocused = fab->grab().toImage();
  press(Qt::Key_Space);
  QPointer<MyDialog> dialog;
  ASSERT_TRUE(spinUntil([&] { return (dialog = window->findChild<MyDialog*>()) != nullptr; }));
  ASSERT_TRUE(spinUntil([&] { return dialog->isVisible() && focused() && focused()->window() == dialog; }))
      << describe(focused());
  EXPECT_NE(fab->grab().toImage(), fabFocused) << "the focused button showed no focus";

  // The first scan runs after 2 s; the meters answer their queries after it.
  ASSERT_TRUE(spinUntil([&] { return dialog->discovery().entries().size() == 3; }, 6s));
  spinFor(100ms);
  ASSERT_TRUE(tabTo(named("Select Ventaro")));
  EXPECT_TRUE(showsFocus(focused()));
  // Each scan (every 2 s) reports the list again; the focus stays where the user put it.
  QWidget* selectAction = focused();
  spinFor(2500ms);
  EXPECT_EQ(focused(), selectAction) << describe(focused());
  ASSERT_TRUE(tabTo(named("Select Ventaro")));
  press(Qt::Key_Space);
  ASSERT_TRUE(spinUntil([&] { return dialog.isNull() || !dialog->isVisible(); }));
  ASSERT_FALSE(state().device.isNull());
  EXPECT_EQ(state().deviceSn, "VT2A01");
  ASSERT_TRUE(spinUntil([&] { return state().samples.size() > 0; }, 2s));
  ASSERT_NE(focused(), nullptr) << "the focus did not come back to the window";

  ASSERT_TRUE(tabTo(named("Gear 2")));
  EXPECT_TRUE(showsFocus(focused()));
  press(Qt::Key_Space);
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(fan().gear, 2);
  EXPECT_EQ(state().selectedGear, 1);
  ASSERT_FALSE(state().sendLog.isEmpty());
  EXPECT_TRUE(state().sendLog.first().endsWith("OK.Command<GEAR=2,>")) << state().sendLog.first().toStdString();
  auto* log = window->findChild<QPlainTextEdit*>("sendLogView");
  ASSERT_NE(log, nullptr);
  spinFor(20ms);
  EXPECT_TRUE(log->toPlainText().startsWith(state().sendLog.first()));

  ASSERT_TRUE(tabTo(named("Curve"), true));
  EXPECT_TRUE(showsFocus(focused()));
  press(Qt::Key_Space);
  ASSERT_TRUE(spinUntil([&] { return state().pageIndex == 1; }, 1s));
  // The page transition and the chart's reveal.
  spinFor(1500ms);

  ASSERT_TRUE(tabTo(isChart));
  auto* chart = static_cast<SlidableLineChartBase*>(focused());
  EXPECT_EQ(chart->focusedPoint(), 0);
  for (int i = 0; i < 3; ++i) press(Qt::Key_Right);
  EXPECT_EQ(chart->focusedPoint(), 3);
  const double before = state().curveOptions.first().values()[3];
  press(Qt::Key_Up);
  press(Qt::Key_Up);
  spinFor(20ms);
  EXPECT_EQ(before, 40.0);
  ASSERT_EQ(state().curveOptions.first().values()[3], 50.0);
  EXPECT_EQ(chart->pointValue(3), 50.0);

  // Tab visits the remaining points, then leaves the chart; the ring goes with the focus.
  ASSERT_TRUE(tabTo([&](QWidget*) { return chart->focusedPoint() == chart->pointCount() - 1; }));
  const QImage chartFocused = chart->grab().toImage();
  ASSERT_TRUE(tabTo([&](QWidget* w) { return w != chart; }, false, 1));
  EXPECT_NE(chart->grab().toImage(), chartFocused) << "the chart showed no focus";

  ASSERT_TRUE(tabTo(named("Set Curve")));
  EXPECT_TRUE(showsFocus(focused()));
  press(Qt::Key_Space);
  EXPECT_TRUE(state().busy);
  EXPECT_EQ(state().selectedGear, -1);
  ASSERT_TRUE(waitIdle());
  const QList<double> curve = state().curveOptions.first().values();
  const auto expected = expandCurve(curve, state().pointsPerGroup);
  const auto f = fan();
  ASSERT_EQ(f.curve_count, int(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(int(f.curve[i]), int(expected[i])) << i;
  EXPECT_EQ(f.curve_seconds, state().timeCycle);
}

}  // namespace
}  // namespace aerolux::test
