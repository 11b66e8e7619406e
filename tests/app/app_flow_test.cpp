#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "app_fixture.h"
#include "curve_upload.h"
#include "device_dialog.h"
#include "extended_fab.h"
#include "live_panel.h"
#include "page_stack.h"
#include "send_log_card.h"

namespace aerolux::test {
namespace {

using namespace std::chrono_literals;

TEST_F(AppTest, StartsWithOnlyTheSelectDeviceButton) {
  EXPECT_TRUE(state().device.isNull());
  EXPECT_NE(widgetNamed("Select Device"), nullptr);
  EXPECT_EQ(widgetNamed("Gear 1"), nullptr);
  EXPECT_EQ(widgetNamed("Send Log"), nullptr);
}

TEST_F(AppTest, FanChosenInTheDialogStreamsIntoTheChips) {
  QTest::mouseClick(widgetNamed("Select Device"), Qt::LeftButton);
  MyDialog* dialog = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (dialog = window->findChild<MyDialog*>()) != nullptr; }));
  spinFor(1500ms);
  EXPECT_TRUE(dialog->discovery().entries().isEmpty());
  ASSERT_TRUE(spinUntil([&] { return dialog->discovery().entries().size() == 3; }, 5s));

  auto* meterAction = dialog->findChild<QToolButton*>();
  for (auto* button : dialog->findChildren<QToolButton*>()) {
    if (button->accessibleName().startsWith("Meter ")) meterAction = button;
  }
  QTest::mouseClick(meterAction, Qt::LeftButton);
  spinFor(50ms);
  EXPECT_TRUE(dialog->isVisible());

  QToolButton* select = nullptr;
  for (auto* button : dialog->findChildren<QToolButton*>()) {
    if (button->accessibleName() == "Select Ventaro") select = button;
  }
  ASSERT_NE(select, nullptr);
  QTest::mouseClick(select, Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return !state().device.isNull(); }));
  EXPECT_EQ(state().deviceSn, "VT2A01");
  EXPECT_TRUE(state().notifyOn);
  ASSERT_TRUE(spinUntil([&] { return state().samples.size() > 0; }, 1s));
  spinFor(50ms);
  auto* gearChip = widgetNamed("Gear");
  ASSERT_NE(gearChip, nullptr);
  EXPECT_EQ(gearChip->accessibleDescription(), "Lv." + state().samples.back().sample.gear);
  EXPECT_EQ(widgetNamed("Vbus")->accessibleDescription(), state().samples.back().sample.vbus + "V");
}

// A double-click on "Select Ventaro": the first click chooses the fan and closes the dialog, and
// the rest of the gesture must not land on the gear card that lay under it.
TEST_F(AppTest, TheRestOfADoubleClickThatClosedTheDialogDoesNotReachThePage) {
  page->openDeviceDialog();
  QPointer<MyDialog> dialog;
  ASSERT_TRUE(spinUntil([&] { return (dialog = window->findChild<MyDialog*>()) != nullptr; }));
  ASSERT_TRUE(spinUntil([&] { return dialog->discovery().entries().size() == 3; }, 5s));
  QToolButton* select = nullptr;
  for (auto* button : dialog->findChildren<QToolButton*>()) {
    if (button->accessibleName() == "Select Ventaro") select = button;
  }
  ASSERT_NE(select, nullptr);
  // The page as it will be drawn, and the dialog moved so that its button lies over Gear 4.
  page->applyDeviceChoice(fanEntry());
  spinFor(30ms);
  QWidget* card = widgetNamed("Gear 4");
  ASSERT_NE(card, nullptr);
  const QPoint cardCentre = card->mapToGlobal(card->rect().center());
  dialog->move(dialog->pos() + cardCentre - select->mapToGlobal(select->rect().center()));
  spinFor(30ms);
  ASSERT_EQ(select->mapToGlobal(select->rect().center()), cardCentre);
  QTest::mouseClick(select, Qt::LeftButton);
  spinFor(30ms);
  ASSERT_TRUE(dialog.isNull() || !dialog->isVisible());
  QTest::mousePress(card, Qt::LeftButton);
  QTest::mouseDClick(card, Qt::LeftButton);
  QTest::mouseRelease(card, Qt::LeftButton);
  spinFor(300ms);
  auto commands = [&] { return writes().filter("GEAR"); };  // not the meters' queries
  EXPECT_TRUE(commands().isEmpty()) << commands().join(' ').toStdString();
  EXPECT_EQ(state().selectedGear, -1);

  QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(4, 4));  // a click of its own acts as always
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(commands(), QStringList{"GEAR=4,"});
}

