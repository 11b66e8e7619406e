/*
 * Drives a MainView shown in a real window and checks what a user, a mouse, a keyboard or a screen
 * reader would find there. Data goes one way: a test edits a HomeState, renders it, and reads
 * widgets, pixels or accessibility objects, while user input comes back as MainView signals caught
 * by signal spies. The view does not change its own selection on input; the next render does that,
 * so several tests check a control both before and after it. Rendering has to come first in a
 * test, since visibility, enabled states and layout follow from the state. Animated parts are
 * awaited with a timeout instead of a fixed pause wherever an end can be observed.
 */
#include "main_view.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QDir>
#include <QGraphicsEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include "basic_page.h"
#include "device_card.h"
#include "extended_fab.h"
#include "gear_card_button.h"
#include "live_chart.h"
#include "live_panel.h"
#include "material_icons.h"
#include "material_switch.h"
#include "navigation_rail.h"
#include "page_stack.h"
#include "pwm_slider.h"
#include "run_task.h"
#include "send_log_card.h"
#include "snackbar.h"
#include "theme.h"
#include "ui_state_fixture.h"
#include "value_chip.h"

namespace aerolux {
namespace {

using namespace std::chrono_literals;

// GoogleTest builds a new fixture for each test, so view and state start fresh, and changes to the
// state in one test do not reach the next.
class MainViewTest : public ::testing::Test {
 protected:
  // Runs once before the first test of this suite. A test outside the fixture has to call
  // test::useTheme() itself, as SnackbarTest does.
  static void SetUpTestSuite() { test::useTheme(); }

  // The window has to be exposed before anything is checked, as isVisible() and painting depend on
  // it. A failed ASSERT here makes GoogleTest skip the test body.
  void SetUp() override {
    view.resize(1366, 768);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  }

  // Running the event loop once after the render lets posted work such as layout requests happen,
  // so geometry can be read straight away. It does not wait for an animation to finish; tests that
  // need this spin until the widget reports its end.
  void render(const HomeState& s) {
    view.render(s);
    QCoreApplication::processEvents();
  }

  BasicPage& basic() { return *view.basicPage(); }
  LivePanel& live() { return *view.livePanel(); }

