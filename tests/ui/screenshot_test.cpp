/*
 * Saves pictures of MainView in several states and window sizes. Each test prepares a state and
 * hands it to shoot, which shows, renders, waits and saves; a test may call it repeatedly on one
 * view, so a raised error or a pressed slider carries into the next picture.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTest>

#include "live_chart.h"
#include "live_panel.h"
#include "main_view.h"
#include "run_task.h"
#include "ui_state_fixture.h"

namespace aerolux {
namespace {

using namespace std::chrono_literals;

// Renders the window body offscreen and leaves the pictures in the build tree, for people to
// look at; the checks only make sure that something was drawn.
QImage shoot(MainView& view, const HomeState& state, QSize size, const QString& name) {
  view.resize(size);
  view.show();
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns an image.
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.render(state);
  // The result is ignored: if the chart is still moving after 2 seconds, the picture is taken
  // anyway.
  test::spinUntil([&] { return !view.livePanel()->chart()->isAnimating(); }, 2s);
  QCoreApplication::processEvents();
  const QImage image = view.grab().toImage();
  const QString path = QDir(QStringLiteral(AEROLUX_UI_TEST_OUTPUT_DIR)).filePath(name);
  EXPECT_TRUE(image.save(path)) << path.toStdString();
  return image;
}

TEST(MainViewScreenshot, WithADeviceInUse) {
  test::useTheme();
  HomeState state = test::activeState(300, 10);
  state.selectedGear = 1;
  state.gearPwm = 64;
  MainView view;
  const QImage image = shoot(view, state, {1366, 768}, QStringLiteral("main_view.png"));
  // grab works in device pixels, so at a ratio of 2 the image measures 2732 x 1536.
  EXPECT_EQ(image.size(), QSize(1366, 768) * view.devicePixelRatio());
  shoot(view, state, {1280, 680}, QStringLiteral("main_view_default.png"));
  // The bar hides itself after a while, so the picture has to follow right away.
  view.showError(QStringLiteral("Failed to write 8 bytes. Error: the device was unplugged"));
  shoot(view, state, {1280, 680}, QStringLiteral("main_view_error.png"));
}

// Everything must fit a 1366x768 screen once the title bar and a task bar take their share.
TEST(MainViewScreenshot, FitsASmallScreen) {
  test::useTheme();
  MainView view;
  HomeState state = test::activeState(300, 10);
  view.render(state);
  const QSize minimum = view.minimumSizeHint();
  // The limits come to 1266 x 678. The state is rendered first so that its contents count towards
  // the minimum size.
  EXPECT_LE(minimum.width(), 1366 - 100);
  EXPECT_LE(minimum.height(), 768 - 90);
  shoot(view, state, minimum, QStringLiteral("main_view_minimum.png"));
}

TEST(MainViewScreenshot, KeyboardFocusAndDragging) {
  test::useTheme();
  HomeState state = test::activeState(300, 10);
  state.pageIndex = 0;
  MainView view;
  // This first picture also lays the window out, so the slider's width used below is its real one.
  shoot(view, state, {1280, 690}, QStringLiteral("main_view_focus_before.png"));
  QWidget* slider = view.findChild<QWidget*>(QStringLiteral("pwmSlider"));
  ASSERT_NE(slider, nullptr);
  // Pressed but not released, so the next picture shows the slider in its dragged state.
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() / 3, slider->height() - 24));
  QWidget* card = view.findChild<QWidget*>(QStringLiteral("gearCard2"));
  ASSERT_NE(card, nullptr);
  card->setFocus(Qt::TabFocusReason);
  shoot(view, state, {1280, 690}, QStringLiteral("main_view_focus.png"));
  QTest::mouseRelease(slider, Qt::LeftButton, {},
                      QPoint(slider->width() / 3, slider->height() - 24));
}

TEST(MainViewScreenshot, BeforeADeviceIsChosen) {
  test::useTheme();
  MainView view;
  shoot(view, HomeState{}, {1366, 768}, QStringLiteral("main_view_empty.png"));
}

}  // namespace
}  // namespace aerolux