// A press outside the dialog closes it with no result, as "Cancle" does; neither that press nor a
// double-click there reaches the gear card under it.
TEST_F(AppTest, APressOutsideTheDialogClosesItWithNoResult) {
  chooseFan();
  const DeviceHandle chosen = state().device;
  page->openDeviceDialog();
  QPointer<MyDialog> dialog;
  ASSERT_TRUE(spinUntil([&] { return (dialog = window->findChild<MyDialog*>()) != nullptr; }));
  QWidget* card = widgetNamed("Gear 4");
  ASSERT_NE(card, nullptr);
  ASSERT_NE(dialog->outsideArea(), nullptr);
  const QPoint at = dialog->outsideArea()->mapFromGlobal(card->mapToGlobal(card->rect().center()));
  // Keys under the dialog go nowhere either.
  QTest::keyClick(dialog->outsideArea(), Qt::Key_Space);
  QTest::keyClick(dialog->outsideArea(), Qt::Key_Tab);
  EXPECT_TRUE(dialog->isVisible());
  QTest::mousePress(dialog->outsideArea(), Qt::LeftButton, {}, at);
  spinFor(30ms);
  ASSERT_TRUE(dialog.isNull() || !dialog->isVisible());
  QTest::mouseRelease(card, Qt::LeftButton);
  QTest::mouseDClick(card, Qt::LeftButton);
  spinFor(300ms);
  EXPECT_TRUE(writes().filter("GEAR").isEmpty());
  EXPECT_EQ(state().selectedGear, -1);
  EXPECT_TRUE(state().device.sameObject(chosen));
  EXPECT_EQ(window->findChild<QWidget*>("outsideDialog"), nullptr);
}

TEST_F(AppTest, GearCardsSendGearAndToggleTheSelectionAfterTheSend) {
  chooseFan();
  QTest::mouseClick(widgetNamed("Gear 2"), Qt::LeftButton);
  EXPECT_TRUE(state().busy);
  EXPECT_EQ(state().selectedGear, -1);  // the selection follows the send
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(state().selectedGear, 1);
  EXPECT_EQ(fan().gear, 2);
  ASSERT_TRUE(spinUntil([&] { return state().samples.back().sample.gear == "2"; }, 2s));

  page->tapGear(1);
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(state().selectedGear, -1);
  EXPECT_EQ(writes(), (QStringList{"GEAR=2,", "GEAR=0,"}));
  EXPECT_TRUE(state().sendLog.first().endsWith("OK.Command<GEAR=0,>"));
}

TEST_F(AppTest, WithoutEnableCtrlTapsOnlySelect) {
  chooseFan();
  emit page->view().enableCtrlToggled(false);
  page->tapGear(3);
  spinFor(300ms);
  EXPECT_EQ(state().selectedGear, 3);
  EXPECT_TRUE(writes().isEmpty());
  EXPECT_TRUE(state().sendLog.isEmpty());
}

TEST_F(AppTest, SetWritesTheGearPwmAndSafeControlAppendsGearZero) {
  chooseFan();
  page->tapGear(2);
  ASSERT_TRUE(waitIdle());
  emit page->view().pwmChanged(60);
  page->pressSet();
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(fan().gear_pwm[2], 60);
  emit page->view().safelyCtrlToggled(true);
  page->pressResetGears();
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(writes(), (QStringList{"GEAR=3,", "GSET3=60,", "GCLR=0,GEAR=0,"}));
  EXPECT_EQ(state().selectedGear, 2);  // neither Set nor Reset changes the selection
}