  MainView view;
  // Tests change single fields and render the whole state again, so fields they leave alone keep
  // the values of activeState() or of the step before.
  HomeState state = test::activeState(30, 3);
};

TEST_F(MainViewTest, OnlyTheSelectDeviceButtonShowsBeforeADeviceIsChosen) {
  // A default HomeState stands for the time before a device is chosen: the body is hidden, but the
  // button must already work.
  render(HomeState{});
  EXPECT_FALSE(view.body()->isVisible());
  ExtendedFab* fab = view.selectDeviceButton();
  EXPECT_TRUE(fab->isVisible());
  EXPECT_TRUE(fab->isEnabled());
  EXPECT_EQ(fab->cursor().shape(), Qt::PointingHandCursor);

  render(state);
  EXPECT_TRUE(view.body()->isVisible());
  EXPECT_TRUE(fab->isVisible());
  // Floats at the lower right corner, above the body.
  const QRect body = fab->bodyRect().translated(fab->pos());
  // QRect::right() and bottom() are the last pixel inside, left + width - 1, so the difference is
  // one more than the gap on screen. The tolerance of 4 takes this in.
  EXPECT_NEAR(view.width() - body.right(), MainView::kFabMargin, 4);
  EXPECT_NEAR(view.height() - body.bottom(), MainView::kFabMargin, 4);
  // childAt() returns the topmost visible child at a point, so this fails if the body lies over
  // the button, which the position checks above would not notice.
  EXPECT_EQ(view.childAt(body.center()), fab);

  // Unlike the set and reset buttons, choosing a device stays possible while a command runs.
  state.busy = true;
  render(state);
  EXPECT_TRUE(fab->isEnabled());

  QSignalSpy spy(&view, &MainView::selectDeviceRequested);
  // The click aims at the drawn body, which has its own rectangle inside the widget, not at the
  // centre of the widget.
  QTest::mouseClick(fab, Qt::LeftButton, {}, fab->bodyRect().center());
  EXPECT_EQ(spy.count(), 1);
}

// Reset depends on busy alone, while set also needs a selected gear. A selectedGear of -1 means
// none, and 0 is a real gear, so the last case shows that busy wins even over a valid selection.
TEST_F(MainViewTest, EnabledStatesFollowBusyAndTheSelection) {
  struct Case {
    bool busy;
    int selectedGear;
    bool resetEnabled;
    bool setEnabled;
  };
  for (const Case& c : {Case{false, -1, true, false}, Case{false, 2, true, true},
                        Case{true, -1, false, false}, Case{true, 0, false, false}}) {
    SCOPED_TRACE(testing::Message() << "busy " << c.busy << " gear " << c.selectedGear);
    state.busy = c.busy;
    state.selectedGear = c.selectedGear;
    // One view goes through the four cases in turn, so controls must also come back from a state
    // set by an earlier case, not just start out right.
    render(state);
    EXPECT_EQ(basic().resetButton()->isEnabled(), c.resetEnabled);
    EXPECT_EQ(basic().setButton()->isEnabled(), c.setEnabled);
    EXPECT_EQ(view.enableCtrlBox()->isEnabled(), !c.busy);
    EXPECT_EQ(view.safelyCtrlBox()->isEnabled(), !c.busy);
    // Usable also while a command runs.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(basic().gearCard(i)->isEnabled());
    EXPECT_TRUE(basic().slider()->isEnabled());
    EXPECT_TRUE(view.rail()->isEnabled());
    EXPECT_TRUE(view.sendLogCard()->cleanButton()->isEnabled());
    EXPECT_TRUE(live().notifySwitch()->isEnabled());
    // The PWM field is always read-only and drawn disabled.
    EXPECT_FALSE(basic().pwmField()->isEnabled());
    EXPECT_TRUE(basic().pwmField()->isReadOnly());
  }
}

TEST_F(MainViewTest, ControlsShowTheState) {
  state.enableCtrl = false;
  state.safelyCtrl = true;
  state.gearPwm = 57;
  state.selectedGear = 1;
  state.notifyOn = false;
  render(state);
  EXPECT_FALSE(view.enableCtrlBox()->isChecked());
  EXPECT_TRUE(view.safelyCtrlBox()->isChecked());
  EXPECT_EQ(basic().pwmField()->text(), QStringLiteral("57"));
  // alignment() also holds the vertical flags; the mask removes them, so the comparison looks at
  // the horizontal part alone.
  EXPECT_EQ(basic().pwmField()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  EXPECT_TRUE(basic().pwmField()->font().bold());
  EXPECT_EQ(basic().slider()->value(), 57);
  EXPECT_EQ(basic().slider()->minimum(), 20);
  EXPECT_EQ(basic().slider()->maximum(), 100);
  EXPECT_EQ(basic().slider()->singleStep(), 1);
  EXPECT_FALSE(live().notifySwitch()->isChecked());
  // Exactly one card may be checked: with selectedGear 1 the expected row is false, true, false,
  // false.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(basic().gearCard(i)->isChecked(), i == 1);
  EXPECT_EQ(view.pageTitle()->text(), QStringLiteral("Basic"));
  EXPECT_TRUE(view.rail()->destination(0)->isChecked());
  EXPECT_FALSE(view.rail()->destination(1)->isChecked());
  EXPECT_TRUE(basic().setButton()->font().bold());
  EXPECT_EQ(view.enableCtrlBox()->toolTip(),
            QStringLiteral("Enable Control while Selecting Gear."));
  EXPECT_EQ(view.safelyCtrlBox()->toolTip(),
            QStringLiteral("Append Command<Gear=0,> to the End of the Control Command to Make the "
                           "Control Safer."));
}

// If setting a control from the state emitted a signal, a render would look like user input and
// could change the state again. This test keeps that loop closed off for the signals MainView
// declares.
TEST_F(MainViewTest, RenderingEmitsNoSignals) {
  std::vector<std::unique_ptr<QSignalSpy>> spies;
  const QMetaObject& meta = MainView::staticMetaObject;
  // methodOffset() is the index of the first method MainView adds itself, so signals inherited
  // from its base classes are left out.
  for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
    if (meta.method(i).methodType() == QMetaMethod::Signal) {
      // A QSignalSpy is a QObject and can be neither copied nor moved, so the vector holds
      // pointers.
      spies.push_back(std::make_unique<QSignalSpy>(&view, meta.method(i)));
    }
  }
  // Guards the loop above: if it found no signals, the final check would pass without testing
  // anything. Adding a signal to MainView or removing one means changing this number.
  ASSERT_EQ(spies.size(), 13u);
  render(state);
  // The second render moves several controls and the page at once, and the third goes to another
  // state again, so value changes are covered as well as the first fill.
  state.enableCtrl = false;
  state.safelyCtrl = true;
  state.gearPwm = 88;
  state.selectedGear = 3;
  state.notifyOn = false;
  state.pageIndex = 1;
  render(state);
  state = test::activeState(10, 0);
  render(state);
  for (const auto& spy : spies) EXPECT_EQ(spy->count(), 0) << spy->signal().constData();
}

TEST_F(MainViewTest, GearCardsReportTapsByMouseAndKeyboardWithoutSelectingThemselves) {
  state.selectedGear = 1;
  render(state);
  QSignalSpy taps(&view, &MainView::gearTapped);

  QTest::mouseClick(basic().gearCard(2), Qt::LeftButton);
  ASSERT_EQ(taps.count(), 1);
  // takeFirst() also removes the entry, so the spy is empty again and the two key presses below
  // are entries 0 and 1.
  EXPECT_EQ(taps.takeFirst().at(0).toInt(), 2);
  // The selection is the state's; the card waits for the next render.
  EXPECT_FALSE(basic().gearCard(2)->isChecked());
  EXPECT_TRUE(basic().gearCard(1)->isChecked());

  // Space goes to the focused card, while Return is delivered straight to card 3 without moving
  // the focus there first.
  basic().gearCard(0)->setFocus(Qt::TabFocusReason);
  QTest::keyClick(basic().gearCard(0), Qt::Key_Space);
  QTest::keyClick(basic().gearCard(3), Qt::Key_Return);
  ASSERT_EQ(taps.count(), 2);
  EXPECT_EQ(taps.at(0).at(0).toInt(), 0);
  EXPECT_EQ(taps.at(1).at(0).toInt(), 3);

  // Gear 1 is already selected and a command is running, yet the tap is still reported: the view
  // filters out neither case. The count goes from 2 to 3.
  state.busy = true;
  render(state);
  QTest::mouseClick(basic().gearCard(1), Qt::LeftButton);
  EXPECT_EQ(taps.count(), 3);
}

TEST_F(MainViewTest, ButtonsSwitchAndRailReportTheirActions) {
  // Without a selected gear the set button would be disabled and its click lost.
  state.selectedGear = 0;
  state.notifyOn = true;
  render(state);
  QSignalSpy set(&view, &MainView::setPressed);
  QSignalSpy reset(&view, &MainView::resetGearsPressed);
  QSignalSpy clean(&view, &MainView::cleanLogPressed);
  QSignalSpy notify(&view, &MainView::notifyToggled);
  QSignalSpy page(&view, &MainView::pageSelected);
  QSignalSpy enable(&view, &MainView::enableCtrlToggled);
  QSignalSpy safely(&view, &MainView::safelyCtrlToggled);

  QTest::mouseClick(basic().setButton(), Qt::LeftButton);
  QTest::mouseClick(basic().resetButton(), Qt::LeftButton);
  QTest::mouseClick(view.sendLogCard()->cleanButton(), Qt::LeftButton);
  QTest::mouseClick(live().notifySwitch(), Qt::LeftButton);
  QTest::mouseClick(view.rail()->destination(1), Qt::LeftButton);
  // A QCheckBox takes clicks on its indicator and label, not on empty space to their right, so the
  // click goes near the left edge instead of the centre.
  QTest::mouseClick(view.enableCtrlBox(), Qt::LeftButton, {}, QPoint(8, 8));
  QTest::mouseClick(view.safelyCtrlBox(), Qt::LeftButton, {}, QPoint(8, 8));

  EXPECT_EQ(set.count(), 1);
  EXPECT_EQ(reset.count(), 1);
  EXPECT_EQ(clean.count(), 1);
  ASSERT_EQ(notify.count(), 1);
  // The argument is the value asked for, not the one shown: the switch is on, so a click asks for
  // false.
  EXPECT_FALSE(notify.at(0).at(0).toBool());
  EXPECT_TRUE(live().notifySwitch()->isChecked());  // until the state says otherwise
  ASSERT_EQ(page.count(), 1);
  EXPECT_EQ(page.at(0).at(0).toInt(), 1);
  ASSERT_EQ(enable.count(), 1);
  // The same rule holds for the boxes: enable control was on and asks for false, safely control
  // was off and asks for true.
  EXPECT_FALSE(enable.at(0).at(0).toBool());
  ASSERT_EQ(safely.count(), 1);
  EXPECT_TRUE(safely.at(0).at(0).toBool());

  // Disabled while busy: clicks do nothing.
  state.busy = true;
  render(state);
  QTest::mouseClick(basic().setButton(), Qt::LeftButton);
  QTest::mouseClick(basic().resetButton(), Qt::LeftButton);
  EXPECT_EQ(set.count(), 1);
  EXPECT_EQ(reset.count(), 1);

  // The switch still reports while busy, here by keyboard. It asked for a change once before, so
  // the count becomes 2.
  QTest::keyClick(live().notifySwitch(), Qt::Key_Space);
  EXPECT_EQ(notify.count(), 2);
}

TEST_F(MainViewTest, SliderReportsEveryStepWithinItsRange) {
  state.gearPwm = 50;
  render(state);
  PwmSlider* slider = basic().slider();
  QSignalSpy pwm(&view, &MainView::pwmChanged);
  // The thumb's height is used for the clicks so that they land on the track whatever the height
  // of the widget.
  const int y = int(slider->thumbCentre().y());

  // A click at the outermost pixel gives the end of the range, so the value is held within 20 to
  // 100 and does not run past it. Just the last report counts here, however many a click makes.
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(0, y));
  ASSERT_FALSE(pwm.isEmpty());
  EXPECT_EQ(pwm.last().at(0).toInt(), 20);
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() - 1, y));
  EXPECT_EQ(pwm.last().at(0).toInt(), 100);

  // Starts from a known value at the upper end. Right has nowhere to go and must stay silent, Left
  // gives 100 - 1 = 99, and Home jumps to the minimum of 20.
  pwm.clear();
  state.gearPwm = 100;
  render(state);
  slider->setFocus(Qt::TabFocusReason);
  QTest::keyClick(slider, Qt::Key_Right);
  EXPECT_TRUE(pwm.isEmpty());  // already at the top
  QTest::keyClick(slider, Qt::Key_Left);
  ASSERT_EQ(pwm.count(), 1);
  EXPECT_EQ(pwm.last().at(0).toInt(), 99);
  QTest::keyClick(slider, Qt::Key_Home);
  EXPECT_EQ(pwm.last().at(0).toInt(), 20);

  // Dragging shows the value label above the thumb and moves in whole steps.
  state.gearPwm = 20;
  render(state);
  pwm.clear();
  // The press starts on the thumb itself at the lowest value, so what follows is a drag and not a
  // jump to a clicked place.
  const QPoint start = slider->thumbCentre().toPoint();
  QTest::mousePress(slider, Qt::LeftButton, {}, start);
  EXPECT_TRUE(slider->showsValueLabel());
  // The event is built by hand because a drag needs the left button held during the move. The
  // first button argument is NoButton, as a move changes no button; the second lists those held
  // down.
  QMouseEvent move(QEvent::MouseMove, QPointF(slider->width() / 2.0, y),
                   slider->mapToGlobal(QPointF(slider->width() / 2.0, y)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(slider, &move);
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, y));
  EXPECT_FALSE(slider->showsValueLabel());
  ASSERT_FALSE(pwm.isEmpty());
  // The middle of the track is 20 + (100 - 20) / 2 = 60. One step either way is allowed, since the
  // middle pixel need not match the value exactly.
  EXPECT_NEAR(pwm.last().at(0).toInt(), 60, 1);
}

