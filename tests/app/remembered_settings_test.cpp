/*
 * Checks that window placement and the fan curve come back from stored settings. Two tests call
 * fitPlacement, rememberCurve and rememberedCurve directly; the other two go through the whole
 * window, playing a restart by replacing the MainApp within one process. Since page points into
 * the window, it has to be fetched again after each replacement.
 */
#include "remembered_settings.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>

#include "app_fixture.h"

namespace aerolux::test {
namespace {

using namespace std::chrono_literals;

// Width and height are fitted separately, and the minimum wins over the screen: 1340x720 on an
// 800x600 screen ends at 1180x640. A position is dropped, not shifted, when the window would stick
// out: 600 + 1200 = 1800 is past 1280. An empty screen rectangle leaves both untouched.
TEST(FitPlacement, ARememberedSizeGivesWayToTheScreenButNotBelowTheMinimum) {
  const QSize minimum(1180, 640);
  const QRect screen(0, 0, 1280, 800 - 48);  // a laptop screen less its panel
  struct Case {
    const char* what;
    WindowPlacement wanted;
    QRect available;
    QSize size;
    std::optional<QPoint> position;
  } cases[] = {
      {"fits as it is",
       {QSize(1200, 700), QPoint(40, 30)},
       screen,
       QSize(1200, 700),
       QPoint(40, 30)},
      {"from a larger screen",
       {QSize(1900, 1000), QPoint(0, 0)},
       screen,
       QSize(1280, 752),
       QPoint(0, 0)},
      {"position would put it partly off the screen",
       {QSize(1200, 700), QPoint(600, 30)},
       screen,
       QSize(1200, 700),
       std::nullopt},
      {"screen smaller than the minimum",
       {QSize(1340, 720), std::nullopt},
       QRect(0, 0, 800, 600),
       minimum,
       std::nullopt},
      {"a tiny remembered size",
       {QSize(300, 200), QPoint(10, 10)},
       screen,
       minimum,
       QPoint(10, 10)},
      {"no screen known",
       {QSize(1340, 720), QPoint(5, 5)},
       QRect(),
       QSize(1340, 720),
       QPoint(5, 5)},
  };
  for (const Case& c : cases) {
    const WindowPlacement placed = fitPlacement(c.wanted, c.available, minimum);
    EXPECT_EQ(placed.size, c.size) << c.what;
    EXPECT_EQ(placed.position, c.position) << c.what;
  }
}

TEST(RememberedCurve, DamagedSettingsReadAsNone) {
  QSettings settings;
  settings.clear();
  // The fractional 42.5 makes the equality check fail if points lose their decimals in storage.
  const CurveFile good{QList<double>{20, 30, 40, 50, 60, 70, 80, 90, 100, 42.5}, 120, 4};
  rememberCurve(settings, good);
  EXPECT_EQ(rememberedCurve(settings), good);

  // Each entry spoils one key by count, range or type; a single bad value must reject the whole
  // curve.
  const struct {
    const char* key;
    QVariant value;
  } damage[] = {
      {"curve/points", QVariantList{20, 30}},
      {"curve/points", QVariantList{20, 30, 40, 50, 60, 70, 80, 90, 100, 120}},
      {"curve/points", QVariantList{20, 30, 40, 50, 60, 70, 80, 90, 100, "loud"}},
      {"curve/cycle_seconds", 0},
      {"curve/cycle_seconds", "an hour"},
      {"curve/points_per_group", 21},
  };
  for (const auto& d : damage) {
    // Restores every key first, so that damage left by the previous entry can't cause this one's
    // rejection.
    rememberCurve(settings, good);
    settings.setValue(QLatin1String(d.key), d.value);
    EXPECT_EQ(rememberedCurve(settings), std::nullopt)
        << d.key << " = " << d.value.toString().toStdString();
  }
  settings.remove(QStringLiteral("curve/cycle_seconds"));
  EXPECT_EQ(rememberedCurve(settings), std::nullopt);
}

TEST_F(AppTest, CurveCycleAndStepsSurviveARestart) {
  emit page->view().pageSelected(1);
  auto* curvePage = window->findChild<CurvePage*>();
  curvePage->chart()->stepPoint(2, 4);
  // Selecting the text makes the typed digits replace it instead of joining it.
  curvePage->timeCycleField()->selectAll();
  QTest::keyClicks(curvePage->timeCycleField(), "95");
  curvePage->pointsPerGroupField()->selectAll();
  QTest::keyClicks(curvePage->pointsPerGroupField(), "7");
  ASSERT_TRUE(spinUntil([&] { return state().timeCycle == 95 && state().pointsPerGroup == 7; }));
  const QList<double> drawn = state().curveOptions.first().values();
  // Without a changed curve, the comparison after the restart could pass with nothing restored.
  ASSERT_NE(drawn, QList<double>(10, 40.0));

  // Assigning the new MainApp directly would build it before the old one is destroyed.
  window.reset();  // the program ends
  window = std::make_unique<MainApp>();
  window->show();
  page = &window->home();
  EXPECT_EQ(state().curveOptions.first().values(), drawn);
  EXPECT_EQ(state().timeCycle, 95);
  EXPECT_EQ(state().pointsPerGroup, 7);
  // The start is still a first start in everything else: only "Select Device".
  EXPECT_NE(widgetNamed("Select Device"), nullptr);
  EXPECT_EQ(widgetNamed("Gear 1"), nullptr);

  chooseFan();
  emit page->view().pageSelected(1);
  spinFor(50ms);
  // The earlier pointer died with the first window.
  curvePage = window->findChild<CurvePage*>();
  EXPECT_EQ(curvePage->timeCycleField()->text(), "95");
  EXPECT_EQ(curvePage->pointsPerGroupField()->text(), "7");
  // Ten points over 95 seconds are 9.5 seconds apart, shown as whole seconds, rounded down.
  EXPECT_EQ(curvePage->chart()->config().xAxis.at(1), "00:09");
  EXPECT_TRUE(state().enableCtrl);
  EXPECT_FALSE(state().safelyCtrl);
}

TEST_F(AppTest, WindowSizeAndPositionSurviveARestart) {
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  window->resize(MainApp::kMinimumSize + QSize(10, 6));
  window->move(available.topLeft());
  window->close();
  // The old window still exists while this one is built, so its placement must be stored by the
  // time close() returns.
  window = std::make_unique<MainApp>();
  page = &window->home();
  const QSize minimum = MainApp::minimumSizeFor(available.size());
  // The order matters: expanding last lets the minimum win over the screen's bound.
  const QSize expected = (MainApp::kMinimumSize + QSize(10, 6))
                             .boundedTo(available.size() - MainApp::kFrameAllowance)
                             .expandedTo(minimum);
  EXPECT_EQ(window->size(), expected);

  // A size from a far larger screen gives way to this one, never below the minimum.
  window->resize(QSize(5000, 4000));
  window->close();
  window = std::make_unique<MainApp>();
  page = &window->home();
  // Both pairs of bounds can hold only while the minimum itself fits the screen.
  EXPECT_LE(window->width(), available.width());
  EXPECT_LE(window->height(), available.height());
  EXPECT_GE(window->width(), minimum.width());
  EXPECT_GE(window->height(), minimum.height());
}

}  // namespace
}  // namespace aerolux::test
