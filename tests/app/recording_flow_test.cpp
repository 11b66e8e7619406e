#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>

#include "app_fixture.h"
#include "file_question.h"
#include "live_panel.h"
#include "scripted_chooser.h"
#include "snackbar.h"
#include "telemetry_csv.h"
#include "test_platform.h"

namespace aerolux::test {
namespace {

using namespace std::chrono_literals;

class RecordingFlowTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_TRUE(dir.isValid());
    chooser = ScriptedChooser::installOn(*page);
    chooseFan();
    file = dir.filePath(QStringLiteral("rec.csv"));
  }

  QToolButton* recordButton() { return widgetNamed<QToolButton>(QStringLiteral("Record")); }

  void pressRecord() {
    ASSERT_NE(recordButton(), nullptr);
    QTest::mouseClick(recordButton(), Qt::LeftButton);
    spinFor(20ms);
  }

  void startRecording() {
    chooser->answers = {file};
    pressRecord();
    ASSERT_TRUE(page->recorder().isRecording());
  }

  // The file's records, CRLF-separated; a file whose last record is cut shows as a last line
  // without its CRLF.
  QList<QByteArray> records() {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.endsWith("\r\n")) << "the file ends inside a row";
    QList<QByteArray> lines = text.split('\n');
    lines.removeLast();
    return lines;
  }

  QTemporaryDir dir;
  ScriptedChooser* chooser = nullptr;
  QString file;
};