// Chips put a prefix or unit around the sample's text and leave the text itself alone: trailing
// zeros as in "5.00" and even a control character must survive, which would not happen if the
// values went through a number.
TEST_F(MainViewTest, ChipsShowTheNewestValuesExactlyAsSent) {
  render(HomeState{});
  const auto texts = [this] {
    QStringList t;
    // Walking the chips by number relies on the Chip enumerators running from zero without gaps,
    // with ChipCount one past the last. The result has the order gear, PWM, Vbus, Vbat, Ibat.
    for (int c = 0; c < LivePanel::ChipCount; ++c) t << live().chip(LivePanel::Chip(c))->value();
    return t;
  };
  EXPECT_EQ(texts(), (QStringList{"Lv.0", "0%", "0.0V", "0.0V", "0.0A"}));

  HomeState s = test::activeState(0, 0);
  s.samples.append({"1", "30", "5.00", "4.10", "0.50"});
  // The later sample has to win in every chip, so its fields all differ from those of the first
  // one.
  s.samples.append({"2", "45", "5.02", "3.98", QStringLiteral("0.52\u0001")});
  render(s);
  EXPECT_EQ(texts(), (QStringList{"Lv.2", "45%", "5.02V", "3.98V", QStringLiteral("0.52\u0001A")}));

  // A chip is painted, so a screen reader depends on this object: the label is its name and the
  // value with its unit its description.
  const QAccessibleInterface* chip =
      QAccessible::queryAccessibleInterface(live().chip(LivePanel::VbusChip));
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->role(), QAccessible::StaticText);
  EXPECT_EQ(chip->text(QAccessible::Name), QStringLiteral("Vbus"));
  EXPECT_EQ(chip->text(QAccessible::Description), QStringLiteral("5.02V"));
}

// Every control that acts or shows a value says what it is for, in the voice of the check boxes'
// tooltips (one sentence, capitalised words, a full stop).
TEST_F(MainViewTest, ControlsHaveTooltips) {
  std::vector<QWidget*> controls{view.rail()->destination(0), view.rail()->destination(1),
                                 basic().resetButton(),       basic().setButton(),
                                 live().notifySwitch(),       view.enableCtrlBox()};
  for (int i = 0; i < 4; ++i) controls.push_back(basic().gearCard(i));
  for (int c = 0; c < LivePanel::ChipCount; ++c)
    controls.push_back(live().chip(LivePanel::Chip(c)));
  // Collects the tips met so far, so that a text copied from one control to another fails.
  QSet<QString> seen;
  for (QWidget* control : controls) {
    const QString tip = control->toolTip();
    EXPECT_TRUE(tip.endsWith(u'.'))
        << control->objectName().toStdString() << ": " << tip.toStdString();
    EXPECT_TRUE(tip.front().isUpper()) << tip.toStdString();
    EXPECT_FALSE(seen.contains(tip)) << tip.toStdString();
    seen.insert(tip);
  }
  // Cards are counted from 0 in the code but from 1 for the user, so card 2 is "Gear 3".
  EXPECT_TRUE(basic().gearCard(2)->toolTip().contains(QStringLiteral("Gear 3")));
}

