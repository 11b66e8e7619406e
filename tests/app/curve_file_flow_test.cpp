/*
 * Drives the curve page's file buttons with mouse clicks and checks the page's state, the files on
 * disk and the messages shown. A scripted chooser stands in for the file dialogs: a test queues
 * answers, presses a button, and then reads from the recorded requests what was asked and with
 * which starting path. An empty answer means that the user cancelled or said no. Since the
 * requests add up over a test, their count shows whether a press asked again. One test uses the
 * real dialog class instead, to check the replace question itself.
 */
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QStandardPaths>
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
    ASSERT_TRUE(dir.isValid());
    // Installed before the first press, so that no button opens a real dialog, which would wait
    // for a user.
    chooser = ScriptedChooser::installOn(*page);
    chooseFan();
    emit page->view().pageSelected(1);
    spinFor(50ms);
    curvePage = window->findChild<CurvePage*>();
  }

  // Finds the button by name, clicks it and lets the loop run briefly. The ASSERT leaves only this
  // helper when the button is missing, so the test goes on with a recorded failure. Results that
  // may take longer than the 20 ms are waited for with spinUntil.
  void press(const char* name) {
    auto* button = widgetNamed<QToolButton>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
    spinFor(20ms);
  }

  QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

  QString shownMessage() { return window->findChild<Snackbar*>()->message(); }

  // A file that cannot be opened reads as empty.
  static QByteArray contents(const QString& file) {
    QFile input(file);
    return input.open(QIODevice::ReadOnly) ? input.readAll() : QByteArray();
  }

  QTemporaryDir dir;
  ScriptedChooser* chooser = nullptr;
  CurvePage* curvePage = nullptr;
};

TEST_F(CurveFileFlowTest, ChooseThenLoadPutsTheFilesCurveOnThePage) {
  // The last point is 47.5, so a load that rounds to whole numbers fails the comparisons below.
  const CurveFile rig{{40, 55, 70, 60, 45, 35, 50, 65, 50, 47.5}, 60, 3};
  writeCurveFile(path("rig.json"), rig);
  chooser->answers = {path("rig.json")};
  press("Choose Curve File");
  ASSERT_EQ(chooser->requests.size(), 1u);
  EXPECT_EQ(chooser->requests[0].mode, FileChooser::Request::Open);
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
  // The chart has its own copy of the options, so it is checked apart from the page's state.
  EXPECT_EQ(curvePage->chart()->config().coordinatesOptionsList.first().values(), rig.points);

  // The upload sends what was loaded.
  page->pressSetCurve();
  ASSERT_TRUE(waitIdle(10s));
  EXPECT_TRUE(writes().contains("WIND_TIM=60,"));
}

TEST_F(CurveFileFlowTest, SaveAsksWhereOnceThenWritesTheChosenFile) {
  // Moves the first point, so the saved curve differs from the one the page starts with.
  curvePage->chart()->stepPoint(0, 4);
  chooser->answers = {path("mine.json")};
  press("Save Curve File");
  ASSERT_EQ(chooser->requests.size(), 1u);
  EXPECT_EQ(chooser->requests[0].mode, FileChooser::Request::Save);
  // The field shows the name at the page's next refresh, which a loaded sanitizer run may delay.
  EXPECT_TRUE(spinUntil([&] { return curvePage->curveFileField()->text() == "mine.json"; }))
      << curvePage->curveFileField()->text().toStdString();
  CurveFile saved = readCurveFile(path("mine.json"));
  EXPECT_EQ(saved.points, state().curveOptions.first().values());
  // The cycle was not touched, so the file gets the page's starting value of 3600 seconds.
  EXPECT_EQ(saved.cycleSeconds, 3600);

  EXPECT_EQ(shownMessage(), "Curve saved to " + QDir::toNativeSeparators(path("mine.json")));
  EXPECT_EQ(window->findChild<Snackbar*>()->kind(), Snackbar::Kind::Status);

  // Selecting the text first makes the typing replace it; otherwise 90 would be added to the
  // digits of 3600 already there.
  curvePage->timeCycleField()->selectAll();
  QTest::keyClicks(curvePage->timeCycleField(), "90");
  press("Save Curve File");
  EXPECT_EQ(chooser->requests.size(), 1u);  // the file this run wrote is written again unasked
  EXPECT_EQ(readCurveFile(path("mine.json")).cycleSeconds, 90);
}