TEST_F(RecordingFlowTest, RecordsEverySampleUntilStoppedAndTheCardSaysSo) {
  EXPECT_FALSE(recordButton()->isChecked());
  EXPECT_TRUE(recordButton()->isCheckable());
  startRecording();
  ASSERT_EQ(chooser->requests.size(), 1u);
  const FileChooser::Request& asked = chooser->requests[0];
  EXPECT_EQ(asked.mode, FileChooser::Request::Save);
  // In the documents folder, or at home on an account that has none.
  EXPECT_TRUE(asked.start.startsWith(startFolder() + '/')) << asked.start.toStdString();
  EXPECT_TRUE(asked.start.contains(
      "VT2A01-" + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd"))))
      << asked.start.toStdString();
  EXPECT_TRUE(asked.start.endsWith(".csv"));

  const qsizetype before = state().samples.size();
  ASSERT_TRUE(spinUntil([&] { return state().recordingRows >= 10; }, 5s));
  spinFor(20ms);
  EXPECT_TRUE(recordButton()->isChecked());
  EXPECT_EQ(recordButton()->accessibleDescription(),
            QStringLiteral("rec.csv, %1 rows written").arg(state().recordingRows));
  EXPECT_EQ(window->findChild<QLabel*>("recordStatus")->text(),
            QStringLiteral("REC %1 rows").arg(state().recordingRows));
  // The rows are in the file while the recording runs, not only at its end.
  EXPECT_EQ(records().size(), 1 + state().recordingRows);

  // The recording ends inside the click; the samples are counted there, before the loop runs
  // again and takes the next frame.
  QTest::mouseClick(recordButton(), Qt::LeftButton);
  EXPECT_FALSE(page->recorder().isRecording());
  const qsizetype recorded = state().samples.size() - before;
  const TelemetrySample last = state().samples.back().sample;
  spinFor(20ms);
  EXPECT_FALSE(recordButton()->isChecked());
  EXPECT_EQ(recordButton()->accessibleDescription(), "Not recording");
  const QList<QByteArray> rows = records();
  ASSERT_GE(rows.size(), 11);
  EXPECT_EQ(rows.first(), telemetryCsvHeader().chopped(1));
  // Every sample taken while recording has its row, in order, with the values the chips show.
  EXPECT_NEAR(double(rows.size() - 1), double(recorded), 1.0);
  const QByteArray lastRow = rows.last();
  EXPECT_TRUE(lastRow.endsWith(("," + telemetryValueText(last.ibat) + ",\r").toUtf8()))
      << lastRow.toStdString();

  // No more rows once stopped.
  spinFor(300ms);
  EXPECT_EQ(records().size(), rows.size());
  EXPECT_EQ(state().recordingRows, 0);
}

// With Current Data off no frame comes: the card says that the recording is paused, and counts
// again once the switch is back on.
TEST_F(RecordingFlowTest, CurrentDataOffPausesTheRecording) {
  startRecording();
  ASSERT_TRUE(spinUntil([&] { return state().recordingRows >= 2; }, 5s));
  auto* status = window->findChild<QLabel*>("recordStatus");
  page->setNotifyOn(false);
  spinFor(50ms);
  EXPECT_EQ(status->text(), QStringLiteral("REC paused"));
  EXPECT_TRUE(recordButton()->accessibleDescription().contains(QStringLiteral("paused")));
  page->setNotifyOn(true);
  const qint64 rows = state().recordingRows;
  ASSERT_TRUE(spinUntil([&] { return state().recordingRows > rows; }, 5s));
  spinFor(20ms);
  EXPECT_TRUE(status->text().startsWith(QStringLiteral("REC "))) << status->text().toStdString();
  EXPECT_NE(status->text(), QStringLiteral("REC paused"));
}

TEST_F(RecordingFlowTest, ACancelledDialogRecordsNothing) {
  chooser->answers = {QString()};
  pressRecord();
  spinFor(50ms);
  EXPECT_FALSE(page->recorder().isRecording());
  EXPECT_FALSE(recordButton()->isChecked());
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// While the page waits for an unplugged fan the file holds every row so far; when the fan is back
// the rows go on in the same file.
TEST_F(RecordingFlowTest, AnUnpluggedFanLeavesACompleteFileAndTheRecordingGoesOnWhenItIsBack) {
  startRecording();
  ASSERT_TRUE(spinUntil([&] { return state().recordingRows >= 5; }, 5s));
  sim.unplug("VT2A01");
  ASSERT_TRUE(spinUntil([&] { return state().waitingForFan; }, 3s));
  const qint64 written = page->recorder().rowsWritten();
  EXPECT_EQ(records().size(), 1 + written);
  EXPECT_TRUE(page->recorder().isRecording());

  sim.replug("VT2A01");
  ASSERT_TRUE(spinUntil([&] { return page->recorder().rowsWritten() > written + 3; }, 8s));
  pressRecord();
  EXPECT_EQ(records().size(), 1 + page->recorder().rowsWritten());
}

TEST_F(RecordingFlowTest, ClosingTheWindowClosesTheFile) {
  startRecording();
  ASSERT_TRUE(spinUntil([&] { return state().recordingRows >= 3; }, 5s));
  window.reset();
  const QList<QByteArray> rows = records();
  EXPECT_GE(rows.size(), 4);
}

TEST_F(RecordingFlowTest, AFileThatCannotBeCreatedSaysSo) {
  file = dir.filePath(QStringLiteral("no/such/folder/rec.csv"));
  chooser->answers = {file};
  pressRecord();
  EXPECT_FALSE(page->recorder().isRecording());
  EXPECT_FALSE(recordButton()->isChecked());
  EXPECT_TRUE(widgetNamed("Error")->accessibleDescription().startsWith("Recording not started"));
}

// A full disk, made with the file size limit: the recording stops, says so, and leaves whole rows.
TEST_F(RecordingFlowTest, AFailedWriteStopsTheRecordingAndKeepsTheRowsValid) {
  if (!FileSizeLimit::kAvailable) GTEST_SKIP() << FileSizeLimit::kMissing;
  startRecording();
  ASSERT_TRUE(spinUntil([&] { return state().recordingRows >= 2; }, 5s));
  // Room for a little more than one row more, so the failing write gets part of its row in.
  FileSizeLimit limit(QFileInfo(file).size() + 90);
  ASSERT_TRUE(limit.ok());
  const bool stopped = spinUntil([&] { return !page->recorder().isRecording(); }, 5s);
  limit.lift();
  ASSERT_TRUE(stopped);

  spinFor(20ms);
  EXPECT_FALSE(recordButton()->isChecked());
  const QString message = widgetNamed("Error")->accessibleDescription();
  EXPECT_TRUE(message.startsWith("Recording stopped")) << message.toStdString();
  EXPECT_TRUE(message.contains("rec.csv")) << message.toStdString();
  const QList<QByteArray> rows = records();
  EXPECT_EQ(rows.size(), 1 + page->recorder().rowsWritten());
  for (const QByteArray& row : rows) EXPECT_EQ(row.count(','), 6) << row.toStdString();
}

class RecordingWithTwoFansTest : public RecordingFlowTest {
 protected:
  RecordingWithTwoFansTest() { simConfig = "fan count=2"; }
};

// Choosing a fan in the dialog starts the page over: the recording ends with a complete file, and
// the window's message says so, as it does for the other early ends.
TEST_F(RecordingWithTwoFansTest, ChoosingAFanEndsTheRecordingAndSaysSo) {
  struct Case {
    QString serial;
    QString why;
  };
  const Case cases[] = {
      {QStringLiteral("VT2A01"), QStringLiteral("the device was chosen again")},
      {QStringLiteral("VT2A02"), QStringLiteral("another device was chosen")},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why.toStdString());
    file = dir.filePath(QStringLiteral("rec-%1.csv").arg(++n));
    startRecording();
    ASSERT_TRUE(spinUntil([&] { return state().recordingRows >= 3; }, 5s));

    page->applyDeviceChoice(fanEntry(c.serial));
    EXPECT_FALSE(page->recorder().isRecording());
    const qint64 rows = page->recorder().rowsWritten();
    const QString said =
        QStringLiteral("Recording stopped (%1): %2 rows in rec-%3.csv").arg(c.why).arg(rows).arg(n);
    // Nothing failed: it is a status, not an error.
    auto* bar = window->findChild<Snackbar*>();
    EXPECT_TRUE(spinUntil([&] { return bar->message() == said; })) << said.toStdString();
    EXPECT_EQ(bar->kind(), Snackbar::Kind::Status);
    EXPECT_EQ(bar->accessibleName(), QStringLiteral("Status"));
    EXPECT_EQ(records().size(), 1 + rows);

    // The newly chosen fan streams; its rows go nowhere until a new recording starts.
    ASSERT_TRUE(spinUntil([&] { return state().samples.size() > 2; }, 5s));
    EXPECT_EQ(state().deviceSn, c.serial);
    EXPECT_EQ(records().size(), 1 + rows);
    EXPECT_EQ(state().recordingRows, 0);
  }
}

}  // namespace
}  // namespace aerolux::test