// Stale values keep their text, drawn in the disabled colour, and say so to a screen reader; they
// are never stale with Current Data off.
TEST_F(MainViewTest, ChipsShowStaleValues) {
  state.samplesStale = true;
  // samplesStale stays true in both rounds, so whether the chips look stale hangs on notifyOn
  // alone.
  for (const bool notifyOn : {true, false}) {
    state.notifyOn = notifyOn;
    render(state);
    for (int c = 0; c < LivePanel::ChipCount; ++c) {
      ValueChip* chip = live().chip(LivePanel::Chip(c));
      EXPECT_EQ(chip->isStale(), notifyOn) << chip->name().toStdString();
      EXPECT_TRUE(chip->accessibleDescription().startsWith(chip->value()));
      EXPECT_EQ(chip->accessibleDescription().contains(QStringLiteral("stale")), notifyOn);
    }
  }
  // The loop above ended with notifyOn false, which hides staleness, so it is turned on again
  // before the stale ink is measured.
  state.notifyOn = true;
  render(state);
  const QColor fresh = theme::color(theme::kOnSurface);
  // Measures how dark the value is drawn, as a grey level where 0 is black, so a smaller result
  // means stronger ink. Just the right half is searched to leave out the label, and the last two
  // columns are skipped to stay off the edge.
  auto valueInk = [&] {
    const QImage image = live().chip(LivePanel::VbusChip)->grab().toImage();
    // The darkest pixel of the value, at the chip's right.
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = image.width() / 2; x < image.width() - 2; ++x) {
        darkest = std::min(darkest, qGray(image.pixel(x, y)));
      }
    }
    return darkest;
  };
  // Must be taken before the next render, which makes the same chip fresh.
  const int staleInk = valueInk();
  state.samplesStale = false;
  render(state);
  // Fresh ink has to be clearly darker, not just different: with a stale level of 150 it must be
  // below 90.
  EXPECT_LT(valueInk(), staleInk - 60);
  // Checks what the comparison rests on, namely that the theme's normal text colour is itself
  // dark. With a light text colour the darkest pixel would say nothing about the value.
  EXPECT_LT(qGray(fresh.rgb()), 60);
}

// A value too long for its chip loses its end to an ellipsis; when the chip grows, the same value
// draws exactly as in a chip made at that width.
TEST_F(MainViewTest, ChipRedrawsAValueForItsWidth) {
  const QString value = QStringLiteral("5.01234567890123456789V");
  ValueChip chip(icons::glyph(icons::kAir), QStringLiteral("Vbus"));
  chip.resize(150, chip.sizeHint().height());
  chip.setValue(value);
  // This grab is more than a reference picture: it makes the chip paint, and so lay out its text,
  // at 150 pixels. Without it the wide picture would be the chip's first layout and a layout kept
  // from the old width would go unnoticed.
  const QImage narrow = chip.grab().toImage();
  chip.resize(400, chip.height());
  const QImage wide = chip.grab().toImage();

  // This chip has had no narrower layout with the value, so its picture is what the resized one
  // must match pixel for pixel.
  ValueChip fresh(icons::glyph(icons::kAir), QStringLiteral("Vbus"));
  fresh.resize(chip.size());
  fresh.setValue(value);
  EXPECT_EQ(wide, fresh.grab().toImage());

  chip.resize(150, chip.height());
  EXPECT_EQ(chip.grab().toImage(), narrow);  // the ellipsis again, not a cut of the wide layout
}

// While the chart animates, new values reach the screen in the chart's next frame, in the same
// paint pass; with no frame coming they paint at once.
TEST_F(MainViewTest, ChipValuesPaintWithTheChartsNextFrame) {
  // Which paint pass of the window painted the chip and the chart.
  struct Paints : QObject {
    // Counts the UpdateRequest events seen by the filter. Qt sends one to a window to make it
    // repaint what is pending, so two paints with the same number belong to the same pass.
    int pass = 0;
    int chip = 0;
    // -1 means no paint seen since the last reset. chipPass is overwritten by each paint of the
    // chip, while chartPass keeps the first one after a reset.
    int chipPass = -1;
    int chartPass = -1;
    QObject* chipWidget = nullptr;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::UpdateRequest) {
        ++pass;
      } else if (event->type() == QEvent::Paint) {
        if (watched == chipWidget) {
          ++chip;
          chipPass = pass;
        } else if (chartPass < 0) {
          chartPass = pass;
        }
      }
      // Returning false lets the event go on to the widget; true would swallow the paints being
      // counted.
      return false;
    }
  } paints;
  ValueChip* chip = live().chip(LivePanel::VbusChip);
  paints.chipWidget = chip;
  // QObject removes an event filter when the filter object is destroyed, so this local object may
  // go before the view does.
  chip->installEventFilter(&paints);
  live().chart()->installEventFilter(&paints);
  view.window()->installEventFilter(&paints);

  HomeState s = test::activeState(0, 0);
  for (int i = 0; i < 9; ++i) s.samples.append({"1", "30", "5.00", "4.10", "0.50"});
  render(s);
  // The first fill animates too. It has to end, and the short spin after it lets leftover paints
  // through, or they would be counted with the update under test.
  ASSERT_TRUE(test::spinUntil([&] { return !live().chart()->isAnimating(); }, 5s));
  test::spinFor(50ms);

  // The same nine samples with other values: every point moves.
  s.samples.clear();
  for (int i = 0; i < 9; ++i) s.samples.append({"1", "30", "3.00", "2.10", "1.50"});
  // Reset right before the render, so the counters cover this update alone.
  paints.chip = 0;
  paints.chipPass = paints.chartPass = -1;
  render(s);
  // The rest of this step has meaning just when a frame is on its way, hence an ASSERT and not an
  // EXPECT.
  ASSERT_TRUE(live().chart()->frameDue());
  // value() already gives the new text although the screen still shows the old one: what is held
  // back is the paint, not the data.
  EXPECT_EQ(chip->value(), QStringLiteral("3.00V"));
  // render() has already run the event loop, so the chip had its chance to paint by itself and did
  // not take it.
  EXPECT_EQ(paints.chip, 0) << "the value waits for the frame";
  ASSERT_TRUE(test::spinUntil([&] { return paints.chartPass >= 0; }, 5s));
  // One paint, not two: the value must not be painted once on its own and again with the frame.
  EXPECT_EQ(paints.chip, 1);
  EXPECT_EQ(paints.chipPass, paints.chartPass) << "painted in the frame's pass";

  // A frame still due from the last update would carry the new value along and hide the case
  // without one.
  ASSERT_TRUE(test::spinUntil([&] { return !live().chart()->frameDue(); }, 5s));
  paints.chip = 0;
  s.samples.append({"1", "30", "3.10", "2.10", "1.50"});  // completes no point: the chart stays
  render(s);
  EXPECT_FALSE(live().chart()->frameDue());
  EXPECT_EQ(paints.chip, 1) << "no frame is coming: painted at once";
}

