#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>

#include "curve_upload.h"
#include "decimal_text.h"
#include "device_errors.h"
#include "device_test_fixture.h"
#include "fan_limits.h"
#include "local_time.h"

namespace aerolux::test {
namespace {

using namespace std::chrono_literals;

// A host that keeps the log and flags the way the main page does.
class RecordingHost : public CurveHost {
 public:
  bool safely = false;
  bool busy = false;
  QStringList sendLog;  // newest first
  QList<double> curve = QList<double>(10, 40.0);
  int perGroup = 1;
  int cycle = 3600;
  int finished = 0;
  bool held = true;  // false once the host has chosen another device

  bool safelyCtrl() const override { return safely; }
  bool holds(const DeviceHandle&) const override { return held; }
  void sendStarted(const QString& line) override {
    busy = true;
    sendLog.prepend(line);
  }
  void sendSucceeded(const QString& suffix) override {
    if (!sendLog.isEmpty()) sendLog.first() += suffix;
  }
  QList<double> curveValues() const override { return curve; }
  int pointsPerGroup() const override { return perGroup; }
  int timeCycle() const override { return cycle; }
  void curveUploadFinished() override {
    busy = false;
    ++finished;
  }
};

// Checks and strips the zero byte in front of the command text. Failed writes are not in the
// fake's list, so they leave no gap or entry here.
QStringList writtenTexts(const FakeHid& fake) {
  QStringList texts;
  for (const auto& w : fake.writes) {
    EXPECT_EQ(w.at(0), '\0');
    texts << QString::fromLatin1(w.mid(1));
  }
  return texts;
}

TEST(SendLogTimestamp, HasTheLogFormat) {
  using namespace std::chrono;
  const auto base = sys_days{2024y / 3 / 5} + 9h + 7min + 2s;
  const auto timeZoneShift = [&] {
    const std::time_t t = system_clock::to_time_t(base);
    const std::tm local = localTime(t);
    return QString::asprintf("%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  }();
  const QString withMicros = sendLogTimestamp(base + 4017us);
  EXPECT_TRUE(withMicros.endsWith(timeZoneShift + ".004017")) << withMicros.toStdString();
  EXPECT_TRUE(sendLogTimestamp(base + 4ms).endsWith(timeZoneShift + ".004"));
  EXPECT_TRUE(sendLogTimestamp(base).endsWith(timeZoneShift + ".000"));
  EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6}$)")
                  .match(withMicros)
                  .hasMatch());
}

class SendTest : public DeviceTest {
 protected:
  RecordingHost host;
};

TEST_F(SendTest, WritesWithPacingAndMarksTheLine) {
  auto device = listOne();
  runTask(device.open());
  QElapsedTimer clock;
  clock.start();
  auto task = send(&host, device, selectGear(2));
  EXPECT_TRUE(host.busy);
  ASSERT_EQ(host.sendLog.size(), 1);
  EXPECT_TRUE(host.sendLog[0].endsWith(": Sending..."));
  EXPECT_TRUE(fake.writes.empty());  // the write waits its 100 ms
  ASSERT_TRUE(spinUntil([&] { return !fake.writes.empty(); }));
  // The pacing is the fan's minimum: neither wait may end early.
  EXPECT_GE(clock.elapsed(), 100);
  EXPECT_FALSE(host.sendLog[0].contains("OK"));
  runTask(std::move(task));
  EXPECT_GE(clock.elapsed(), 200);
  EXPECT_EQ(fake.writes[0], QByteArray("\0GEAR=2,", 8));
  EXPECT_TRUE(host.sendLog[0].endsWith(": Sending...OK.Command<GEAR=2,>"));
  runTask(device.close());
}

TEST_F(SendTest, SafeControlAppendsGearZeroToTheWireAndTheLog) {
  auto device = listOne();
  runTask(device.open());
  host.safely = true;
  runTask(send(&host, device, selectGear(2)));
  EXPECT_EQ(writtenTexts(fake), QStringList{"GEAR=2,GEAR=0,"});
  EXPECT_TRUE(host.sendLog[0].endsWith("OK.Command<GEAR=2,GEAR=0,>"));
  runTask(device.close());
}

TEST_F(SendTest, OpensAClosedDeviceFirst) {
  auto device = listOne();
  runTask(send(&host, device, restoreGears()));
  EXPECT_TRUE(device.isOpen());
  EXPECT_EQ(writtenTexts(fake), QStringList{"GCLR=0,"});
  runTask(device.close());
}

TEST_F(SendTest, OverlappingSendsMarkTheNewerLineTwice) {
  auto device = listOne();
  runTask(device.open());
  auto first = send(&host, device, selectGear(1));
  spinFor(10ms);
  auto second = send(&host, device, selectGear(2));
  runTask(std::move(first));
  runTask(std::move(second));
  ASSERT_EQ(host.sendLog.size(), 2);
  EXPECT_TRUE(host.sendLog[0].endsWith("Sending...OK.Command<GEAR=1,>OK.Command<GEAR=2,>"));
  EXPECT_TRUE(host.sendLog[1].endsWith("Sending..."));
  runTask(device.close());
}

TEST_F(SendTest, FailedWriteLeavesTheLineUnmarked) {
  auto device = listOne();
  runTask(device.open());
  fake.failWrites = 1;
  EXPECT_THROW(runTask(send(&host, device, selectGear(2))), HidError);
  EXPECT_TRUE(host.sendLog[0].endsWith(": Sending..."));
  runTask(device.close());
}

TEST_F(SendTest, FailedOpenEndsTheSendWithoutWriting) {
  auto device = listOne();
  fake.failOpen = true;
  EXPECT_THROW(runTask(send(&host, device, selectGear(2))), HidError);
  EXPECT_TRUE(fake.writes.empty());
}

TEST_F(SendTest, CleanedLogGetsNoMark) {
  auto device = listOne();
  runTask(device.open());
  auto task = send(&host, device, selectGear(2));
  host.sendLog.clear();
  runTask(std::move(task));
  EXPECT_TRUE(host.sendLog.isEmpty());
  runTask(device.close());
}

TEST_F(SendTest, AnEmptyBatchOpensNothingAndLogsNothing) {
  auto device = listOne();
  const SendOutcomes outcomes = runTask(sendBatch(&host, device, {}));
  EXPECT_TRUE(outcomes.empty());
  EXPECT_FALSE(device.isOpen());
  EXPECT_TRUE(fake.handles.empty());
  EXPECT_TRUE(host.sendLog.isEmpty());
  EXPECT_FALSE(host.busy);
}

class CurveUploadTest : public SendTest {};

TEST_F(CurveUploadTest, FlatCurveUploadsInProtocolOrder) {
  auto device = listOne();
  runTask(device.open());
  host.cycle = 95;
  runTask(sendCurve(&host, device), 5s);
  QStringList expected{"WIND_SUM=10,", "WIND_TIM=95,"};
  // Value 40 under indexes 0 to 9: 0 * 256 + 40 = 40, 1 * 256 + 40 = 296, up to 9 * 256 + 40 =
  // 2344.
  for (int v : {40, 296, 552, 808, 1064, 1320, 1576, 1832, 2088, 2344}) {
    expected << QStringLiteral("WIND_IDX=%1,").arg(v);
  }
  expected << "WIND_SAVE=0,";
  EXPECT_EQ(writtenTexts(fake), expected);
  EXPECT_FALSE(host.busy);
  EXPECT_EQ(host.finished, 1);

  // Log, newest first: SAVE; the last index carrying every index mark; the other indices bare;
  // TIM; SUM.
  ASSERT_EQ(host.sendLog.size(), 13);
  EXPECT_TRUE(host.sendLog[0].endsWith("OK.Command<WIND_SAVE=0,>"));
  QString allMarks;
  // The ten index lines are all logged before the first index send completes, so their marks
  // gather on the last one. The save line comes after those marks; logged earlier, it would have
  // collected some itself.
  for (int v : {40, 296, 552, 808, 1064, 1320, 1576, 1832, 2088, 2344}) {
    allMarks += QStringLiteral("OK.Command<WIND_IDX=%1,>").arg(v);
  }
  EXPECT_TRUE(host.sendLog[1].endsWith("Sending..." + allMarks));
  for (int i = 2; i <= 10; ++i) EXPECT_TRUE(host.sendLog[i].endsWith("Sending..."));
  EXPECT_TRUE(host.sendLog[11].endsWith("OK.Command<WIND_TIM=95,>"));
  EXPECT_TRUE(host.sendLog[12].endsWith("OK.Command<WIND_SUM=10,>"));
  runTask(device.close());
}

// The samples must reach the fan in index order on every platform, also where timers of equal
// length do not fire in the order they were started (Windows) or fire before their time; and the
// pacing between the steps stays the fan's minimum.
TEST_F(CurveUploadTest, SamplesReachTheFanInIndexOrderWhateverTheTimersDo) {
  auto device = listOne();
  runTask(device.open());
  int armed = 0;
  const std::vector<std::pair<const char*, TimerArming>> armings{
      // Each timer fires later than the one armed after it: the reverse of the starting order.
      {"reversed",
       [&](std::chrono::milliseconds wanted) { return wanted + 3ms * std::max(0, 60 - armed++); }},
      {"early", armEarly},
  };
  for (const auto& [name, arm] : armings) {
    SCOPED_TRACE(name);
    ScopedTimerArming arming(arm);
    RecordingHost fresh;
    fresh.perGroup = 2;
    fake.writes.clear();
    fake.writePaths.clear();
    fake.writeTimes.clear();
    runTask(sendCurve(&fresh, device), 10s);

    const QStringList texts = writtenTexts(fake);
    ASSERT_EQ(texts.size(), 23);
    EXPECT_EQ(texts[0], "WIND_SUM=20,");
    EXPECT_EQ(texts[1], "WIND_TIM=3600,");
    QString allMarks;
    for (int j = 0; j < 20; ++j) {
      EXPECT_EQ(texts[2 + j].section('=', 1).chopped(1).toInt() / 256, j)
          << texts[2 + j].toStdString();
      allMarks += "OK.Command<" + texts[2 + j] + ">";
    }
    EXPECT_EQ(texts[22], "WIND_SAVE=0,");
    ASSERT_EQ(fresh.sendLog.size(), 23);
    EXPECT_TRUE(fresh.sendLog[1].endsWith("Sending..." + allMarks));

    // Each step's write follows the one before by both waits; the samples go out back to back.
    const auto& at = fake.writeTimes;
    EXPECT_GE(at[1] - at[0], 200ms);
    EXPECT_GE(at[2] - at[1], 200ms);
    EXPECT_LT(at[21] - at[2], 100ms);
    EXPECT_GE(at[22] - at[21], 200ms);
    EXPECT_FALSE(fresh.busy);
  }
  EXPECT_TRUE(unhandled.isEmpty());
  runTask(device.close());
}

TEST_F(CurveUploadTest, TwentyPerGroupSends200Samples) {
  auto device = listOne();
  runTask(device.open());
  host.perGroup = 20;
  runTask(sendCurve(&host, device), 5s);
  const QStringList texts = writtenTexts(fake);
  ASSERT_EQ(texts.size(), 203);
  EXPECT_EQ(texts[0], "WIND_SUM=200,");
  for (int j = 0; j < 200; ++j) {
    // Skips the two leading writes and takes the number between the equals sign and the comma.
    // Dividing by 256 drops the value and leaves the index (808 gives 3), so this checks the order
    // of the writes.
    EXPECT_EQ(texts[2 + j].section('=', 1).chopped(1).toInt() / 256, j);
  }
  runTask(device.close());
}

TEST_F(CurveUploadTest, FailuresDoNotStopTheSequenceAndBusyEndsOff) {
  auto device = listOne();
  runTask(device.open());
  fake.failWrites = 1;  // WIND_SUM fails
  const UploadOutcome outcome = runTask(sendCurve(&host, device), 5s);
  EXPECT_EQ(writtenTexts(fake).first(), "WIND_TIM=3600,");
  EXPECT_EQ(writtenTexts(fake).last(), "WIND_SAVE=0,");
  EXPECT_FALSE(host.busy);
  EXPECT_EQ(outcome.commands, 13);
  EXPECT_EQ(outcome.written, 12);
  EXPECT_TRUE(outcome.firstFailure.startsWith("Failed to write 13 bytes"))
      << outcome.firstFailure.toStdString();
  EXPECT_EQ(uploadOutcomeSentence(outcome),
            "The curve upload failed (1 of 13 commands): " + outcome.firstFailure + ".");
  EXPECT_TRUE(unhandled.isEmpty()) << "the caller tells the outcome, once";
  runTask(device.close());
}

TEST_F(CurveUploadTest, FailedIndexStillSavesAndTheOutcomeCountsEveryFailure) {
  auto device = listOne();
  runTask(device.open());
  auto upload = sendCurve(&host, device);
  // Let WIND_SUM and WIND_TIM through, then fail three of the index writes.
  ASSERT_TRUE(spinUntil([&] { return fake.writes.size() == 2; }));
  fake.failWrites = 3;
  const UploadOutcome outcome = runTask(std::move(upload), 5s);
  const QStringList texts = writtenTexts(fake);
  EXPECT_EQ(texts.last(), "WIND_SAVE=0,");
  EXPECT_EQ(texts.size(), 2 + 7 + 1);
  EXPECT_FALSE(host.busy);
  EXPECT_EQ(uploadOutcomeText(outcome, "the fan"),
            "the curve upload to the fan failed (3 of 13 commands)");
  runTask(device.close());
}

// The host chose another device while WIND_SUM was on its way: the upload stops there, says why,
// and neither sends nor touches the host's state any more.
TEST_F(CurveUploadTest, AnotherDeviceChosenStopsTheUploadAndSaysSo) {
  auto device = listOne();
  runTask(device.open());
  auto upload = sendCurve(&host, device);
  ASSERT_TRUE(spinUntil([&] { return fake.writes.size() == 1; }));
  host.held = false;
  const UploadOutcome outcome = runTask(std::move(upload), 5s);
  EXPECT_EQ(writtenTexts(fake), QStringList{"WIND_SUM=10,"});
  EXPECT_TRUE(outcome.anotherDeviceChosen);
  EXPECT_FALSE(outcome.succeeded());
  EXPECT_EQ(uploadOutcomeSentence(outcome),
            "The curve upload stopped because another device was chosen (1 of 13 commands "
            "written).");
  EXPECT_FALSE(uploadOutcomeSentence(outcome).contains("not open"));
  EXPECT_EQ(host.finished, 0);
  EXPECT_EQ(host.sendLog.size(), 1) << "no line for a command that was not sent";
  runTask(device.close());
}

// For every points per group the fan can take, WIND_SUM announces exactly the WIND_IDX commands
// that follow, indices 0..n-1, also when Point per Group is changed while the header is on its way
// (within the first 400 ms). The twenty uploads run side by side, each to a device of its own.
TEST_F(CurveUploadTest, TheAnnouncedCountIsTheCountSentWhateverTheFieldDoes) {
  constexpr int kUploads = FanLimits::kPointsPerGroup.max;
  std::vector<FakeDevice> devices;
  for (int i = 1; i <= kUploads; ++i)
    devices.push_back(FakeDevice{"/dev/hidraw" + std::to_string(i)});
  fake.devices = devices;
  const QList<DeviceHandle> handles = runTask(listDevices());
  ASSERT_EQ(handles.size(), kUploads);
  std::vector<std::unique_ptr<RecordingHost>> hosts;
  std::vector<QCoro::Task<UploadOutcome>> uploads;
  for (int i = 0; i < kUploads; ++i) {
    runTask(DeviceHandle(handles[i]).open());
    hosts.push_back(std::make_unique<RecordingHost>());
    hosts.back()->perGroup = i + 1;
    uploads.push_back(sendCurve(hosts.back().get(), handles[i]));
  }
  // Half of them see the field change during WIND_SUM's waits, the others during WIND_TIM's.
  spinFor(150ms);
  for (int i = 0; i < kUploads; i += 2) hosts[size_t(i)]->perGroup = kUploads - i;
  spinFor(200ms);
  for (int i = 1; i < kUploads; i += 2) hosts[size_t(i)]->perGroup = kUploads - i;
  for (auto& upload : uploads) EXPECT_TRUE(runTask(std::move(upload), 10s).succeeded());

  for (int i = 0; i < kUploads; ++i) {
    SCOPED_TRACE(i + 1);
    QStringList sent;
    for (size_t w = 0; w < fake.writes.size(); ++w) {
      if (fake.writePaths[w] == handles[i].path().toStdString()) {
        sent << QString::fromLatin1(fake.writes[w].mid(1));
      }
    }
    ASSERT_GE(sent.size(), 3);
    ASSERT_TRUE(sent.first().startsWith("WIND_SUM=")) << sent.first().toStdString();
    const int announced = sent.first().section('=', 1).chopped(1).toInt();
    EXPECT_EQ(announced, FanLimits::kCurvePoints * (i + 1)) << "read when the upload started";
    const QStringList indices = sent.filter(QRegularExpression("^WIND_IDX="));
    ASSERT_EQ(indices.size(), announced);
    for (int j = 0; j < announced; ++j) {
      EXPECT_EQ(indices[j].section('=', 1).chopped(1).toInt() / 256, j);
    }
    EXPECT_EQ(sent.last(), "WIND_SAVE=0,");
  }
  for (const auto& handle : handles) runTask(DeviceHandle(handle).close());
}

// The cycle is read when WIND_TIM is sent: an edit while WIND_SUM is on its way reaches the fan.
TEST_F(CurveUploadTest, TheCycleIsReadWhenItIsSent) {
  auto device = listOne();
  runTask(device.open());
  RecordingHost host;
  host.cycle = 60;
  auto upload = sendCurve(&host, device);
  ASSERT_TRUE(spinUntil([&] { return fake.writes.size() == 1; }));
  host.cycle = 95;
  EXPECT_TRUE(runTask(std::move(upload), 10s).succeeded());
  EXPECT_EQ(writtenTexts(fake).at(1), "WIND_TIM=95,");
  runTask(device.close());
}

// A caller that awaits the upload (aeroluxctl) hears of every failed step, also of the index sends
// nobody waits for, by the time the upload completes; the window's handler hears of none.
TEST_F(CurveUploadTest, AnAwaitingCallerLearnsOfEveryFailureBeforeTheUploadEnds) {
  class QuietHost : public RecordingHost {
   public:
    QStringList expanded;
    void curveExpanded(const QString& line) override { expanded << line; }
  } quiet;
  auto device = listOne();
  runTask(device.open());
  std::vector<QString> failures;
  auto upload = sendCurve(
      &quiet, device, [&](std::exception_ptr error) { failures.push_back(describeError(error)); });
  ASSERT_TRUE(spinUntil([&] { return fake.writes.size() == 2; }));
  fake.failWrites = 3;
  const UploadOutcome outcome = runTask(std::move(upload), 5s);
  EXPECT_EQ(failures.size(), 3u);
  EXPECT_EQ(outcome.firstFailure, failures.front());
  for (const QString& failure : failures) EXPECT_TRUE(failure.startsWith("Failed to write"));
  EXPECT_EQ(writtenTexts(fake).last(), "WIND_SAVE=0,");
  EXPECT_EQ(quiet.finished, 1);
  EXPECT_EQ(quiet.expanded,
            QStringList{"[40.0, 40.0, 40.0, 40.0, 40.0, 40.0, 40.0, 40.0, 40.0, 40.0]"});
  spinFor(50ms);
  EXPECT_EQ(failures.size(), 3u);
  EXPECT_TRUE(unhandled.isEmpty());
  runTask(device.close());
}

TEST_F(CurveUploadTest, CurveIsReadAfterTheCycleWasSent) {
  auto device = listOne();
  runTask(device.open());
  auto upload = sendCurve(&host, device);
  // The first send takes at least 200 ms, so at about 150 ms the curve has not been read yet. A
  // copy taken at the start would still hold 40.0 and send 40, not 0 * 256 + 100 = 100.
  spinFor(150ms);  // WIND_SUM is on its way
  host.curve[0] = 100.0;
  runTask(std::move(upload), 5s);
  EXPECT_EQ(writtenTexts(fake)[2], "WIND_IDX=100,");
  runTask(device.close());
}

}  // namespace
}  // namespace aerolux::test