TEST_F(AppTest, SwitchOffFreezesAndOnStartsAfresh) {
  chooseFan();
  page->setNotifyOn(false);
  spinFor(100ms);
  const int frozen = state().samples.size();
  spinFor(300ms);
  EXPECT_EQ(state().samples.size(), frozen);
  EXPECT_TRUE(state().device.isOpen());
  page->setNotifyOn(true);
  EXPECT_EQ(state().samples.size(), 0);
  ASSERT_TRUE(spinUntil([&] { return state().samples.size() > 0; }, 2s));
}

TEST_F(AppTest, ChoosingAgainResetsThePageButKeepsTheCurveSettings) {
  chooseFan();
  page->tapGear(0);
  ASSERT_TRUE(waitIdle());
  emit page->view().pageSelected(1);
  emit page->view().pwmChanged(77);
  emit page->view().safelyCtrlToggled(true);
  page->editTimeCycle("95");
  page->editPointsPerGroup("4");
  CurveOptionsList curve{
      CoordinatesOptions<CoordinateType>(CoordinateType::defaultType, QList<double>(10, 55.0))};
  page->store().setState([&](HomeState& s) { s.curveOptions = curve; });

  page->applyDeviceChoice(fanEntry());
  spinFor(20ms);
  EXPECT_EQ(state().pageIndex, 0);
  EXPECT_EQ(state().selectedGear, -1);
  EXPECT_EQ(state().gearPwm, 20);
  EXPECT_TRUE(state().sendLog.isEmpty());
  EXPECT_TRUE(state().enableCtrl);
  EXPECT_FALSE(state().safelyCtrl);
  EXPECT_EQ(state().timeCycle, 95);
  EXPECT_EQ(state().pointsPerGroup, 4);
  EXPECT_EQ(state().curveOptions, curve);
  ASSERT_TRUE(spinUntil([&] { return state().samples.size() > 0; }, 2s));
}

TEST_F(AppTest, DismissedDialogChangesNothing) {
  chooseFan();
  const QString sn = state().deviceSn;
  page->applyDeviceChoice(std::nullopt);
  EXPECT_EQ(state().deviceSn, sn);
  EXPECT_FALSE(state().device.isNull());
}

TEST_F(AppTest, CleanEmptiesTheLogEvenWhileASendRuns) {
  chooseFan();
  page->tapGear(0);
  emit page->view().cleanLogPressed();
  EXPECT_TRUE(state().sendLog.isEmpty());
  ASSERT_TRUE(waitIdle());
  EXPECT_TRUE(state().sendLog.isEmpty());  // the late OK mark found no line
}

TEST_F(AppTest, SetCurveUploadsWhatIsOnScreenAndDeselectsTheGear) {
  chooseFan();
  page->tapGear(1);
  ASSERT_TRUE(waitIdle());
  emit page->view().pageSelected(1);
  page->editPointsPerGroup("3");
  page->editTimeCycle("600");
  spinFor(50ms);
  // Two steps up on point 3, as the arrow keys do.
  auto* chart = page->findChild<CurvePage*>()->chart();
  chart->stepPoint(3, 2);
  spinFor(20ms);
  ASSERT_EQ(state().curveOptions.first().values()[3], 50.0);

  page->pressSetCurve();
  EXPECT_EQ(state().selectedGear, -1);
  EXPECT_TRUE(state().busy);
  ASSERT_TRUE(waitIdle());
  const auto expected = expandCurve(state().curveOptions.first().values(), 3);
  const auto f = fan();
  ASSERT_EQ(f.curve_count, 30);
  EXPECT_EQ(f.curve_seconds, 600);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(int(f.curve[i]), int(expected[size_t(i)])) << i;
  EXPECT_EQ(f.saved_curves, 1);
}

TEST_F(AppTest, CurvePageShowsChartAndControlsSideBySide) {
  chooseFan();
  emit page->view().pageSelected(1);
  spinFor(400ms);
  auto* curve = page->findChild<CurvePage*>();
  ASSERT_TRUE(curve->isVisible());
  const QRect chart(curve->chart()->mapTo(window.get(), QPoint(0, 0)), curve->chart()->size());
  const QRect field(curve->timeCycleField()->mapTo(window.get(), QPoint(0, 0)),
                    curve->timeCycleField()->size());
  EXPECT_FALSE(chart.intersects(field))
      << chart.x() << "+" << chart.width() << " " << field.x() << " page " << curve->width()
      << " min " << curve->minimumSizeHint().width();
}