TEST_F(MainViewTest, RightColumnAndSendLogHaveTheirSizes) {
  render(state);
  QCoreApplication::processEvents();
  EXPECT_EQ(live().width(), 400);
  EXPECT_EQ(live().findChild<QWidget*>("chartCard")->height(), 400);
  EXPECT_EQ(live().deviceCard()->height(), 90);
  EXPECT_EQ(view.sendLogCard()->height(), 200);
  const QWidget* picture = live().findChild<QWidget*>("productPicture");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->size(), QSize(150, 110));
  // The cast relies on the object named productPicture being a QLabel; changing its type means
  // changing this line.
  EXPECT_FALSE(static_cast<const QLabel*>(picture)->pixmap().isNull());

  // The send log card spans the left part, the rail sits left of the pages.
  EXPECT_LT(view.sendLogCard()->mapTo(&view, QPoint(0, 0)).x(),
            view.rail()->mapTo(&view, QPoint(0, 0)).x() + 1);
  // The point at x = width lies one past the card's last pixel, so the whole card must end before
  // the right column begins.
  EXPECT_LT(view.sendLogCard()->mapTo(&view, QPoint(view.sendLogCard()->width(), 0)).x(),
            live().mapTo(&view, QPoint(0, 0)).x());

  // Gear and PWM share the first row 475 : 525; the four rows are equally high.
  const ValueChip* gear = live().chip(LivePanel::GearChip);
  const ValueChip* pwm = live().chip(LivePanel::PwmChip);
  // The share is taken of the two widths without the gap between them: 475 / (475 + 525) = 0.475.
  EXPECT_NEAR(double(gear->width()) / (gear->width() + pwm->width()), 0.475, 0.01);
  EXPECT_EQ(gear->y(), pwm->y());
  EXPECT_LT(gear->geometry().right(), pwm->x());
  for (auto c : {LivePanel::VbusChip, LivePanel::VbatChip, LivePanel::IbatChip}) {
    // One pixel of difference is allowed, since a height that does not divide evenly leaves some
    // rows a pixel taller.
    EXPECT_NEAR(live().chip(c)->height(), gear->height(), 1);
    EXPECT_GE(live().chip(c)->height(), ValueChip::kLabelHeight);
  }
}

TEST_F(MainViewTest, GearCardsAreFilledWhenSelectedAndOutlinedOtherwise) {
  state.selectedGear = 2;
  render(state);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    GearCardButton* card = basic().gearCard(i);
    const QImage image = card->grab().toImage();
    // Inside the card, away from the glyphs: the card's own surface.
    const QColor inside = image.pixelColor(image.width() / 2, image.height() / 2 + 10);
    // Row 0 is where the outline of an unselected card runs, and row 1 lies just below it. A
    // selected card must already show its fill in row 1.
    const QColor edge = image.pixelColor(image.width() / 2, 0);
    const QColor belowEdge = image.pixelColor(image.width() / 2, 1);
    if (i == 2) {
      EXPECT_EQ(inside, theme::color(theme::kSurfaceVariant));
      EXPECT_EQ(belowEdge, theme::color(theme::kSurfaceVariant));  // no border
    } else {
      EXPECT_EQ(inside, theme::color(theme::kSurface));
      EXPECT_EQ(edge, theme::color(theme::kOutlineVariant));
    }
    // The screen reader has to learn of the selection as a checked state, since the fill colour
    // tells it nothing.
    const QAccessibleInterface* a = QAccessible::queryAccessibleInterface(card);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Gear %1").arg(i + 1));
    EXPECT_TRUE(a->state().checkable);
    EXPECT_EQ(bool(a->state().checked), i == 2);
  }
}

// Return and both Enter keys press a focused button, Qt's and the painted ones alike; with another
// modifier held, or repeated, they do not.
TEST_F(MainViewTest, ReturnAndBothEnterKeysPressTheFocusedButton) {
  render(state);
  // hasFocus() is true just in the active window, so the window must be active before focus can be
  // given to a button.
  view.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool autoRepeat;
    bool presses;
  };
  // The keypad's Enter carries KeypadModifier by itself, so that flag must not count as a modifier
  // held by the user. Shift beside it must still block the press, and so must auto-repeat.
  const Case cases[] = {
      {Qt::Key_Return, Qt::NoModifier, false, true},
      {Qt::Key_Enter, Qt::KeypadModifier, false, true},
      {Qt::Key_Enter, Qt::NoModifier, false, true},
      {Qt::Key_Return, Qt::ControlModifier, false, false},
      {Qt::Key_Enter, Qt::KeypadModifier | Qt::ShiftModifier, false, false},
      {Qt::Key_Enter, Qt::KeypadModifier, true, false},
  };
  // Covers one of Qt's own buttons and one painted here. The casts give both the common base type
  // that the list needs.
  for (QAbstractButton* button : {static_cast<QAbstractButton*>(basic().resetButton()),
                                  static_cast<QAbstractButton*>(basic().gearCard(1))}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << button->metaObject()->className() << " key " << c.key << " modifiers "
                   << c.modifiers.toInt() << " repeat " << c.autoRepeat);
      button->setFocus(Qt::TabFocusReason);
      ASSERT_TRUE(button->hasFocus());
      // A new spy for each case starts from zero, so the expected count is 1 or 0 and not a
      // running total.
      QSignalSpy clicked(button, &QAbstractButton::clicked);
      // Built by hand to set the auto-repeat flag along with the key and its modifiers.
      QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QString(), c.autoRepeat);
      QApplication::sendEvent(button, &press);
      QKeyEvent release(QEvent::KeyRelease, c.key, c.modifiers, QString(), c.autoRepeat);
      QApplication::sendEvent(button, &release);
      EXPECT_EQ(clicked.count(), c.presses ? 1 : 0);
    }
  }
}

