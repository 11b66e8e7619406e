/*
 * Drives the whole console with simulated key presses and checks the result in three places: which
 * widget has the focus, what the page state holds, and what reached the simulated fan. Walks find
 * controls by accessible name, so renaming a control breaks them even when it still works. Since a
 * key goes to whatever has the focus at that moment, order matters: tests wait for a dialog, a
 * page change or a send to finish before the next press. One test also clicks with the mouse, to
 * contrast its focus look with that of the keyboard.
 */
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "curve_upload.h"
#include "device_dialog.h"
#include "keyboard_conventions.h"
#include "keyboard_fixture.h"
#include "slidable_line_chart.h"

namespace aerolux::test {
namespace {

using namespace std::chrono_literals;

class KeyboardWalkTest : public KeyboardAppTest {
 protected:
  // Names along the whole Tab cycle, starting at `first`; the chart's ten stops count once.
  std::vector<std::string> tabCycle(const QString& first = QStringLiteral("Basic")) {
    // The walk must start at a widget with a single Tab stop. The chart keeps the focus while Tab
    // moves through its points, so starting there would end the walk after one press.
    std::vector<std::string> names;
    // EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns a vector.
    EXPECT_TRUE(tabTo(named(first)));
    QWidget* start = focused();
    for (int i = 0; i < 80; ++i) {
      const std::string name = accessibleName(focused()).toStdString();
      // Only neighbouring repeats are merged. Two adjacent controls with the same name would
      // therefore show up as one entry.
      if (names.empty() || names.back() != name) names.push_back(name);
      press(Qt::Key_Tab);
      // Compares the widget, not its name, and returns before the start is added a second time.
      if (focused() == start) return names;
    }
    ADD_FAILURE() << "Tab never came back to " << first.toStdString();
    return names;
  }
};

// Matches on the shared base class; for any other widget qobject_cast gives null.
bool isChart(QWidget* w) { return qobject_cast<SlidableLineChartBase*>(w) != nullptr; }

TEST_F(KeyboardWalkTest, FromSelectDeviceToAGearCommandAndACurveUpload) {
  // The window gives the focus to its one control; Tab shows where it is.
  press(Qt::Key_Tab);
  ASSERT_TRUE(tabTo(named("Select Device")));
  QWidget* fab = focused();
  // Kept to compare with the same button once the dialog has taken the focus: if both pictures are
  // equal, the focus was never visible.
  const QImage fabFocused = fab->grab().toImage();
  press(Qt::Key_Space);
  QPointer<MyDialog> dialog;
  // The QPointer turns null if the dialog is deleted, which is why later waits for its closing
  // accept either null or hidden.
  ASSERT_TRUE(spinUntil([&] { return (dialog = window->findChild<MyDialog*>()) != nullptr; }));
  // Visible is not enough: until the focus is inside the dialog, the next key would go to the main
  // window.
  ASSERT_TRUE(spinUntil([&] {
    return dialog->isVisible() && focused() && focused()->window() == dialog;
  })) << describe(focused());
  EXPECT_NE(fab->grab().toImage(), fabFocused) << "the focused button showed no focus";

  // The first scan runs after 2 s; the meters answer their queries after it.
  ASSERT_TRUE(spinUntil([&] { return dialog->discovery().entries().size() == 3; }, 6s));
  spinFor(100ms);
  // Built from the discovered entries in their own order, so the Tab order must follow the list,
  // with the cancel button ahead of it.
  std::vector<std::string> dialogStops{"Cancle"};
  for (const DeviceEntry& entry : dialog->discovery().entries()) {
    dialogStops.push_back((entry.isFan() ? "Select " : "Meter ") +
                          entry.device.productString().toStdString());
  }
  EXPECT_EQ(tabCycle("Cancle"), dialogStops);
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
  // showsFocus tabs away and back, so on success the focus is on Gear 2 again and the Space below
  // presses it.
  EXPECT_TRUE(showsFocus(focused()));
  press(Qt::Key_Space);
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(fan().gear, 2);
  // The state counts gears from 0 and the fan from 1: Gear 2 is index 1 here and 2 in the
  // simulated fan.
  EXPECT_EQ(state().selectedGear, 1);
  ASSERT_FALSE(state().sendLog.isEmpty());
  EXPECT_TRUE(state().sendLog.first().endsWith("OK.Command<GEAR=2,>"))
      << state().sendLog.first().toStdString();
  auto* log = window->findChild<QPlainTextEdit*>("sendLogView");
  ASSERT_NE(log, nullptr);
  spinFor(20ms);
  EXPECT_TRUE(log->toPlainText().startsWith(state().sendLog.first()));

  // Backwards, because Curve comes before the gear buttons in the Tab order.
  ASSERT_TRUE(tabTo(named("Curve"), true));
  EXPECT_TRUE(showsFocus(focused()));
  press(Qt::Key_Space);
  ASSERT_TRUE(spinUntil([&] { return state().pageIndex == 1; }, 1s));
  // The page transition and the chart's reveal.
  spinFor(1500ms);

  ASSERT_TRUE(tabTo(isChart));
  // The cast relies on tabTo having succeeded with isChart, which tested this very type.
  auto* chart = static_cast<SlidableLineChartBase*>(focused());
  EXPECT_EQ(chart->focusedPoint(), 0);
  for (int i = 0; i < 3; ++i) press(Qt::Key_Right);
  EXPECT_EQ(chart->focusedPoint(), 3);
  // Point 3 starts at 40, and two Up presses bring it to 50. The state and the chart are both
  // checked, since the edit must reach the one and be drawn by the other.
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
  // The limit of 1 allows a single Tab: from the last point it must leave the chart at once.
  ASSERT_TRUE(tabTo([&](QWidget* w) { return w != chart; }, false, 1));
  EXPECT_NE(chart->grab().toImage(), chartFocused) << "the chart showed no focus";

  ASSERT_TRUE(tabTo(named("Set Curve")));
  EXPECT_TRUE(showsFocus(focused()));
  press(Qt::Key_Space);
  EXPECT_TRUE(state().busy);
  // Sending a curve drops the gear choice; -1 means that no gear is selected.
  EXPECT_EQ(state().selectedGear, -1);
  ASSERT_TRUE(waitIdle());
  const QList<double> curve = state().curveOptions.first().values();
  const auto expected = expandCurve(curve, state().pointsPerGroup);
  const auto f = fan();
  // Must stop the test on a mismatch, because the loop below indexes the fan's curve by the
  // expected size.
  ASSERT_EQ(f.curve_count, int(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(int(f.curve[i]), int(expected[i])) << i;
  EXPECT_EQ(f.curve_seconds, state().timeCycle);
}

TEST_F(KeyboardWalkTest, DialogKeepsTheFocusOnItsActionWhenTheListChanges) {
  press(Qt::Key_Tab);
  ASSERT_TRUE(tabTo(named("Select Device")));
  press(Qt::Key_Return);
  QPointer<MyDialog> dialog;
  ASSERT_TRUE(spinUntil([&] { return (dialog = window->findChild<MyDialog*>()) != nullptr; }));
  ASSERT_TRUE(spinUntil([&] { return dialog->discovery().entries().size() == 3; }, 6s));
  spinFor(50ms);
  ASSERT_TRUE(tabTo(named("Meter MAVEK.M200")));

  // The first meter leaves; the list is drawn anew without it.
  ASSERT_EQ(sim.unplug("250101"), 0);
  // Scans run every 2 s, so 4 s leaves room for the one that notices the missing meter.
  ASSERT_TRUE(spinUntil([&] { return dialog->discovery().entries().size() == 2; }, 4s));
  spinFor(50ms);
  // Compares the name, not the pointer, so it holds whether the redrawn list reuses the widget or
  // makes a new one.
  EXPECT_EQ(accessibleName(focused()).toStdString(), "Meter MAVEK.M200");
  EXPECT_EQ(focused()->window(), dialog.data());

  ASSERT_EQ(sim.unplug("250102"), 0);
  ASSERT_TRUE(spinUntil([&] { return dialog->discovery().entries().size() == 1; }, 4s));
  spinFor(50ms);
  // With no meter left, the focus must move to the remaining entry, not to the cancel button or
  // out of the dialog.
  EXPECT_EQ(accessibleName(focused()).toStdString(), "Select Ventaro");

  ASSERT_TRUE(tabTo(named("Cancle")));
  press(Qt::Key_Space);
  ASSERT_TRUE(spinUntil([&] { return dialog.isNull() || !dialog->isVisible(); }));
  EXPECT_TRUE(state().device.isNull());
  EXPECT_EQ(accessibleName(focused()).toStdString(), "Select Device");
}

TEST_F(KeyboardWalkTest, TabVisitsEveryControlInReadingOrderAndEachShowsItsFocus) {
  chooseFan();
  press(Qt::Key_Tab);
  const std::vector<std::string> basic = tabCycle();
  // Set is absent because no gear has been chosen yet; the tests that need it select a gear first.
  EXPECT_EQ(basic, (std::vector<std::string>{"Basic", "Curve", "Profiles", "Enable Ctrl",
                                             "Safely Ctrl", "Gear 1", "Gear 2", "Gear 3", "Gear 4",
                                             "Reset to Default", "PWM", "Clean", "Send Log",
                                             "Record", "Current Data", "Select Device"}));
  for (const std::string& name : basic) {
    ASSERT_TRUE(tabTo(named(QString::fromStdString(name))));
    EXPECT_TRUE(showsFocus(focused()));
  }

  ASSERT_TRUE(tabTo(named("Curve")));
  press(Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return state().pageIndex == 1; }));
  spinFor(400ms);
  EXPECT_EQ(tabCycle(),
            (std::vector<std::string>{"Basic", "Curve", "Profiles", "Enable Ctrl", "Safely Ctrl",
                                      "Natural Curve", "Curve File", "Choose Curve File",
                                      "Load Curve File", "Save Curve File", "Time Cycle",
                                      "Point per Group", "Set Curve", "Reset to Default", "Clean",
                                      "Send Log", "Record", "Current Data", "Select Device"}));
  // The navigation, switches and log controls were already tested on the Basic page, so they are
  // not repeated here.
  for (const char* name : {"Curve File", "Choose Curve File", "Load Curve File", "Save Curve File",
                           "Time Cycle", "Point per Group", "Set Curve", "Reset to Default"}) {
    ASSERT_TRUE(tabTo(named(name)));
    EXPECT_TRUE(showsFocus(focused()));
  }
}

TEST_F(KeyboardWalkTest, BasicPageControlsWorkFromTheKeyboard) {
  chooseFan();
  press(Qt::Key_Tab);

  ASSERT_TRUE(tabTo(named("Enable Ctrl")));
  press(Qt::Key_Space);
  EXPECT_FALSE(state().enableCtrl);
  press(Qt::Key_Space);
  EXPECT_TRUE(state().enableCtrl);
  ASSERT_TRUE(tabTo(named("Safely Ctrl")));
  press(Qt::Key_Space);
  EXPECT_TRUE(state().safelyCtrl);

  ASSERT_TRUE(tabTo(named("Gear 1")));
  press(Qt::Key_Return);
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(state().selectedGear, 0);

  ASSERT_TRUE(tabTo(named("PWM")));
  // With gear 1 chosen the value starts at 20, so three steps of one give 23.
  for (int i = 0; i < 3; ++i) press(Qt::Key_Right);
  EXPECT_EQ(state().gearPwm, 23);
  press(Qt::Key_End);
  EXPECT_EQ(state().gearPwm, 100);
  press(Qt::Key_Home);
  press(Qt::Key_PageUp);
  EXPECT_EQ(state().gearPwm, 30);

  ASSERT_TRUE(tabTo(named("Set"), true));
  press(Qt::Key_Space);
  ASSERT_TRUE(waitIdle());
  ASSERT_TRUE(tabTo(named("Reset to Default"), true));
  press(Qt::Key_Space);
  ASSERT_TRUE(waitIdle());
  // Safely Ctrl is on, so GEAR=0 follows the command in every write; with it off, the next test
  // sees a bare "GSET1=20,". The 30 is the slider value left by Home and PageUp, and the 1 in
  // GSET1 is the chosen gear.
  EXPECT_EQ(writes(), (QStringList{"GEAR=1,GEAR=0,", "GSET1=30,GEAR=0,", "GCLR=0,GEAR=0,"}));

  ASSERT_TRUE(tabTo(named("Clean")));
  press(Qt::Key_Space);
  EXPECT_TRUE(state().sendLog.isEmpty());

  ASSERT_TRUE(tabTo(named("Current Data")));
  press(Qt::Key_Space);
  EXPECT_FALSE(state().notifyOn);
  press(Qt::Key_Space);
  EXPECT_TRUE(state().notifyOn);

  ASSERT_TRUE(tabTo(named("Curve")));
  press(Qt::Key_Space);
  EXPECT_EQ(state().pageIndex, 1);
  ASSERT_TRUE(tabTo(named("Basic"), true));
  press(Qt::Key_Return);
  EXPECT_EQ(state().pageIndex, 0);
}

// Enter (of either block) and Return press the focused push button as Space does. A button that
// disables itself for its send leaves the window without focus (the next arrow key changes nothing)
// and takes the focus back afterwards; a click gives no focus look, the keyboard does.
TEST_F(KeyboardWalkTest, EnterPressesTheFocusedButtonWhichKeepsTheFocus) {
  chooseFan();
  // Selecting a gear makes Set reachable and puts the PWM value at 20, which the checks below
  // count on.
  page->tapGear(0);
  ASSERT_TRUE(waitIdle());
  press(Qt::Key_Tab);
  ASSERT_TRUE(tabTo(named("Set")));
  QWidget* set = focused();
  EXPECT_TRUE(set->property(kKeyboardFocusProperty).toBool());
  // The keypad's Enter, as a keyboard sends it.
  press(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_TRUE(state().busy);
  // If the focus slid on to the slider while Set is disabled, the next arrow key would silently
  // change the value about to be used.
  EXPECT_NE(focused(), page->view().findChild<QWidget*>("pwmSlider"));
  // Calls keyClick directly because press() fails when nothing has the focus, which is an expected
  // state here.
  if (focused()) QTest::keyClick(focused(), Qt::Key_Right);
  EXPECT_EQ(state().gearPwm, 20);
  ASSERT_TRUE(waitIdle());
  spinFor(20ms);
  EXPECT_EQ(focused(), set);
  EXPECT_TRUE(set->property(kKeyboardFocusProperty).toBool());
  press(Qt::Key_Return);
  ASSERT_TRUE(waitIdle());
  // The filter drops the earlier gear command. Exactly two writes remain, one for Enter and one
  // for Return, so neither key fires twice.
  EXPECT_EQ(writes().filter("GSET1"), (QStringList{"GSET1=20,", "GSET1=20,"}));

  emit page->view().pageSelected(1);
  spinFor(300ms);
  auto* setCurve = window->findChild<CurvePage*>()->findChild<QPushButton*>();
  ASSERT_NE(setCurve, nullptr);
  QTest::mouseClick(setCurve, Qt::LeftButton);
  EXPECT_EQ(focused(), setCurve);
  EXPECT_FALSE(setCurve->property(kKeyboardFocusProperty).toBool());
  // The click started a curve upload; it has to end before the dialog is opened.
  ASSERT_TRUE(spinUntil([&] { return !state().busy; }, 10s));

  page->openDeviceDialog();
  QPointer<MyDialog> dialog;
  ASSERT_TRUE(spinUntil([&] { return (dialog = window->findChild<MyDialog*>()) != nullptr; }));
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  // The dialog was opened from code, not by a key, so none of its buttons may carry the keyboard
  // look yet.
  for (auto* button : dialog->findChildren<QAbstractButton*>()) {
    EXPECT_FALSE(button->property(kKeyboardFocusProperty).toBool())
        << accessibleName(button).toStdString();
  }
  ASSERT_TRUE(tabTo(named("Cancle")));
  press(Qt::Key_Return);
  EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
}

}  // namespace
}  // namespace aerolux::test