TEST_F(CurveFileFlowTest, AChosenFileThisRunDidNotWriteIsReplacedOnlyOnceTheUserAgrees) {
  const QByteArray foreign = "a colleague's notes, not a curve\n";
  {
    QFile file(path("notes.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(foreign);
  }
  chooser->answers = {path("notes.json")};
  press("Choose Curve File");
  ASSERT_TRUE(spinUntil([&] { return curvePage->curveFileField()->text() == "notes.json"; }));
  const QString before = shownMessage();

  chooser->answers = {QString()};  // "No"
  press("Save Curve File");
  // One request for the choice and one for the question. Choosing a file does not count as leave
  // to overwrite it.
  ASSERT_EQ(chooser->requests.size(), 2u);
  EXPECT_EQ(chooser->requests[1].mode, FileChooser::Request::Replace);
  // In a replace request, start is the very file that would be overwritten, not a folder to begin
  // in.
  EXPECT_EQ(chooser->requests[1].start, path("notes.json"));
  EXPECT_EQ(contents(path("notes.json")), foreign);
  EXPECT_EQ(shownMessage(), before);

  chooser->answers = {path("notes.json")};  // "Yes"
  press("Save Curve File");
  ASSERT_EQ(chooser->requests.size(), 3u);
  EXPECT_EQ(chooser->requests[2].mode, FileChooser::Request::Replace);
  ASSERT_TRUE(spinUntil([&] { return contents(path("notes.json")) != foreign; }));
  EXPECT_EQ(readCurveFile(path("notes.json")).points, state().curveOptions.first().values());
  EXPECT_EQ(shownMessage(), "Curve saved to " + QDir::toNativeSeparators(path("notes.json")));

  // Written by this run now, and a file that is not there yet replaces nothing: neither asks.
  press("Save Curve File");
  chooser->answers = {path("gone.json")};
  writeCurveFile(path("gone.json"), CurveFile{QList<double>(10, 50.0), 60, 1});
  press("Choose Curve File");
  ASSERT_TRUE(spinUntil([&] { return curvePage->curveFileField()->text() == "gone.json"; }));
  // Removed after it was chosen, so the page holds a name with no file behind it when the save
  // comes.
  ASSERT_TRUE(QFile::remove(path("gone.json")));
  press("Save Curve File");
  EXPECT_EQ(chooser->requests.size(), 4u);  // the choice only
  EXPECT_TRUE(QFileInfo::exists(path("gone.json")));
}

TEST_F(CurveFileFlowTest, SavingALoadedFileKeepsItsFieldsThisVersionDoesNotKnowWithoutAsking) {
  {
    QFile file(path("rig.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The comment and tool fields are unknown to the reader, and they stand between the known
    // ones. A save that writes just the curve would drop them.
    file.write(R"({"version": 1, "comment": "for the night shift",
                   "points": [40, 55, 70, 60, 45, 35, 50, 65, 50, 40],
                   "tool": {"name": "sheet", "rev": 3},
                   "cycle_seconds": 60, "points_per_group": 2})");
  }
  chooser->answers = {path("rig.json")};
  press("Load Curve File");
  ASSERT_EQ(state().timeCycle, 60);
  // Changes the curve after the load, so the checks below can tell a new save from the file left
  // as it was.
  curvePage->chart()->stepPoint(0, 4);

  press("Save Curve File");
  EXPECT_EQ(chooser->requests.size(), 1u);
  const CurveFile saved = readCurveFile(path("rig.json"));
  EXPECT_EQ(saved.points, state().curveOptions.first().values());
  EXPECT_NE(saved.points.first(), 40.0);
  EXPECT_EQ(saved.otherFields, (QJsonObject{{"comment", "for the night shift"},
                                            {"tool", QJsonObject{{"name", "sheet"}, {"rev", 3}}}}));
  EXPECT_EQ(shownMessage(), "Curve saved to " + QDir::toNativeSeparators(path("rig.json")));

  // Another file gets the curve, not the loaded file's notes.
  writeCurveFile(path("other.json"), CurveFile{QList<double>(10, 50.0), 60, 1});
  // Two answers for two requests: the first picks the file, the second agrees to replace it.
  chooser->answers = {path("other.json"), path("other.json")};
  press("Choose Curve File");
  ASSERT_TRUE(spinUntil([&] { return curvePage->curveFileField()->text() == "other.json"; }));
  press("Save Curve File");
  EXPECT_EQ(chooser->requests.size(), 3u);  // the choice, then the question for a file not ours
  EXPECT_TRUE(spinUntil([&] {
    // The cycle is 60 in other.json even before the save. It is the points that show the new
    // content, since the file starts with ten values of 50.
    return readCurveFile(path("other.json")).cycleSeconds == 60 &&
           readCurveFile(path("other.json")).points == state().curveOptions.first().values();
  }));
  EXPECT_TRUE(readCurveFile(path("other.json")).otherFields.isEmpty());
}

// The window's own question, as the disk button meets it: it names the file, keeps the file unless
// the user says yes, and lets the loop run meanwhile.
TEST_F(CurveFileFlowTest, TheReplaceQuestionKeepsTheFileUnlessTheUserSaysYes) {
  DialogFileChooser dialogs;
  FileChooser::Request request;
  request.mode = FileChooser::Request::Replace;
  request.caption = QStringLiteral("Save Curve File");
  // The name contains a tag on purpose. In a rich text box it would be taken as formatting and
  // vanish from the question, so the checks below ask for plain text and the full name.
  request.start = path("<u>notes.json");
  // Yes is the only answer that returns the path. Enter counts as No, so a key pressed in haste
  // does not replace the file.
  const struct {
    const char* what;
    std::function<void(QMessageBox*)> answer;
    QString expected;
  } cases[] = {
      {"Yes", [](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); }, request.start},
      {"No", [](QMessageBox* box) { box->button(QMessageBox::No)->click(); }, QString()},
      {"Enter", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, QString()},
      {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<QString> answer;
    dialogs.choose(window.get(), request, [&answer](const QString& p) { answer = p; });
    EXPECT_FALSE(answer.has_value());  // asked, not waited for
    // Becomes null when the box is deleted. Each round waits for that as well as for the answer,
    // so the next findChild cannot pick up the box of the round before.
    QPointer<QMessageBox> box;
    ASSERT_TRUE(spinUntil([&] {
      box = window->findChild<QMessageBox*>();
      return box && box->isVisible();
    }));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(box->text().startsWith("<u>notes.json already exists."))
        << box->text().toStdString();
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    c.answer(box);
    ASSERT_TRUE(spinUntil([&] { return answer.has_value() && !box; }));
    EXPECT_EQ(*answer, c.expected);
  }
}

// The dialogs start in the documents folder when the user has one, else in the home folder,
// never in a folder that is not there (whose name the dialog would offer as the file's name).
TEST_F(CurveFileFlowTest, TheDialogsStartInTheDocumentsFolderOrElseAtHome) {
  const QByteArray oldHome = qgetenv("HOME");
  QTemporaryDir home;
  qputenv("HOME", home.path().toLocal8Bit());
  // Puts HOME back on every way out, including the skip below and a failed ASSERT, so later tests
  // do not inherit a folder that is gone.
  const auto restore = qScopeGuard([&] { qputenv("HOME", oldHome); });
  const QString documents = QDir(home.path()).filePath(QStringLiteral("Documents"));
  if (QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) != documents) {
    GTEST_SKIP() << "the documents folder does not follow HOME on this platform";
  }
  // The round without the folder has to come first, because the second creates it and nothing
  // removes it in between.
  for (const bool hasDocuments : {false, true}) {
    SCOPED_TRACE(hasDocuments ? "with Documents" : "a fresh account");
    if (hasDocuments) {
      ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Documents")));
    }
    const QString folder = hasDocuments ? documents : QDir::homePath();
    chooser->requests.clear();
    // One empty answer for each press. As every dialog is cancelled, no file is chosen, and each
    // press asks afresh from the default folder.
    chooser->answers = {QString(), QString(), QString()};
    press("Choose Curve File");
    press("Load Curve File");
    press("Save Curve File");
    ASSERT_EQ(chooser->requests.size(), 3u);
    EXPECT_EQ(chooser->requests[0].start, folder);
    EXPECT_EQ(chooser->requests[1].start, folder);
    // Only the save proposes a file name; the other two requests start with the bare folder.
    EXPECT_EQ(chooser->requests[2].start, QDir(folder).filePath(QStringLiteral("curve.json")));
  }
}

TEST_F(CurveFileFlowTest, ACancelledDialogChangesNothing) {
  chooser->answers = {QString()};
  press("Load Curve File");
  chooser->answers = {QString()};
  press("Save Curve File");
  EXPECT_EQ(chooser->requests.size(), 2u);
  EXPECT_TRUE(curvePage->curveFileField()->text().isEmpty());
  // The test's folder starts empty, so a file created by the cancelled save would show here.
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
  EXPECT_EQ(state().timeCycle, 3600);
}

TEST_F(CurveFileFlowTest, ABadFileChangesNothingAndSaysWhy) {
  // Each file breaks one rule, and the message must begin with the file's name and the place of
  // the fault. Points are counted from 0: the fourth value, 120, is points[3] and lies above the
  // limit of 100.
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
    // Closed before the load, so that the bytes are out of the buffer and on disk when the page
    // reads the file.
    file.close();
    chooser->answers = {path(f.name)};
    press("Load Curve File");
    EXPECT_EQ(state().curveOptions, before) << f.name;
    EXPECT_EQ(state().timeCycle, 3600) << f.name;
    // A file that could not be loaded does not become the chosen file either; otherwise a later
    // save would aim at it.
    EXPECT_TRUE(curvePage->curveFileField()->text().isEmpty()) << f.name;
    auto* message = widgetNamed("Error");
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->accessibleDescription().startsWith(QLatin1String(f.says)))
        << message->accessibleDescription().toStdString();
  }
  // A path that passes the chooser but has no file behind it: the failure comes from opening it,
  // not from its content.
  chooser->answers = {path("missing.json")};
  press("Load Curve File");
  EXPECT_TRUE(
      widgetNamed("Error")->accessibleDescription().startsWith("missing.json: cannot be read"));
}

}  // namespace
}  // namespace aerolux::test