TEST_F(AppTest, ResetCurveSendsWindClearAndKeepsTheDrawnCurve) {
  chooseFan();
  auto before = state().curveOptions;
  page->pressResetCurve();
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(writes(), QStringList{"WIND_CLR=0,"});
  EXPECT_EQ(state().curveOptions, before);
}

TEST_F(AppTest, UnpluggedFanIsReportedInTheWindow) {
  chooseFan();
  sim.unplug("VT2A01");
  ASSERT_TRUE(spinUntil([&] { return !errors.isEmpty(); }, 2s));
  EXPECT_TRUE(errors.first().startsWith("Failed to receive input report. Error: "));
  auto* snackbar = window->findChild<Snackbar*>();
  ASSERT_NE(snackbar, nullptr);
  ASSERT_TRUE(spinUntil([&] { return snackbar->message() == errors.first(); }));
  EXPECT_TRUE(state().notifyOn);  // the switch tells what was asked, the message what happened
  page->tapGear(0);
  ASSERT_TRUE(waitIdle());
  EXPECT_TRUE(state().sendLog.first().endsWith("Sending..."));
}

// Every write of a 20-point-per-group upload fails: the window says once how the upload ended, in
// aeroluxctl's words with the first failure, and its message line shows that, not the last raw
// error of 203.
TEST_F(AppTest, AFailedUploadIsToldOnceWithItsCountAndFirstFailure) {
  chooseFan();
  page->editPointsPerGroup(QStringLiteral("20"));
  sim.failWrites("VT2A01", AEROLUX_SIM_ALWAYS);
  errors.clear();
  page->pressSetCurve();
  ASSERT_TRUE(spinUntil([&] { return !errors.isEmpty(); }, 5s));
  ASSERT_TRUE(waitIdle());
  spinFor(50ms);
  ASSERT_EQ(errors.size(), 1) << errors.join(u'\n').toStdString();
  EXPECT_TRUE(errors[0].startsWith(
      "The curve upload failed (203 of 203 commands): Failed to write 14 bytes"))
      << errors[0].toStdString();
  auto* snackbar = window->findChild<Snackbar*>();
  ASSERT_NE(snackbar, nullptr);
  EXPECT_TRUE(spinUntil([&] { return snackbar->message() == errors[0]; }));
  sim.failWrites("VT2A01", 0);
}

// The upload of the device the page leaves stops, says once that another device was chosen (the
// new one is open: "not open" would be wrong), and none of its late completions reaches the page
// of the new choice.
TEST_F(AppTest, ADeviceChosenMidUploadLeavesThePreviousOneClosed) {
  chooseFan();
  page->pressSetCurve();
  // Past the WIND_SUM write, inside the wait before its OK mark.
  ASSERT_TRUE(spinUntil([&] { return writes().size() == 1; }, 2s));
  page->applyDeviceChoice(fanEntry());  // the same fan again: a new handle, the old one closed
  EXPECT_FALSE(state().busy);
  bool everBusy = false;
  auto watch =
      QObject::connect(page, &HomePage::rendered, [&] { everBusy = everBusy || state().busy; });
  spinFor(1500ms);  // longer than the whole upload
  QObject::disconnect(watch);
  EXPECT_FALSE(everBusy);
  EXPECT_TRUE(state().sendLog.isEmpty());
  EXPECT_EQ(writes(), QStringList{"WIND_SUM=10,"});
  EXPECT_EQ(errors, QStringList{"The curve upload stopped because another device was chosen (1 of "
                                "13 commands written)."});
  EXPECT_EQ(sim.openHandlesOf("VT2A01"), 1);  // the page's own, for its telemetry
  EXPECT_EQ(sim.misuseCount(), 0) << sim.logText();
  // The new page works as usual.
  page->tapGear(2);
  ASSERT_TRUE(waitIdle());
  EXPECT_TRUE(state().sendLog.first().endsWith("OK.Command<GEAR=3,>"));
  EXPECT_EQ(state().selectedGear, 2);
}