// Columns [first, last] of the pixels that pass `test`, or (-1, -1) when none does.
template <typename Test>
std::pair<int, int> columnsWhere(const QImage& image, Test test) {
  int first = -1;
  int last = -1;
  for (int x = 0; x < image.width(); ++x) {
    for (int y = 0; y < image.height(); ++y) {
      if (test(image.pixelColor(x, y))) {
        if (first < 0) first = x;
        last = x;
        // One matching pixel is enough for a column. As x grows, last ends on the rightmost match:
        // hits in columns 4, 6 and 9 give (4, 9).
        break;
      }
    }
  }
  return {first, last};
}

// Sum of the differences in red, green and blue, from 0 for the same colour to 765 for black
// against white; alpha is ignored. For example (10, 20, 30) and (13, 20, 25) give 3 + 0 + 5 = 8.
int colourDistance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
         std::abs(a.blue() - b.blue());
}

// A click leaves a check box focused but looking as before; focus that came by the keyboard shows
// as a ring that stands as far out after the label as before it.
TEST_F(MainViewTest, CheckBoxesShowOnlyKeyboardFocusWithTheWholeRing) {
  view.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  for (QCheckBox* box : {view.enableCtrlBox(), view.safelyCtrlBox()}) {
    SCOPED_TRACE(box->text().toStdString());
    render(state);
    // Takes the focus away from the boxes, so that the reference picture shows none.
    view.setFocus(Qt::OtherFocusReason);
    const QImage plain = box->grab().toImage();
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_TRUE(box->hasFocus());
    // The click toggled the box. Rendering the unchanged state puts the check mark back; otherwise
    // the picture would differ for that reason and not because of focus.
    render(state);  // the box shows the state, not its own click
    // The click also left the pointer over the box. Moving it away and sending a Leave event ends
    // the hover look, so focus is the one thing left that could change the picture.
    QTest::mouseMove(&view, QPoint(2, 2));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(box, &leave);
    EXPECT_EQ(box->grab().toImage(), plain) << "a click left a focus look";

    // The focus has to leave first: giving it to a box that already has it brings no new focus
    // event, and the Tab reason would be lost.
    view.setFocus(Qt::OtherFocusReason);
    box->setFocus(Qt::TabFocusReason);
    const QImage keyboard = box->grab().toImage();
    EXPECT_NE(keyboard, plain);
    const QColor primary = theme::color(theme::kPrimary);
    // Right of the indicator, which is filled in the same colour when checked.
    const int indicator = box->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 1;
    auto ring =
        columnsWhere(keyboard.copy(indicator, 0, keyboard.width() - indicator, keyboard.height()),
                     [&](const QColor& c) { return colourDistance(c, primary) < 60; });
    // Columns were counted from the cropped picture, so the crop's offset is added back to get
    // positions in the whole box.
    ring = {ring.first + indicator, ring.second + indicator};
    // The label's ink, inside the ring.
    const QImage label =
        keyboard.copy(ring.first + 3, 0, ring.second - ring.first - 5, keyboard.height());
    // Dark pixels, with channels adding up to less than 300 of 765, count as the label's ink.
    const auto ink =
        columnsWhere(label, [](const QColor& c) { return c.red() + c.green() + c.blue() < 300; });
    ASSERT_GE(ring.first, 0);
    ASSERT_GE(ink.first, 0);
    // The label picture starts 3 columns after the ring's first column, so that offset is added
    // back. With a ring of 20..100 and ink at 2..72 in the label picture, the ink covers 25..95 of
    // the box, and both gaps are 5.
    const int before = ink.first + 3;
    const int after = ring.second - (ink.second + ring.first + 3);
    EXPECT_GE(after, 3) << "ring " << ring.first << ".." << ring.second << ", box width "
                        << keyboard.width();
    EXPECT_NEAR(after, before, 2);
    // Keeps the picture for looking at by eye; nothing in the test depends on whether it could be
    // written.
    keyboard.save(QDir(QStringLiteral(AEROLUX_UI_TEST_OUTPUT_DIR))
                      .filePath(box->objectName() + QStringLiteral("_focus.png")));
  }
}

// Hover over a card that is not selected reads as lighter than the selection, not as a second one.
TEST_F(MainViewTest, AHoveredGearCardIsClearlyLighterThanTheSelectedOne) {
  state.selectedGear = 2;
  render(state);
  // Reads a spot below the centre, clear of the glyphs, so the colour is that of the card's
  // surface.
  auto insideOf = [](QWidget* card) {
    const QImage image = card->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2 + 10);
  };
  GearCardButton* card = basic().gearCard(0);
  const QColor plain = insideOf(card);
  const QColor selected = insideOf(basic().gearCard(2));
  // Sets the attribute Qt uses for hover by hand, so no real pointer is needed. It is cleared
  // right after the grab, or the card would stay hovered.
  card->setAttribute(Qt::WA_UnderMouse, true);
  const QColor hovered = insideOf(card);
  card->setAttribute(Qt::WA_UnderMouse, false);
  // Bounds the hover from both sides: far enough from the plain card to be seen, yet nearer to it
  // than to the selected colour.
  EXPECT_GE(colourDistance(hovered, plain), 20) << "the hover does not show";
  EXPECT_LT(colourDistance(hovered, plain), colourDistance(hovered, selected))
      << "hovered " << hovered.name().toStdString() << ", selected "
      << selected.name().toStdString();
  EXPECT_GT(hovered.lightness(), selected.lightness());
}

