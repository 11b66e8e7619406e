// The page's parts that need no window: the recording and the curve-file row, driven directly.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>

#include "curve_file_work.h"
#include "error_reporting.h"
#include "home_store.h"
#include "run_task.h"
#include "telemetry_recording.h"
#include "telemetry_text.h"

namespace aerolux::test {
namespace {

// Answers every file question with the next path of `answers` and keeps the requests.
struct Answers {
  // Taken from the front, one per question; once the list is empty, each further question gets an
  // empty string, which the callers treat as cancelled.
  QStringList answers;
  QList<FileChooser::Request> requests;
  // The returned function holds a pointer to this object, so the Answers must outlive whatever
  // asks through it. It calls done before returning, which lets the tests check the outcome right
  // after the call that asked.
  FileQuestion question() {
    return [this](const FileChooser::Request& request, std::function<void(const QString&)> done) {
      requests << request;
      done(answers.isEmpty() ? QString() : answers.takeFirst());
    };
  }
};

// A run of identical console lines is written once, at once; its count follows when another line
// comes, or once the window has passed with nothing else to write; the timer runs only meanwhile.
TEST(RepeatedLineFolderTest, WritesARunOnceAndItsCountWhenItEnds) {
  using namespace std::chrono_literals;
  QStringList written;
  // Held by pointer so that the test can destroy the folder midway and see what its destructor
  // writes; `written` is declared first because that last write still goes into it.
  auto folder =
      std::make_unique<RepeatedLineFolder>([&](const QString& line) { written << line; }, 200ms);
  const QString gone = QStringLiteral("Unhandled error: Device is not open.");
  const QString other = QStringLiteral("Unhandled error: Failed to write 8 bytes.");

  folder->add(gone);
  EXPECT_EQ(written, QStringList{gone}) << "the first of a run is written at once";
  EXPECT_FALSE(folder->waiting());
  // With the add above, the line arrives 201 times: the first is written, so the count told later
  // is 200.
  for (int i = 0; i < 200; ++i) folder->add(gone);
  EXPECT_EQ(written, QStringList{gone});
  EXPECT_TRUE(folder->waiting());
  folder->add(other);
  EXPECT_EQ(written, (QStringList{gone, "(repeated 200 times)", other}));
  EXPECT_FALSE(folder->waiting()) << "nothing to tell, no timer";

  // A run that nothing follows is told once its window has passed, and is counted afresh after.
  written.clear();
  // `other` was the last line written above, so this one already counts as a repeat: the line
  // itself is not written again, only its count when the timer fires.
  folder->add(other);
  ASSERT_TRUE(spinUntil([&] { return !written.isEmpty(); }, 5s));
  EXPECT_EQ(written, QStringList{"(repeated 1 time)"});
  EXPECT_FALSE(folder->waiting());
  // The folder still remembers the line after telling its count, so neither of these is written as
  // a new line; they make up the fresh count of 2.
  folder->add(other);
  folder->add(other);
  EXPECT_EQ(written, QStringList{"(repeated 1 time)"});

  // The end of the program tells what is left.
  folder.reset();
  EXPECT_EQ(written, (QStringList{"(repeated 1 time)", "(repeated 2 times)"}));
}

TEST(TelemetryRecordingTest, RecordsEveryFrameTheStoreReceivesAndCountsTheRows) {
  QTemporaryDir dir;
  HomeStore store;
  store.setState([](HomeState& s) {
    s.device = DeviceHandle(DeviceInfo{}, nullptr);
    s.deviceSn = QStringLiteral("VT/2A01");
  });
  Answers answers{{dir.filePath(QStringLiteral("rec.csv"))}, {}};
  TelemetryRecording recording(&store, answers.question());
  QStringList messages;
  QObject::connect(&recording, &TelemetryRecording::message,
                   [&](const QString& text) { messages << text; });

  recording.setOn(true);
  ASSERT_EQ(answers.requests.size(), 1);
  EXPECT_EQ(answers.requests[0].mode, FileChooser::Request::Save);
  // The slash in the serial number becomes an underscore, as it would otherwise split the
  // suggested file name into a folder and a file.
  EXPECT_TRUE(answers.requests[0].start.contains(QStringLiteral("aerolux-VT_2A01-")));
  ASSERT_TRUE(recording.recorder().isRecording());
  EXPECT_EQ(store.state().recordingFile, dir.filePath(QStringLiteral("rec.csv")));

  store.appendFrame(frameOf("SN=VT2A01,GEAR=2,PWM=50,VBUS=5.01,VBAT=3.74,IBAT=0.62,"));
  store.appendFrame(frameOf("SN=VT2A01,GEAR=2"));  // no sample: a row all the same
  EXPECT_EQ(store.state().recordingRows, 2);
  EXPECT_EQ(store.state().samples.size(), 1);

  recording.setOn(false);
  EXPECT_FALSE(recording.recorder().isRecording());
  EXPECT_TRUE(store.state().recordingFile.isEmpty());
  EXPECT_TRUE(messages.isEmpty());
  QFile file(dir.filePath(QStringLiteral("rec.csv")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> rows = file.readAll().split('\n');
  // Three line ends cut the text into four pieces, the last of them empty. Splitting at the line
  // feed leaves the carriage return at the end of each row, hence the \r below.
  ASSERT_EQ(rows.size(), 4);  // header, two rows, nothing after the last line end
  EXPECT_TRUE(rows[1].endsWith(",2,50,5.01,3.74,0.62,\r"));
  // Without a sample the five value columns stay empty, even the gear that the text does name, and
  // the frame's text fills the last column, quoted because it contains a comma.
  EXPECT_TRUE(rows[2].endsWith(",,,,,,\"SN=VT2A01,GEAR=2\"\r")) << rows[2].constData();
}

TEST(TelemetryRecordingTest, ACancelledQuestionOrAFileThatCannotBeMadeStartsNothing) {
  HomeStore store;
  store.setState([](HomeState& s) { s.device = DeviceHandle(DeviceInfo{}, nullptr); });
  // The first question is cancelled, the second gets a path whose folder does not exist.
  Answers answers{{QString(), QStringLiteral("/nonexistent-folder/rec.csv")}, {}};
  TelemetryRecording recording(&store, answers.question());
  QStringList messages;
  QObject::connect(&recording, &TelemetryRecording::message,
                   [&](const QString& text) { messages << text; });
  recording.setOn(true);
  EXPECT_FALSE(recording.recorder().isRecording());
  EXPECT_TRUE(messages.isEmpty());
  // The cancelled attempt must leave the recording off, or this call would not ask again and the
  // second answer would never be used.
  recording.setOn(true);
  EXPECT_FALSE(recording.recorder().isRecording());
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Recording not started: ")));
  EXPECT_TRUE(store.state().recordingFile.isEmpty());
}

TEST(CurveFileWorkTest, SavesAndLoadsThePagesCurveAndABadFileChangesNothing) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("rig.json"));
  HomeStore store;
  CurveFile curve;
  curve.points = {40, 55, 70, 60, 45, 35, 50, 65, 50, 40};
  curve.cycleSeconds = 60;
  curve.pointsPerGroup = 4;
  // Puts the curve into the store as the page's current one, which is what save() writes.
  CurveFileWork::apply(store, curve);
  Answers answers{{path}, {}};
  CurveFileWork work(&store, answers.question());
  QStringList messages;
  int loaded = 0;
  QStringList notices;
  QObject::connect(&work, &CurveFileWork::message, [&](const QString& text) { messages << text; });
  QObject::connect(&work, &CurveFileWork::notice, [&](const QString& text) { notices << text; });
  QObject::connect(&work, &CurveFileWork::loaded, [&] { ++loaded; });

  work.save();  // asks where: no file chosen yet
  ASSERT_EQ(answers.requests.size(), 1);
  EXPECT_EQ(answers.requests[0].mode, FileChooser::Request::Save);
  EXPECT_EQ(store.state().curveFile, path);
  EXPECT_EQ(readCurveFile(path), curve);
  EXPECT_EQ(notices, QStringList{"Curve saved to " + QDir::toNativeSeparators(path)});
  EXPECT_TRUE(messages.isEmpty());

  // A different curve replaces the saved one in the store, so that the comparison after load() can
  // only hold if the file was really read.
  CurveFileWork::apply(store, CurveFile{QList<double>(10, 20.0), 3600, 1});
  work.load();  // the chosen file, without asking
  // Still the one request from save(): the path it left in the store's curveFile is used again.
  EXPECT_EQ(answers.requests.size(), 1);
  EXPECT_EQ(CurveFileWork::curveOf(store), curve);
  EXPECT_EQ(loaded, 1);

  // The chosen file is cut down to an unfinished JSON object under the same path, so load() finds
  // it without asking and fails while reading it.
  QFile bad(path);
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
  bad.write("{");
  bad.close();
  // The flat curve goes back in, since after the good load the store equals the saved curve and a
  // wrongly applied one could go unseen.
  CurveFileWork::apply(store, CurveFile{QList<double>(10, 20.0), 3600, 1});
  work.load();
  EXPECT_EQ(CurveFileWork::curveOf(store), (CurveFile{QList<double>(10, 20.0), 3600, 1}));
  // A failed load emits a message and leaves the loaded signal out, so the count stays at 1.
  EXPECT_EQ(loaded, 1);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith(QStringLiteral("rig.json: "))) << messages[0].toStdString();
}

}  // namespace
}  // namespace aerolux::test