// At the layout size every part has its room: the Curve page's controls start clear of the chart
// (whose painter draws value texts up to its right edge), the right column beside the left part.
// A smaller window scrolls the body both ways; the button that opens the dialog stays in view.
TEST_F(AppTest, BodyKeepsItsLayoutAndScrollsInASmallWindow) {
  chooseFan();
  emit page->view().pageSelected(1);
  MainView& view = page->view();
  auto* curvePage = window->findChild<CurvePage*>();
  auto inBody = [&](QWidget* w) { return QRect(w->mapTo(view.body(), QPoint(0, 0)), w->size()); };
  const struct {
    QSize window;
    bool scrolls;
  } cases[] = {{MainApp::kDefaultSize, false}, {{1024, 600}, true}, {{960, 540}, true}};
  for (const auto& c : cases) {
    window->resize(c.window);
    spinFor(std::chrono::milliseconds(300));
    SCOPED_TRACE(
        QStringLiteral("%1x%2").arg(c.window.width()).arg(c.window.height()).toStdString());
    EXPECT_EQ(window->size(), c.window);
    EXPECT_GE(view.body()->width(), MainView::kLayoutSize.width());
    EXPECT_GE(view.body()->height(), MainView::kLayoutSize.height());
    EXPECT_EQ(view.bodyScroll()->horizontalScrollBar()->isVisible(), c.scrolls);
    EXPECT_EQ(view.bodyScroll()->verticalScrollBar()->isVisible(), c.scrolls);

    const QRect chart = inBody(curvePage->chart());
    // Windows' font engine sets the buttons' texts a few pixels wider than FreeType does; the
    // page has room for that too.
    for (QPushButton* control : curvePage->findChildren<QPushButton*>()) {
      EXPECT_GE(inBody(control).left(), chart.right() + 8) << control->text().toStdString();
    }
    const QRect live = inBody(view.livePanel());
    EXPECT_GT(live.left(), inBody(view.pages()).right());
    EXPECT_GT(live.left(), inBody(view.sendLogCard()).right());
    EXPECT_GT(inBody(view.sendLogCard()).top(), inBody(view.pages()).bottom());
    for (QWidget* part : view.livePanel()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      EXPECT_GE(part->height(), part->minimumSizeHint().height())
          << part->objectName().toStdString();
    }
    EXPECT_TRUE(view.rect().contains(
        QRect(view.selectDeviceButton()->pos(), view.selectDeviceButton()->size())));
  }
}

// The window opens whole on the screen it gets: 1340x720 where that fits, smaller (down to the
// minimum) on a smaller screen such as 1280x800 with a panel, and never larger than the screen.
TEST(MainAppSize, OpensAtASizeThatFitsTheScreen) {
  struct Case {
    QSize available;
    QSize expected;
    QSize minimum;
  };
  const Case cases[] = {
      {{1920, 1040}, MainApp::kDefaultSize, MainApp::kMinimumSize},
      {{1366, 768}, {1340, 720}, MainApp::kMinimumSize},
      {{1280, 773}, {1280 - 16, 720}, MainApp::kMinimumSize},
      {{1280, 720}, {1264, 672}, MainApp::kMinimumSize},
      // 1024x600 with a panel, and 1600x1000 at a scale factor of 1.5 with one.
      {{1024, 568}, {1008, 520}, {960, 520}},
      {{1066, 636}, {1050, 588}, MainApp::kMinimumSize},
      {{800, 450}, {784, 402}, {784, 402}},
      {{}, MainApp::kDefaultSize, MainApp::kMinimumSize},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MainApp::initialSize(c.available), c.expected)
        << c.available.width() << "x" << c.available.height();
    EXPECT_EQ(MainApp::minimumSizeFor(c.available), c.minimum)
        << c.available.width() << "x" << c.available.height();
  }
}

}  // namespace
}  // namespace aerolux::test
