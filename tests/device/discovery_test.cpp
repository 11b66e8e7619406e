#include "discovery.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "device_errors.h"
#include "device_test_fixture.h"
#include "hid_data_comm.h"
#include "test_platform.h"

namespace aerolux::test {
namespace {

using namespace std::chrono_literals;

QByteArray answer(uint8_t type, std::initializer_list<uint8_t> payload) {
  QByteArray frame(64, '\0');
  frame[8] = char(HidDataComm::kAnswerMark);
  frame[9] = char(type);
  int i = 10;
  for (uint8_t b : payload) frame[i++] = char(b);
  return frame;
}

// Codes for the serial "123567", byte 15 carrying the first digit.
QByteArray serialAnswer() {
  auto code = [](char d) { return *HidDataComm::codeOf(d); };
  return answer(HidDataComm::kSerialAnswer,
                {code('7'), code('6'), code('5'), code('3'), code('2'), code('1')});
}

class DiscoveryTest : public DeviceTest {
 protected:
  // Answers every query written to a meter handle once, firmware 0x12 and serial 123567.
  void answerQueries(const std::string& path) {
    for (const auto& w : fake.writes) {
      if (w.size() != 65) continue;
      const QByteArray query = w.mid(1);
      if (query == QByteArray(reinterpret_cast<const char*>(HidDataComm::fwReport.data()), 64)) {
        fake.queueReport(path, answer(HidDataComm::kFirmwareAnswer, {0x12}));
      } else {
        fake.queueReport(path, serialAnswer());
      }
    }
    fake.writes.clear();
    fake.writePaths.clear();
    fake.writeTimes.clear();
  }
};

TEST_F(DiscoveryTest, FanIsListedByItsTelemetrySerialAfterTheFirstScan) {
  fake.devices = {FakeDevice{"/dev/hidraw0", L"Ventaro"}};
  Discovery discovery;
  spinFor(1500ms);
  EXPECT_TRUE(discovery.entries().isEmpty());  // nothing before the first scan
  ASSERT_TRUE(spinUntil([&] { return fake.handleFor("/dev/hidraw0") != nullptr; }, 3s));
  fake.queueReport("/dev/hidraw0", frame64("SN=12345,G=1,P=2,V=3,B=4,I=5,"));  // 5 characters
  fake.queueReport("/dev/hidraw0", frame64("SN=VT2A01,G=1,P=2,V=3,B=4,I=5,"));
  ASSERT_TRUE(spinUntil([&] { return discovery.entries().size() == 1; }, 3s));
  const DeviceEntry& entry = discovery.entries()[0];
  EXPECT_EQ(entry.sn, "VT2A01");
  EXPECT_FALSE(entry.fw.has_value());
  EXPECT_TRUE(entry.isFan());
  EXPECT_FALSE(entry.device.isOpen());  // closed once identified
  EXPECT_EQ(fake.openHandles(), 0);
  EXPECT_TRUE(fake.writes.empty());  // nothing is ever sent to a fan
}

TEST_F(DiscoveryTest, MeterIsAskedFirmwareThenTheSerialOfItsType) {
  fake.devices = {FakeDevice{"/dev/hidraw1", L"MAVEK.A100"}, FakeDevice{"/dev/hidraw2", L"MAVEK"}};
  Discovery discovery;
  ASSERT_TRUE(spinUntil([&] { return fake.writes.size() == 4; }, 5s));
  // Each meter's own queries in order; the two meters' attempts run side by side.
  auto sentTo = [&](const std::string& path) {
    std::vector<QByteArray> sent;
    for (size_t i = 0; i < fake.writes.size(); ++i) {
      if (fake.writePaths[i] == path) sent.push_back(fake.writes[i].mid(1));
    }
    return sent;
  };
  auto frame = [](const HidDataComm::Frame& f) {
    return QByteArray(reinterpret_cast<const char*>(f.data()), 64);
  };
  EXPECT_EQ(fake.writes[0].at(0), '\0');
  EXPECT_EQ(sentTo("/dev/hidraw1"),
            (std::vector{frame(HidDataComm::fwReport), frame(HidDataComm::snReportTypeA)}));
  // "MAVEK" is its own last piece.
  EXPECT_EQ(sentTo("/dev/hidraw2"),
            (std::vector{frame(HidDataComm::fwReport), frame(HidDataComm::snReport)}));
  answerQueries("/dev/hidraw1");
  ASSERT_TRUE(spinUntil([&] { return discovery.entries().size() == 1; }, 2s));
  EXPECT_EQ(discovery.entries()[0].sn, "123567");
  EXPECT_EQ(discovery.entries()[0].fw, QString("1.2"));
  EXPECT_FALSE(discovery.entries()[0].isFan());
}

TEST_F(DiscoveryTest, OnlyOneAnswerMakesNoEntryAndTheAttemptIsRestartedNotDoubled) {
  fake.devices = {FakeDevice{"/dev/hidraw1", L"MAVEK.M1"}};
  Discovery discovery;
  ASSERT_TRUE(spinUntil([&] { return fake.writes.size() == 2; }, 5s));
  fake.queueReport("/dev/hidraw1", answer(HidDataComm::kFirmwareAnswer, {0x0A}));
  fake.queueReport("/dev/hidraw1", answer(0x07, {1, 2, 3}));  // unknown answer type
  // The attempt gives up after two scan periods; a later scan tries again on a new handle.
  ASSERT_TRUE(spinUntil([&] { return fake.handles.size() >= 2; }, 8s));
  EXPECT_TRUE(discovery.entries().isEmpty());
  EXPECT_LE(fake.openHandles(), 1);  // never more than one handle per unanswered device
  EXPECT_EQ(discovery.unidentified().size(), 1);
}

// An attempt is not cut short by the next scan: a meter that answers after that scan, and a fan
// whose first whole frame comes late, are still listed.
TEST_F(DiscoveryTest, LateAnswersWithinTwoScanPeriodsStillIdentify) {
  fake.devices = {FakeDevice{"/dev/hidraw0", L"Ventaro"}, FakeDevice{"/dev/hidraw1", L"MAVEK"}};
  Discovery discovery;
  ASSERT_TRUE(spinUntil([&] { return fake.writes.size() == 2; }, 5s));
  const auto queried = std::chrono::steady_clock::now();
  const int scansBefore = discovery.completedScans();
  ASSERT_TRUE(spinUntil([&] { return discovery.completedScans() > scansBefore; }, 3s));
  EXPECT_LT(std::chrono::steady_clock::now() - queried, 2s);
  answerQueries("/dev/hidraw1");
  fake.queueReport("/dev/hidraw0", frame64("SN=VT2A01,G=1,P=2,V=3,B=4,I=5,"));
  ASSERT_TRUE(spinUntil([&] { return discovery.entries().size() == 2; }, 2s));
  EXPECT_EQ(fake.handles.size(), 2u);  // the first attempts, nothing started again
  EXPECT_EQ(fake.openHandles(), 0);
}

// Waits the protocol names never end early, also when the timers underneath fire before their
// time (a coarse timer by up to 5 %, a precise one on Windows by a fraction of a millisecond).
TEST_F(DiscoveryTest, TheFirstScanAndTheMeterQueryWaitTheirFullTime) {
  for (bool early : {false, true}) {
    SCOPED_TRACE(early ? "timers firing early" : "plain timers");
    ScopedTimerArming arming(early ? TimerArming(armEarly) : TimerArming());
    fake.devices = {FakeDevice{"/dev/hidraw1", L"MAVEK"}};
    fake.writes.clear();
    fake.writePaths.clear();
    fake.writeTimes.clear();
    const size_t handlesBefore = fake.handles.size();
    const auto created = std::chrono::steady_clock::now();
    Discovery discovery;
    ASSERT_TRUE(spinUntil([&] { return fake.writes.size() == 2; }, 5s));
    ASSERT_EQ(fake.handles.size(), handlesBefore + 1);
    const FakeHandle& handle = *fake.handles[handlesBefore];
    EXPECT_GE(handle.openedAt - created, 2000ms);
    EXPECT_GE(fake.writeTimes[0] - handle.openedAt, 1000ms);
  }
}

TEST_F(DiscoveryTest, SerialBytesWithoutTableEntryAreSpelledOut) {
  fake.devices = {FakeDevice{"/dev/hidraw1", L"MAVEK"}};
  Discovery discovery;
  ASSERT_TRUE(spinUntil([&] { return fake.writes.size() == 2; }, 5s));
  fake.queueReport("/dev/hidraw1",
                   answer(HidDataComm::kSerialAnswer, {0x11, 0x11, 0x11, 0x11, 0x11, 0x05}));
  fake.queueReport("/dev/hidraw1", answer(HidDataComm::kFirmwareAnswer, {0x00}));
  ASSERT_TRUE(spinUntil([&] { return discovery.entries().size() == 1; }, 2s));
  EXPECT_EQ(discovery.entries()[0].sn, "<5,4>00000");
  EXPECT_EQ(discovery.entries()[0].fw, QString("0.0"));
}

TEST_F(DiscoveryTest, UnpluggedDeviceLeavesTheListAtTheNextScan) {
  fake.devices = {FakeDevice{"/dev/hidraw0", L"Ventaro"}};
  Discovery discovery;
  ASSERT_TRUE(spinUntil([&] { return fake.handleFor("/dev/hidraw0") != nullptr; }, 3s));
  fake.queueReport("/dev/hidraw0", frame64("SN=VT2A01,G=1,P=2,V=3,B=4,I=5,"));
  ASSERT_TRUE(spinUntil([&] { return discovery.entries().size() == 1; }, 2s));
  fake.devices.clear();
  ASSERT_TRUE(spinUntil([&] { return discovery.entries().isEmpty(); }, 3s));
}

TEST_F(DiscoveryTest, ClosingEndsEveryRunningAttempt) {
  fake.devices = {FakeDevice{"/dev/hidraw0", L"Unknown thing"},
                  FakeDevice{"/dev/hidraw1", L"MAVEK"}};
  {
    Discovery discovery;
    ASSERT_TRUE(spinUntil([&] { return fake.openHandles() == 2; }, 3s));
  }
  spinFor(20ms);
  EXPECT_EQ(fake.openHandles(), 0);
  EXPECT_EQ(access->openDeviceCount(), 0);
}

TEST_F(DiscoveryTest, AFailedScanIsReportedOnceAndScanningGoesOn) {
  HidAccess::install(nullptr);
  Discovery discovery;
  ASSERT_TRUE(spinUntil([&] { return discovery.completedScans() >= 2; }, 5s));
  EXPECT_EQ(unhandled.size(), 1);
  ASSERT_TRUE(discovery.scanError().has_value());
  EXPECT_TRUE(discovery.scanError()->contains("not loaded"));
  EXPECT_FALSE(discovery.foundNothing());  // it could not look, which is not the same
  HidAccess::install(access);
  ASSERT_TRUE(spinUntil([&] { return !discovery.scanError(); }, 3s));
  EXPECT_TRUE(discovery.foundNothing());
}

// The dialog shows a failed scan's message where it would say "No device found.".
TEST_F(DiscoveryTest, AHidapiThatCannotStartIsAFailedScanNotAnEmptyOne) {
  fake.failInit = true;
  fake.errorText = L"resolve DLL functions: (0x0000007F) Procedure not found.";
  Discovery discovery;
  ASSERT_TRUE(spinUntil([&] { return discovery.completedScans() >= 1; }, 5s));
  ASSERT_TRUE(discovery.scanError().has_value());
  EXPECT_TRUE(discovery.scanError()->contains("Procedure not found"))
      << discovery.scanError()->toStdString();
  EXPECT_FALSE(discovery.foundNothing());
}

// Four devices that this user may not open, as before the udev rule is installed: each is
// reported once, none is queried, and each is kept with its reason and tried again quietly.
TEST_F(DiscoveryTest, DevicesThatCannotBeOpenedAreReportedOnceAndRetriedQuietly) {
  // An open refused with EACCES is hidraw's; Windows refuses at the first read or write instead
  // (hid_failure_text_test).
  if (!test::kPosix) GTEST_SKIP() << test::kPosixOnly << " (a device node's file mode)";
  fake.devices = {FakeDevice{"/dev/hidraw0", L"Ventaro"}, FakeDevice{"/dev/hidraw1", L"MAVEK.A1"},
                  FakeDevice{"/dev/hidraw2", L"MAVEK.M2"}, FakeDevice{"/dev/hidraw3", L"Other"}};
  fake.openErrno = {{"/dev/hidraw0", EACCES},
                    {"/dev/hidraw1", EACCES},
                    {"/dev/hidraw2", EACCES},
                    {"/dev/hidraw3", EIO}};
  Discovery discovery;
  ASSERT_TRUE(spinUntil([&] { return discovery.completedScans() >= 3; }, 8s));
  spinFor(1100ms);  // past the second a meter's queries would wait
  EXPECT_TRUE(fake.writes.empty());
  ASSERT_EQ(unhandled.size(), 4) << unhandled.join("\n").toStdString();
  for (const QString& message : unhandled) EXPECT_NE(message, "Device is not open.");
  EXPECT_TRUE(unhandled[0].startsWith("No permission to open Ventaro (/dev/hidraw0)"))
      << unhandled[0].toStdString();
  EXPECT_EQ(unhandled[3], "Failed to open hid device. Error: fake failure");

  ASSERT_EQ(discovery.unopened().size(), 4);
  EXPECT_EQ(discovery.unopened()[0].device.productString(), "Ventaro");
  EXPECT_EQ(discovery.unopened()[0].failure.reason, "No permission");
  EXPECT_TRUE(discovery.unopened()[0].failure.noPermission());
  EXPECT_FALSE(discovery.unopened()[3].failure.noPermission());
  EXPECT_EQ(discovery.unopened()[3].failure.reason, unhandled[3]);
  EXPECT_TRUE(discovery.entries().isEmpty());
  EXPECT_TRUE(discovery.isSettled());  // nothing hangs on after a failed open

  // Access appears (the rule installed meanwhile): the next scan identifies the fan.
  fake.openErrno.erase("/dev/hidraw0");
  ASSERT_TRUE(spinUntil([&] { return fake.handleFor("/dev/hidraw0") != nullptr; }, 3s));
  fake.queueReport("/dev/hidraw0", frame64("SN=VT2A01,G=1,P=2,V=3,B=4,I=5,"));
  ASSERT_TRUE(spinUntil([&] { return discovery.entries().size() == 1; }, 2s));
  EXPECT_EQ(discovery.unopened().size(), 3);
  EXPECT_EQ(unhandled.size(), 4);
}

// Windows opens a device that another program holds, without rights, and refuses its first
// read. Its row stays through every later attempt: the dialog must not see it vanish at each open
// and come back at the refused read.
TEST_F(DiscoveryTest, ADeviceHeldElsewhereKeepsItsRowThroughLaterOpens) {
  fake.devices = {FakeDevice{"/dev/hidraw0", L"Ventaro"}};
  fake.failRead = true;
  fake.errorText = L"hid_read_timeout/ReadFile: (0x00000005) Access is denied.\r\n";
  Discovery discovery(nullptr, Discovery::Scanning::OnRequest);
  QList<bool> rowAtChange;
  QObject::connect(&discovery, &Discovery::changed, [&] {
    rowAtChange << std::any_of(
        discovery.unopened().begin(), discovery.unopened().end(),
        [](const UnopenedDevice& u) { return u.device.path() == "/dev/hidraw0"; });
  });
  for (int scan = 0; scan < 3; ++scan) {
    runTask(discovery.scanNow());
    runTask(discovery.untilSettled(), 3s);
    ASSERT_EQ(discovery.unopened().size(), 1) << "after scan " << scan;
  }
  EXPECT_EQ(fake.handles.size(), 3u);  // each scan opened it again
  EXPECT_EQ(discovery.unopened()[0].failure.reason, "In use by another program");
  const auto firstRow = rowAtChange.indexOf(true);
  ASSERT_GE(firstRow, 0);
  EXPECT_FALSE(rowAtChange.mid(firstRow).contains(false));
  // One change per scan once the row is there: the same refusal again changes nothing shown.
  EXPECT_LE(rowAtChange.size() - firstRow, 3);
  EXPECT_EQ(unhandled.size(), 1) << unhandled.join("\n").toStdString();
  EXPECT_EQ(fake.openHandles(), 0);
}

// What a one-shot listing from the command line needs: a scan at once, and the moment every
// identification it started has ended one way or another.
TEST_F(DiscoveryTest, AScanOnRequestSettlesWhenEveryAttemptHasEnded) {
  fake.devices = {FakeDevice{"/dev/hidraw0", L"Ventaro"}, FakeDevice{"/dev/hidraw1", L"MAVEK"},
                  FakeDevice{"/dev/hidraw2", L"Silent thing"},
                  FakeDevice{"/dev/hidraw3", L"Ventaro"}};
  fake.openErrno = {{"/dev/hidraw3", EACCES}};
  Discovery discovery(nullptr, Discovery::Scanning::OnRequest);
  const auto started = std::chrono::steady_clock::now();
  runTask(discovery.scanNow());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  EXPECT_EQ(discovery.runningAttempts(), 3);
  EXPECT_FALSE(discovery.isSettled());
  fake.queueReport("/dev/hidraw0", frame64("SN=VT2A01,G=1,P=2,V=3,B=4,I=5,"));
  ASSERT_TRUE(spinUntil([&] { return fake.writes.size() == 2; }, 3s));
  answerQueries("/dev/hidraw1");
  runTask(discovery.untilSettled(), 8s);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1ms * Discovery::kAttemptLimitMs);
  EXPECT_EQ(discovery.entries().size(), 2);
  ASSERT_EQ(discovery.unopened().size(), 1);
  EXPECT_EQ(discovery.unopened()[0].device.path(), "/dev/hidraw3");
  ASSERT_EQ(discovery.unidentified().size(), 1);
  EXPECT_EQ(discovery.unidentified()[0].path(), "/dev/hidraw2");
  EXPECT_EQ(fake.openHandles(), 0);
  EXPECT_EQ(discovery.completedScans(), 1);  // no scan of its own
  runTask(discovery.untilSettled(), 1s);     // settled stays settled
}

// aeroluxctl tells failed opens itself, from unopened(); the handler hears of them only in the
// window.
TEST_F(DiscoveryTest, KeptOpenFailuresReachOnlyTheList) {
  fake.devices = {FakeDevice{"/dev/hidraw0", L"Ventaro"}};
  fake.openErrno = {{"/dev/hidraw0", EIO}};
  Discovery discovery(nullptr, Discovery::Scanning::OnRequest, Discovery::OpenFailures::Kept);
  runTask(discovery.scanNow());
  runTask(discovery.untilSettled(), 3s);
  ASSERT_EQ(discovery.unopened().size(), 1);
  EXPECT_EQ(discovery.unopened()[0].failure.message,
            "Failed to open hid device. Error: fake failure");
  EXPECT_TRUE(unhandled.isEmpty()) << unhandled.join("\n").toStdString();
}

// A meter cannot answer queries that were never written. aeroluxctl lists such a meter with that
// cause, known at once; the window hears of each failed write as before.
TEST_F(DiscoveryTest, AMeterWhoseQueriesCannotBeWrittenIsUnidentifiedWithTheCause) {
  for (const auto mode : {Discovery::OpenFailures::Kept, Discovery::OpenFailures::Reported}) {
    const bool kept = mode == Discovery::OpenFailures::Kept;
    SCOPED_TRACE(kept ? "kept" : "reported");
    unhandled.clear();
    fake.devices = {FakeDevice{"/dev/hidraw1", L"MAVEK.A100"}};
    fake.failWrites = 2;
    Discovery discovery(nullptr, Discovery::Scanning::OnRequest, mode);
    const auto started = std::chrono::steady_clock::now();
    runTask(discovery.scanNow());
    runTask(discovery.untilSettled(), 8s);
    ASSERT_EQ(discovery.unidentified().size(), 1);
    const DeviceHandle& meter = discovery.unidentified()[0];
    EXPECT_TRUE(discovery.entries().isEmpty());
    EXPECT_EQ(fake.openHandles(), 0);
    if (kept) {
      EXPECT_TRUE(discovery.whyUnidentified(meter).startsWith("Failed to write 65 bytes"))
          << discovery.whyUnidentified(meter).toStdString();
      EXPECT_TRUE(unhandled.isEmpty()) << unhandled.join("\n").toStdString();
      EXPECT_LT(std::chrono::steady_clock::now() - started, 1ms * Discovery::kAttemptLimitMs)
          << "nothing is waited for once the queries are lost";
    } else {
      EXPECT_TRUE(discovery.whyUnidentified(meter).isEmpty());
      ASSERT_EQ(unhandled.size(), 2);
      EXPECT_TRUE(unhandled[0].startsWith("Failed to write 65 bytes"))
          << unhandled[0].toStdString();
    }
  }
}

TEST_F(DiscoveryTest, AScanOnRequestHandsItsFailureToTheCaller) {
  HidAccess::install(nullptr);
  Discovery discovery(nullptr, Discovery::Scanning::OnRequest);
  EXPECT_THROW(runTask(discovery.scanNow()), HidError);
  EXPECT_TRUE(unhandled.isEmpty());
  EXPECT_TRUE(discovery.isSettled());
}

}  // namespace
}  // namespace aerolux::test