TEST_F(MainViewTest, DeviceCardCutsLongTextsAndKeepsThemPlain) {
  // A device's name and serial come from outside the program. If a label took them for rich text,
  // the tags would vanish or load an image instead of being shown.
  const QString markup = QStringLiteral("<b>x</b><img src=a>");
  state.device = test::fakeFan(markup);
  state.deviceSn = QStringLiteral("SN<i>1</i>");
  render(state);
  DeviceCard* card = live().deviceCard();
  EXPECT_EQ(card->shownTitle(), QStringLiteral("MAVEK.") + markup);
  EXPECT_EQ(card->shownSerialLine(), QStringLiteral("SN: SN<i>1</i>"));
  const QAccessibleInterface* a = QAccessible::queryAccessibleInterface(card);
  EXPECT_EQ(a->role(), QAccessible::StaticText);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("MAVEK.") + markup);
  EXPECT_EQ(a->text(QAccessible::Description), QStringLiteral("SN: SN<i>1</i>"));

  // Every label of the window shows its text as it is, never as markup.
  for (const QLabel* label : view.findChildren<QLabel*>()) {
    // Plain text has to be set explicitly, as QLabel's default format guesses from the content.
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
  }

  // Wide letters make sure the name cannot fit, so the cut happens whatever the exact width of the
  // card.
  const QString longName = QStringLiteral("Ventaro ") + QString(60, QLatin1Char('W'));
  const QString longSerial = QString(80, QLatin1Char('9'));
  state.device = test::fakeFan(longName);
  state.deviceSn = longSerial;
  render(state);
  const QChar ellipsis(0x2026);
  EXPECT_TRUE(card->shownTitle().endsWith(ellipsis));
  EXPECT_TRUE(card->shownTitle().startsWith(QStringLiteral("MAVEK.Ventaro")));
  EXPECT_TRUE(card->shownSerialLine().endsWith(ellipsis));
  // Measured in the title's font: the title may take up to 60 percent of the card's width,
  // ellipsis included.
  EXPECT_LE(QFontMetrics(theme::textFont(16, QFont::Bold)).horizontalAdvance(card->shownTitle()),
            card->width() * 0.6);
  // The cut affects just what is drawn. A screen reader still gets the whole name.
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("MAVEK.") + longName);

  // The cut follows the width.
  const QString narrow = card->shownTitle();
  // Nothing is rendered after the resize, so the longer title must come from the new width alone
  // and not from new data.
  card->resize(card->width() * 3, card->height());
  EXPECT_GT(card->shownTitle().size(), narrow.size());
}

TEST_F(MainViewTest, PageSwitchCrossFadesAndEndsWithOnePage) {
  QWidget* curve = new QWidget;
  int curveRenders = 0;
  int lastIndex = -1;
  // The callback holds references to locals of this test while the view lives on in the fixture,
  // so no render may follow once the test body has returned.
  view.setCurvePage(curve, [&](const HomeState& s) {
    ++curveRenders;
    lastIndex = s.pageIndex;
  });
  render(state);
  // The curve page gets the state although it is hidden, so it is up to date by the time it is
  // shown.
  EXPECT_EQ(curveRenders, 1);
  EXPECT_TRUE(basic().isVisible());
  EXPECT_FALSE(curve->isVisible());

  state.pageIndex = 1;
  render(state);
  EXPECT_EQ(lastIndex, 1);
  EXPECT_EQ(view.pageTitle()->text(), QStringLiteral("Natural Curve"));
  EXPECT_TRUE(view.rail()->destination(1)->isChecked());
  PageStack* pages = view.pages();
  EXPECT_TRUE(pages->isTransitionRunning());
  // Both pages are on screen while the fade runs, each with its opacity.
  EXPECT_TRUE(basic().isVisible());
  EXPECT_TRUE(curve->isVisible());
  // The fade works through a graphics effect on the page. It must be gone afterwards, which is
  // checked once the transition has ended.
  EXPECT_NE(basic().graphicsEffect(), nullptr);

  ASSERT_TRUE(test::spinUntil([&] { return !pages->isTransitionRunning(); }, 2s));
  EXPECT_FALSE(basic().isVisible());
  EXPECT_TRUE(curve->isVisible());
  EXPECT_EQ(curve->graphicsEffect(), nullptr);
  EXPECT_EQ(basic().graphicsEffect(), nullptr);
  // The page that stays must fill the stack.
  EXPECT_EQ(curve->geometry(), pages->rect());

  // Switching back while a fade runs ends on the page asked for last.
  state.pageIndex = 0;
  render(state);
  // Three switches in a row without waiting for a fade: 0, 1, 0. Both pages take part more than
  // once, so a leftover from an earlier fade could show the wrong page or hide both.
  state.pageIndex = 1;
  render(state);
  state.pageIndex = 0;
  render(state);
  ASSERT_TRUE(test::spinUntil([&] { return !pages->isTransitionRunning(); }, 2s));
  EXPECT_TRUE(basic().isVisible());
  EXPECT_FALSE(curve->isVisible());
}

// A screen reader's request must return before its effect happens, so doAction() may just queue
// the action and the signal follows from the event loop.
TEST_F(MainViewTest, AccessibleActionsRunInALaterLoopStep) {
  render(state);
  struct Case {
    QWidget* widget;
    QAccessible::Role role;
    QString name;
    QString action;
  };
  QSignalSpy fab(&view, &MainView::selectDeviceRequested);
  QSignalSpy gear(&view, &MainView::gearTapped);
  QSignalSpy page(&view, &MainView::pageSelected);
  QSignalSpy notify(&view, &MainView::notifyToggled);
  const Case cases[] = {
      {view.selectDeviceButton(), QAccessible::Button, "Select Device",
       QAccessibleActionInterface::pressAction()},
      {basic().gearCard(3), QAccessible::Button, "Gear 4",
       QAccessibleActionInterface::pressAction()},
      {view.rail()->destination(1), QAccessible::PageTab, "Curve",
       QAccessibleActionInterface::pressAction()},
      {live().notifySwitch(), QAccessible::CheckBox, "Current Data",
       QAccessibleActionInterface::toggleAction()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c.widget);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), c.role);
    EXPECT_EQ(a->text(QAccessible::Name), c.name);
    ASSERT_NE(a->actionInterface(), nullptr);
    EXPECT_TRUE(a->actionInterface()->actionNames().contains(c.action));
    // No events are processed inside this loop, so the four actions stay queued together until the
    // check after it.
    a->actionInterface()->doAction(c.action);
  }
  // Counts cannot be negative, so a sum of 0 means that none of the four signals has come yet.
  EXPECT_EQ(fab.count() + gear.count() + page.count() + notify.count(), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(fab.count(), 1);
  ASSERT_EQ(gear.count(), 1);
  EXPECT_EQ(gear.at(0).at(0).toInt(), 3);
  ASSERT_EQ(page.count(), 1);
  EXPECT_EQ(page.at(0).at(0).toInt(), 1);
  ASSERT_EQ(notify.count(), 1);
  EXPECT_FALSE(notify.at(0).at(0).toBool());

  const QAccessibleInterface* sw = QAccessible::queryAccessibleInterface(live().notifySwitch());
  // The switch was asked to turn off but no new state was rendered, so it still reports itself as
  // checked. The Basic tab stays selected for the same reason.
  EXPECT_TRUE(sw->state().checked);
  const QAccessibleInterface* basicTab =
      QAccessible::queryAccessibleInterface(view.rail()->destination(0));
  EXPECT_TRUE(basicTab->state().selected);

  const QAccessibleInterface* log =
      QAccessible::queryAccessibleInterface(view.sendLogCard()->view());
  EXPECT_EQ(log->text(QAccessible::Name), QStringLiteral("Send Log"));
  EXPECT_TRUE(log->state().readOnly);
}

