/*
 * Drives the curve page's file buttons with a scripted chooser in place of a file dialog, then
 * compares the application state, the page's fields, its chart and the JSON files on disk. A test
 * queues its answer in the chooser before it presses a button, since the press is what asks; the
 * recorded requests then show how often and in which mode the page asked. SetUp has chosen the fan
 * and switched to page 1 before a test body starts.
 */
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>

#include "app_fixture.h"
#include "curve_file.h"
#include "scripted_chooser.h"

namespace aerolux::test {
namespace {

using namespace std::chrono_literals;

class CurveFileFlowTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with an
    // invalid directory.
    ASSERT_TRUE(dir.isValid());
    chooser = ScriptedChooser::installOn(*page);
    chooseFan();
    emit page->view().pageSelected(1);
    spinFor(50ms);
    // Looked up last, once page 1 is selected and the event loop has run.
    curvePage = window->findChild<CurvePage*>();
  }

  // Clicks with a mouse event rather than calling a slot, then runs the event loop so the page can
  // react. The assertion leaves only this helper: after a missing button the calling test carries
  // on with the failure recorded.
  void press(const char* name) {
    auto* button = widgetNamed<QToolButton>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
    spinFor(20ms);
  }

  QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

  // Deleted with its contents when the fixture is destroyed, so each test starts with an empty
  // directory.
  QTemporaryDir dir;
  ScriptedChooser* chooser = nullptr;
  CurvePage* curvePage = nullptr;
};

TEST_F(CurveFileFlowTest, ChooseThenLoadPutsTheFilesCurveOnThePage) {
  // Every value differs from what the page starts with (points of 40, a cycle of 3600), so a match
  // proves the load; 47.5 also checks that a fraction survives the file.
  const CurveFile rig{{40, 55, 70, 60, 45, 35, 50, 65, 50, 47.5}, 60, 3};
  writeCurveFile(path("rig.json"), rig);
  chooser->answers = {path("rig.json")};
  press("Choose Curve File");
  ASSERT_EQ(chooser->requests.size(), 1u);
  EXPECT_EQ(chooser->requests[0].mode, FileChooser::Request::Open);
  // The field shows the bare file name, not the full path given to the chooser.
  EXPECT_TRUE(spinUntil([&] { return curvePage->curveFileField()->text() == "rig.json"; }))
      << curvePage->curveFileField()->text().toStdString();
  EXPECT_EQ(widgetNamed<QLineEdit>("Curve File"), curvePage->curveFileField());
  EXPECT_EQ(state().curveOptions.first().values(), QList<double>(10, 40.0));  // not yet loaded

  press("Load Curve File");
  EXPECT_EQ(chooser->requests.size(), 1u);  // the chosen file is loaded without asking again
  EXPECT_EQ(state().curveOptions.first().values(), rig.points);
  EXPECT_EQ(state().timeCycle, 60);
  EXPECT_EQ(state().pointsPerGroup, 3);
  EXPECT_EQ(curvePage->timeCycleField()->text(), "60");
  EXPECT_EQ(curvePage->pointsPerGroupField()->text(), "3");
  EXPECT_EQ(curvePage->chart()->config().coordinatesOptionsList.first().values(), rig.points);

  // The upload sends what was loaded.
  page->pressSetCurve();
  ASSERT_TRUE(waitIdle(10s));
  EXPECT_TRUE(writes().contains("WIND_TIM=60,"));
}

TEST_F(CurveFileFlowTest, SaveAsksWhereOnceThenWritesTheChosenFile) {
  curvePage->chart()->stepPoint(0, 4);
  chooser->answers = {path("mine.json")};
  press("Save Curve File");
  ASSERT_EQ(chooser->requests.size(), 1u);
  EXPECT_EQ(chooser->requests[0].mode, FileChooser::Request::Save);
  // The field shows the name at the page's next refresh, which a loaded sanitizer run may delay.
  EXPECT_TRUE(spinUntil([&] { return curvePage->curveFileField()->text() == "mine.json"; }))
      << curvePage->curveFileField()->text().toStdString();
  CurveFile saved = readCurveFile(path("mine.json"));
  // Compared with the state after the chart step, so the file must hold the edited curve.
  EXPECT_EQ(saved.points, state().curveOptions.first().values());
  EXPECT_EQ(saved.cycleSeconds, 3600);

  // Selecting the old text first makes the typed digits replace it instead of joining it.
  curvePage->timeCycleField()->selectAll();
  QTest::keyClicks(curvePage->timeCycleField(), "90");
  press("Save Curve File");
  // No second answer was queued: the save goes to the path chosen before and overwrites it, 3600
  // becoming 90.
  EXPECT_EQ(chooser->requests.size(), 1u);
  EXPECT_EQ(readCurveFile(path("mine.json")).cycleSeconds, 90);
}

TEST_F(CurveFileFlowTest, ACancelledDialogChangesNothing) {
  // A null string plays the cancelled dialog.
  chooser->answers = {QString()};
  press("Load Curve File");
  chooser->answers = {QString()};
  press("Save Curve File");
  // A cancelled load leaves no chosen file behind, so the save has to ask as well.
  EXPECT_EQ(chooser->requests.size(), 2u);
  EXPECT_TRUE(curvePage->curveFileField()->text().isEmpty());
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
  EXPECT_EQ(state().timeCycle, 3600);
}

TEST_F(CurveFileFlowTest, ABadFileChangesNothingAndSaysWhy) {
  // Each row breaks one thing: a point above 100 (index 3, counted from zero), another version, a
  // zero cycle, and text that is no JSON. The message must name the file and the offending field.
  const struct {
    const char* name;
    QByteArray text;
    const char* says;
  } files[] = {
      {"loud.json",
       R"({"version": 1, "points": [40, 55, 70, 120, 45, 35, 50, 65, 50, 40],
           "cycle_seconds": 60, "points_per_group": 1})",
       "loud.json: points[3]: 120 is not a number from 20 to 100"},
      {"future.json", R"({"version": 2})", "future.json: version: 2"},
      {"short.json", R"({"version": 1, "points": [40, 55, 70, 60, 45, 35, 50, 65, 50, 40],
           "cycle_seconds": 0, "points_per_group": 1})",
       "short.json: cycle_seconds: 0"},
      {"notes.txt", "not json", "notes.txt: not valid JSON"},
  };
  const CurveOptionsList before = state().curveOptions;
  for (const auto& f : files) {
    QFile file(path(f.name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(f.text);
    file.close();
    chooser->answers = {path(f.name)};
    press("Load Curve File");
    EXPECT_EQ(state().curveOptions, before) << f.name;
    EXPECT_EQ(state().timeCycle, 3600) << f.name;
    // A rejected file must not become the chosen one; otherwise the next round would load it again
    // without asking and its message would name the wrong file.
    EXPECT_TRUE(curvePage->curveFileField()->text().isEmpty()) << f.name;
    auto* message = widgetNamed("Error");
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->accessibleDescription().startsWith(QLatin1String(f.says)))
        << message->accessibleDescription().toStdString();
  }
  // This file was never written, so the failure comes from reading, not from parsing.
  chooser->answers = {path("missing.json")};
  press("Load Curve File");
  EXPECT_TRUE(
      widgetNamed("Error")->accessibleDescription().startsWith("missing.json: cannot be read"));
}

}  // namespace
}  // namespace aerolux::test