// The message breaks between words; only a word longer than a line (a path) is broken inside.
TEST(SnackbarTest, MessagesWrapBetweenWords) {
  // This test has no fixture to set up the theme, and the font measured below comes from it.
  test::useTheme();
  const QString message = QStringLiteral(
      "Recording stopped: the disk is full; 1 row was not written and the rest was ignored "
      "silently in /home/someone/Documents/aerolux-VT2A01-2024-03-05-090102.csv");
  const QFont font = theme::textFont(14);
  for (const double width : {120.0, 200.0, 333.0, 500.0}) {
    const QStringList lines = Snackbar::wrappedLines(message, font, width);
    ASSERT_GT(lines.size(), 1) << width;
    // Joining without a separator must give back the message, so the spaces at the breaks stay in
    // the lines and nothing is lost or doubled.
    EXPECT_EQ(lines.join(QString()), message);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
      // A break counts as inside a word when it has a letter or digit on both sides, so one after
      // a slash or hyphen is fine.
      const bool insideWord =
          lines[i].back().isLetterOrNumber() && lines[i + 1].front().isLetterOrNumber();
      // Such a break is allowed just where a single word takes up the whole line. A line "the di"
      // followed by "sk" fails, as it has a space to break at, while a piece of the long path
      // passes.
      const bool longWord = !lines[i].trimmed().contains(u' ');
      EXPECT_TRUE(!insideWord || longWord) << width << ": " << lines[i].toStdString();
    }
  }
}

TEST_F(MainViewTest, ErrorMessageShowsNewestAndFadesAway) {
  render(state);
  Snackbar* bar = view.snackbar();
  EXPECT_FALSE(bar->isVisible());
  view.showError(QStringLiteral("first"));
  // Sent while the first message is still up: the newer one replaces it at once and does not wait
  // in a queue.
  view.showError(QStringLiteral("Failed to write 8 bytes. Error: <b>gone</b>"));
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->message(), QStringLiteral("Failed to write 8 bytes. Error: <b>gone</b>"));
  // Showing a message must not take the keyboard focus away from the control in use.
  EXPECT_EQ(bar->focusPolicy(), Qt::NoFocus);
  // At the bottom, inside the window.
  EXPECT_NEAR(view.height() - bar->geometry().bottom(), 16, 2);
  const QAccessibleInterface* a = QAccessible::queryAccessibleInterface(bar);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Error"));
  EXPECT_EQ(a->text(QAccessible::Description), bar->message());

  // The window stays usable beside it.
  QSignalSpy fab(&view, &MainView::selectDeviceRequested);
  QTest::mouseClick(view.selectDeviceButton(), Qt::LeftButton, {},
                    view.selectDeviceButton()->bodyRect().center());
  EXPECT_EQ(fab.count(), 1);

  // A status that replaces it is named as one.
  view.showStatus(QStringLiteral("Curve saved to /tmp/a.json"));
  // The same accessibility object is asked again, so its name has to follow the kind of message
  // now shown.
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Status"));
  EXPECT_EQ(bar->kind(), Snackbar::Kind::Status);

  // The message must go by itself, without a click, within 8 seconds.
  EXPECT_TRUE(test::spinUntil([&] { return !bar->isVisible(); }, 8s));
}

// The message never covers the device's serial, at the window's sizes and with its body scrolled
// either way; a click dismisses it at once.
TEST_F(MainViewTest, AMessageLeavesTheSerialReadableAndGoesWhenClicked) {
  render(state);
  Snackbar* bar = view.snackbar();
  const QString longMessage = QStringLiteral(
      "Curve upload failed (12 of 201 commands): Failed to write 8 bytes. Error: the device was "
      "unplugged while the curve was being sent to it");
  struct Case {
    QSize size;
    int scrolled;  // 0: none, 1: to the right end, -1: to the left end
  };
  for (const Case& c : {Case{{1366, 768}, 0}, Case{{1340, 720}, 0}, Case{{1600, 1000}, 0},
                        Case{{1024, 600}, 0}, Case{{1024, 600}, 1}, Case{{1024, 600}, -1}}) {
    for (const QString& message : {QStringLiteral("Recording stopped."), longMessage}) {
      SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " scrolled "
                                      << c.scrolled << ": " << message.toStdString());
      view.resize(c.size);
      QCoreApplication::processEvents();
      QScrollBar* across = view.bodyScroll()->horizontalScrollBar();
      // Scrolling to the right end happens before the message is shown, so this case tests where
      // it is first placed.
      across->setValue(c.scrolled > 0 ? across->maximum() : 0);
      view.showError(message);
      // The negative case starts at the left end and scrolls to the middle while the message is
      // already up, so the message has to move out of the way of the card as it shifts.
      if (c.scrolled < 0) across->setValue(across->maximum() / 2);
      QCoreApplication::processEvents();
      QWidget* card = live().deviceCard();
      const QRect serial(card->mapTo(&view, QPoint(0, 0)), card->size());
      // Just the part of the card that is scrolled into view has to stay uncovered. If none of it
      // is, the intersection is empty and cannot collide.
      const QRect visible = serial.intersected(view.bodyScroll()->viewport()->geometry());
      EXPECT_FALSE(bar->geometry().intersects(visible))
          << "message at " << bar->x() << "," << bar->y() << " " << bar->width() << "x"
          << bar->height() << ", card at " << serial.x() << "," << serial.y();
      // Making room for the card must not push the message over the window's edge.
      EXPECT_TRUE(view.rect().contains(bar->geometry()));
    }
  }
  ASSERT_TRUE(bar->isVisible());
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->rect().center());
  EXPECT_FALSE(bar->isVisible());
  // A new message shows again, for its full time.
  view.showStatus(QStringLiteral("Curve saved."));
  EXPECT_TRUE(bar->isVisible());
  // The time left from the dismissed message must not end the new one early, so it has to be there
  // after a second still.
  test::spinFor(1s);
  EXPECT_TRUE(bar->isVisible());
}

}  // namespace
}  // namespace aerolux
