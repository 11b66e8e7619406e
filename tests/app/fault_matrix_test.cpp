// Faults of the hardware and of hidapi against the whole console: for every row the window keeps
// working, busy comes back to false, a failure reaches the handler and the in-window message, and
// at the end the simulator has seen no misuse and holds no open handle.

#include "curve_upload.h"
#include "error_reporting.h"
#include "fault_fixture.h"
#include "hid_data_comm.h"
#include "live_panel.h"
#include "status_message.h"

namespace aerolux::test {
namespace {

// The key under which the simulator's calls find the fan; the same text stands in the SN field of
// the telemetry frames below.
constexpr const char* kFan = "VT2A01";
// These are beginnings of messages, matched with startsWith, so the tests don't depend on the
// detail that follows. kWriteFailed stops before the byte count and therefore matches a write of
// any length.
const QString kReadFailed = QStringLiteral("Failed to receive input report. Error: ");
const QString kWriteFailed = QStringLiteral("Failed to write ");
const QString kOpenFailed = QStringLiteral("Failed to open hid device. Error: ");
const QString kNonblockFailed = QStringLiteral("Failed to set non blocking mode. Error: ");
const QString kNotOpen = QStringLiteral("Device is not open.");

// A table's rows are named by their `name` field in test names and failure messages.
template <typename Row>
std::string rowName(const ::testing::TestParamInfo<Row>& info) {
  return info.param.name;
}

template <typename Row>
requires requires(const Row& row) { row.name; }
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// --- fan unplugged -----------------------------------------------------------------------------

using FanUnplugged = FaultTest;

TEST_F(FanUnplugged, WhileStreamingIsReportedAndTheSamplesStop) {
  chooseFan();
  sim.unplug(kFan);
  expectReported(kReadFailed);
  const int frozen = state().samples.size();
  spinFor(200ms);
  EXPECT_EQ(state().samples.size(), frozen);
  EXPECT_TRUE(state().notifyOn);
  expectWorking();
  expectCleanEnd();
}

TEST_F(FanUnplugged, DuringACurveUploadIsReportedOnceAndNothingIsSaved) {
  chooseFan();
  page->pressSetCurve();
  ASSERT_TRUE(spinUntil([&] { return writes().size() >= 2; }, 2s));  // WIND_SUM, WIND_TIM
  sim.unplug(kFan);
  ASSERT_TRUE(waitIdle());
  // The read fails first and the page closes the dead handle at once, so the writes that follow
  // fail as on a closed device; a write that came before the read says so itself. The upload
  // tells how it ended once, not once per step.
  const QString failed = QStringLiteral("The curve upload failed (");
  ASSERT_TRUE(spinUntil([&] { return hasErrorStartingWith(failed); }))
      << errors.join(u'\n').toStdString();
  const QStringList told = errors.filter(failed);
  ASSERT_EQ(told.size(), 1) << errors.join(u'\n').toStdString();
  EXPECT_TRUE(told[0].contains(QStringLiteral(" of 13 commands): ") + kWriteFailed) ||
              told[0].endsWith(QStringLiteral(" of 13 commands): ") + kNotOpen))
      << told[0].toStdString();
  EXPECT_FALSE(errors.contains(kNotOpen)) << errors.join(u'\n').toStdString();
  EXPECT_EQ(fan().saved_curves, 0);
  expectWorking();
  expectCleanEnd();
}

TEST_F(FanUnplugged, DuringASingleSendIsReportedAndTheSendStillCompletes) {
  chooseFan();
  page->tapGear(1);
  EXPECT_TRUE(state().busy);
  spinFor(30ms);  // the write is 100 ms after the call
  sim.unplug(kFan);
  ASSERT_TRUE(waitIdle());
  EXPECT_TRUE(spinUntil([&] {
    return hasErrorStartingWith(QStringLiteral("Failed to write 8 bytes. Error: ")) ||
           hasErrorStartingWith(kNotOpen);
  })) << errors.join(u'\n').toStdString();
  EXPECT_TRUE(state().sendLog.first().endsWith(QStringLiteral("Sending...")));
  EXPECT_EQ(state().selectedGear, 1);  // the completion step ran all the same
  expectWorking();
  expectCleanEnd();
}

TEST_F(FanUnplugged, WhileTheDialogIdentifiesItIsReportedAndListedAgainOnReplug) {
  reconfigure("fan rate=0; meter; meter");  // a silent fan stays in identification
  MyDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(spinUntil([&] { return sim.openHandlesOf(kFan) == 1; }, 4s));
  sim.unplug(kFan);
  expectReported(kReadFailed);
  ASSERT_TRUE(waitEntryCount(dialog, 2));  // the meters
  // The next scan no longer finds it and ends its identification.
  ASSERT_TRUE(spinUntil([&] { return sim.openHandlesOf(kFan) == 0; }, 4s));
  sim.replug(kFan);
  sim.setRate(kFan, 20);
  ASSERT_TRUE(waitEntries(dialog, listsFan));
  EXPECT_TRUE(cancelDialog(dialog));
  expectWorking();
  expectCleanEnd();
}

// --- fan replugged -----------------------------------------------------------------------------

TEST_F(FaultTest, ReplugedFanChosenAgainInTheDialogStreamsAndHoldsOneHandle) {
  chooseFan();
  sim.unplug(kFan);
  // Waiting for the report makes sure the loss was noticed; an immediate replug could bring the
  // fan back before a read had failed.
  expectReported(kReadFailed);
  sim.replug(kFan);

  MyDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(waitEntries(dialog, listsFan));
  // Goes through the dialog's own button, so the whole path from discovery to the page's device is
  // covered.
  ASSERT_TRUE(pressInDialog(dialog, QStringLiteral("Select Ventaro")));
  ASSERT_TRUE(spinUntil([&] { return state().samples.size() > 0; }, 2s));
  // The dead handle of before the unplug is given back, not kept for the rest of the run.
  EXPECT_EQ(sim.openHandlesOf(kFan), 1);
  expectWorking();
  expectCleanEnd();
}

TEST_F(FaultTest, ChoosingTheSameFanAgainHoldsOneHandle) {
  chooseFan();
  for (int i = 0; i < 3; ++i) {
    // Each round hands over a new entry for the fan that is already chosen. If the former handle
    // were not given back, four would be open at the end: one from chooseFan and three from the
    // loop.
    page->applyDeviceChoice(fanEntry());
    ASSERT_TRUE(spinUntil([&] { return state().samples.size() > 0; }, 2s));
  }
  EXPECT_EQ(sim.openHandlesOf(kFan), 1);
  // Closing the old handle in the middle of its stream must not surface as a read failure.
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
  expectWorking();
  expectCleanEnd();
}

// --- write fails -------------------------------------------------------------------------------

class WriteFailure : public FaultTest {
 protected:
  // A gear send whose write fails: reported, its log line left without "OK.", the gear not taken.
  void failAGearSend(int failures) {
    chooseFan();
    sim.failWrites(kFan, failures);
    page->tapGear(0);
    ASSERT_TRUE(waitIdle());
    expectReported(QStringLiteral("Failed to write 8 bytes. Error: "));
    EXPECT_TRUE(state().sendLog.first().endsWith(QStringLiteral("Sending...")));
    EXPECT_EQ(state().selectedGear, 0);
  }
};

TEST_F(WriteFailure, OnceLeavesThatLineWithoutOkAndTheNextCommandsWork) {
  ASSERT_NO_FATAL_FAILURE(failAGearSend(1));
  page->pressSetCurve();
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(fan().saved_curves, 1);
  EXPECT_TRUE(state().sendLog.first().contains(QStringLiteral("OK.Command<WIND_SAVE=0,>")));
  expectWorking();
  EXPECT_TRUE(state().sendLog.first().endsWith(QStringLiteral("OK.Command<GCLR=0,>")));
  expectCleanEnd();
}

TEST_F(WriteFailure, EveryTimeLeavesEveryLineWithoutOkAndTelemetryGoesOn) {
  ASSERT_NO_FATAL_FAILURE(failAGearSend(AEROLUX_SIM_ALWAYS));
  page->pressSetCurve();
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(fan().saved_curves, 0);
  for (const QString& line : state().sendLog) EXPECT_FALSE(line.contains(QStringLiteral("OK.")));
  // Telemetry does not depend on writes.
  const int before = state().samples.size();
  ASSERT_TRUE(spinUntil([&] { return state().samples.size() > before; }, 1s));
  sim.failWrites(kFan, 0);
  expectWorking();
  EXPECT_TRUE(state().sendLog.first().endsWith(QStringLiteral("OK.Command<GCLR=0,>")));
  expectCleanEnd();
}

// --- open and set_nonblocking fail -------------------------------------------------------------

// A call of hidapi that fails when a handle is made: the open itself, or the switch to non-blocking
// reads that follows it.
struct OpenFault {
  const char* name;
  decltype(SimLibrary::failOpens) SimLibrary::*fail;  // the simulator's switch for it
  QString reported;
};

const OpenFault kOpenFaults[] = {
    {"Open", &SimLibrary::failOpens, kOpenFailed},
    {"Nonblock", &SimLibrary::failNonblocking, kNonblockFailed},
};

class OpenFailure : public FaultTest, public ::testing::WithParamInterface<OpenFault> {
 protected:
  void fail(int count) { (sim.*GetParam().fail)(kFan, count); }
};

using OpenFailureWhenChosen = OpenFailure;

TEST_P(OpenFailureWhenChosen, IsReportedNothingIsHeldAndThePageOpensTheFanOnceItCan) {
  fail(1);
  chooseFanQuietly();
  expectReported(GetParam().reported);
  // A handle that could not be made non-blocking is given back.
  EXPECT_EQ(sim.openHandlesOf(kFan), 0);
  // The page says that it waits for its fan, and why.
  EXPECT_TRUE(state().waitingForFan);
  EXPECT_TRUE(state().notifyOn);
  const QString waiting = QStringLiteral("Waiting for the fan VT2A01: ") + errors.first();
  StatusMessage* status = page->view().livePanel()->status();
  ASSERT_TRUE(spinUntil([&] { return status->isVisible() && status->message() != ""; }, 1s));
  EXPECT_EQ(status->kind(), StatusMessage::Kind::Error);
  EXPECT_TRUE(status->message().startsWith(waiting)) << status->message().toStdString();
  EXPECT_EQ(status->accessibleName(), "Error");
  EXPECT_EQ(status->accessibleDescription(), status->message());
  // It opens the fan by itself once it can, and streams from it.
  ASSERT_TRUE(spinUntil([&] { return state().samples.size() > 0; }, 8s));
  EXPECT_FALSE(state().waitingForFan);
  EXPECT_EQ(sim.openHandlesOf(kFan), 1);
  // The cause, not its consequence: no stream was started on the device that did not open, and
  // the search's tries are not reported again.
  EXPECT_EQ(errors.size(), 1) << errors.join(u'\n').toStdString();
  expectWorking();
  expectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Matrix, OpenFailureWhenChosen, ::testing::ValuesIn(kOpenFaults),
                         rowName<OpenFault>);

using OpenFailureDuringDiscovery = OpenFailure;

TEST_P(OpenFailureDuringDiscovery, IsReportedTheFanIsLeftOutAndListedOnceItOpens) {
  fail(AEROLUX_SIM_ALWAYS);
  MyDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(waitEntryCount(dialog, 2));  // the meters
  expectReported(GetParam().reported);
  EXPECT_FALSE(listsFan(dialog->discovery().entries()));
  EXPECT_EQ(sim.openHandlesOf(kFan), 0);
  fail(0);
  ASSERT_TRUE(waitEntries(dialog, listsFan));
  EXPECT_TRUE(cancelDialog(dialog));
  expectWorking();
  expectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Matrix, OpenFailureDuringDiscovery, ::testing::ValuesIn(kOpenFaults),
                         rowName<OpenFault>);

// --- hid_exit fails ----------------------------------------------------------------------------

TEST_F(FaultTest, ExitFailingAfterTheLastCloseIsReported) {
  reconfigure("fan rate=0; meter; meter");  // the silent fan's identification is the last open
  MyDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(waitEntryCount(dialog, 2));
  // The fan's handle must be open at this point, otherwise cancelling the dialog would close
  // nothing and the exit under test would not happen.
  ASSERT_EQ(sim.openHandlesOf(kFan), 1);
  // Armed only now, with identification running, so that the one failure falls on the shutdown
  // after the cancel and not on an earlier one.
  sim.failExit(1);
  EXPECT_TRUE(cancelDialog(dialog));  // ends the fan's identification: the last close
  expectReported(QStringLiteral("Failed to shut down hidapi"));
  EXPECT_EQ(sim.openHandles(), 0);
  // hidapi starts again on the next use.
  sim.setRate(kFan, 20);
  dialog = openDialog();
  ASSERT_TRUE(waitEntryCount(dialog, 3));
  ASSERT_TRUE(pressInDialog(dialog, QStringLiteral("Select Ventaro")));
  ASSERT_TRUE(spinUntil([&] { return state().samples.size() > 0; }, 2s));
  expectWorking();
  expectCleanEnd();
}

// --- hidapi missing or lacking a function at start ---------------------------------------------

// A hidapi library that cannot be loaded, or that lacks a function, named by its file beside the
// simulator.
struct LibraryFault {
  const char* name;
  const char* file;
  bool loadFails;          // the registration at start-up already fails
  QString reportedOnScan;  // what the dialog's scan reports, once
};

const LibraryFault kLibraryFaults[] = {
    {"Missing", "hidapi-absent-library", true, QStringLiteral("The hidapi library is not loaded")},
    {"WithoutEnumerate", AEROLUX_STUB_NO_ENUMERATE_FILE_NAME, false,
     QStringLiteral("Failed to find hid_enumerate in ")},
    {"WithoutOpen", AEROLUX_STUB_NO_OPEN_FILE_NAME, false,
     QStringLiteral("Failed to find hid_open_path in ")},
};

class LibraryAtStart : public FaultTest {
 protected:
  // Start-up as the program does it: register, report a failure, go on with the window. Gives
  // what the registration reported.
  QString startWith(const char* file) {
    const std::filesystem::path path = std::filesystem::path(sim.path).parent_path() / file;
    window.reset();
    HidAccess::install(nullptr);
    QString registration;
    try {
      HidAccess::registerWith(QString::fromStdString(path.string()));
    } catch (...) {
      registration = describeError(std::current_exception());
    }
    window = std::make_unique<MainApp>();
    // The offscreen screen is small; the tests see the window at the size a usual screen gives.
    window->resize(MainApp::kDefaultSize);
    window->show();
    page = &window->home();
    return registration;
  }

  void endWindow() {
    window.reset();
    spinFor(20ms);
  }
};

class LibraryFaultAtStart : public LibraryAtStart,
                            public ::testing::WithParamInterface<LibraryFault> {};

TEST_P(LibraryFaultAtStart, TheConsoleStartsAndTheDialogStaysUsable) {
  const QString registration = startWith(GetParam().file);
  EXPECT_EQ(registration.startsWith(QStringLiteral("Failed to load the hidapi library")),
            GetParam().loadFails)
      << registration.toStdString();

  EXPECT_NE(widgetNamed(QStringLiteral("Select Device")), nullptr);
  EXPECT_TRUE(state().device.isNull());
  QTest::mouseClick(widgetNamed(QStringLiteral("Select Device")), Qt::LeftButton);
  MyDialog* dialog = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (dialog = window->findChild<MyDialog*>()) != nullptr; }));
  expectReported(GetParam().reportedOnScan, 4s);
  const int reported = errors.size();
  const int scans = dialog->discovery().completedScans();
  spinFor(2100ms);  // the scan goes on every two seconds, and says what it said only once
  EXPECT_GT(dialog->discovery().completedScans(), scans);
  EXPECT_EQ(errors.size(), reported) << errors.join(u'\n').toStdString();
  EXPECT_TRUE(dialog->discovery().entries().isEmpty());
  EXPECT_TRUE(cancelDialog(dialog));
  expectWorking();
  endWindow();
}

INSTANTIATE_TEST_SUITE_P(Matrix, LibraryFaultAtStart, ::testing::ValuesIn(kLibraryFaults),
                         rowName<LibraryFault>);

// The listed fan chosen all the same: its open fails, a command fails, busy comes back.
TEST_F(LibraryAtStart, WithoutOpenAListedFanChosenFailsToOpenAndACommandEnds) {
  startWith(AEROLUX_STUB_NO_OPEN_FILE_NAME);
  page->applyDeviceChoice(
      DeviceEntry{runTask(listDevices()).first(), QStringLiteral("ST0001"), std::nullopt});
  expectReported(QStringLiteral("Failed to find hid_open_path in "));
  page->tapGear(0);
  ASSERT_TRUE(waitIdle());
  expectWorking();
  endWindow();
}

// The start-up line gives the error as a sentence of its own, whatever its text ends with.
TEST(RegistrationFailureLine, TheErrorEndsInOneFullStopBeforeTheWarning) {
  // Starts with a space and brings no full stop of its own. In the first case the expected text
  // therefore shows a stop added after "directory"; in the second the error already ends in one,
  // and it is not doubled.
  const QString warning = QStringLiteral(" The application may not work as expected.");
  EXPECT_EQ(registrationFailureLine(
                "Failed to load the hidapi library. Error: libhidapi-hidraw.so.0: cannot open "
                "shared object file: No such file or directory"),
            "HID registration failed: Failed to load the hidapi library. Error: "
            "libhidapi-hidraw.so.0: cannot open shared object file: No such file or directory." +
                warning);
  EXPECT_EQ(registrationFailureLine("Failed to find hid_enumerate in x.so."),
            "HID registration failed: Failed to find hid_enumerate in x.so." + warning);
}

// --- telemetry garbage -------------------------------------------------------------------------

const QByteArray kGoodFrame = "SN=VT2A01,GEAR=3,PWM=70,VBUS=5.00,VBAT=3.90,IBAT=0.86,";

// The fan sends only the reports a test injects.
class TelemetryGarbage : public FaultTest {
 protected:
  void SetUp() override {
    FaultTest::SetUp();
    reconfigure("fan rate=0; meter; meter");
    tap = &useTap();
    fanPath = chooseFanQuietly().path();
    ASSERT_TRUE(spinUntil([&] { return tap->openHandlesOn(fanPath) == 1; }, 1s));
  }

  void send(const QByteArray& report) { ASSERT_EQ(tap->inject(fanPath, report), 1); }

  ReportTap* tap = nullptr;
  QByteArray fanPath;
};

TEST_F(TelemetryGarbage, AFrameOfFewerThanSixFieldsIsReportedAndTheNextCounts) {
  send(report64("SN=VT2A01,GEAR=1,PWM=2,"));
  send(report64(kGoodFrame));
  expectReported(QStringLiteral("Telemetry frame with fewer than six fields"));
  ASSERT_TRUE(spinUntil([&] { return state().samples.size() == 1; }, 1s));
  EXPECT_EQ(state().samples.back().sample.gear, "3");
  expectWorking();
  expectCleanEnd();
}

TEST_F(TelemetryGarbage, ValuesThatAreNoNumbersAreShownAsTheyCame) {
  send(report64("SN=VT2A01,GEAR=x,PWM=fast,VBUS=abc,VBAT=1e999,IBAT=nan,"));
  ASSERT_TRUE(spinUntil([&] { return state().samples.size() == 1; }, 1s));
  spinFor(20ms);
  window->grab();  // chips and chart draw what they got
  EXPECT_EQ(widgetNamed(QStringLiteral("Vbus"))->accessibleDescription(), "abcV");
  send(report64(kGoodFrame));
  ASSERT_TRUE(spinUntil([&] { return state().samples.size() == 2; }, 1s));
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
  expectWorking();
  expectCleanEnd();
}

TEST_F(TelemetryGarbage, ZeroBytesInsideValuesAreKept) {
  static const char raw[] = "SN=VT2A01,GEAR=\0\0,PWM=4\0005,VBUS=\0,VBAT=3.\0007,IBAT=0.1\0,";
  send(report64(QByteArray(raw, sizeof raw - 1)));
  ASSERT_TRUE(spinUntil([&] { return state().samples.size() == 1; }, 1s));
  EXPECT_EQ(state().samples.back().sample.pwm, QString::fromLatin1("4\0"
                                                                   "5",
                                                                   3));
  spinFor(20ms);
  window->grab();
  send(report64(kGoodFrame));
  ASSERT_TRUE(spinUntil([&] { return state().samples.size() == 2; }, 1s));
  EXPECT_EQ(state().samples.back().sample.pwm, "70");
  expectWorking();
  expectCleanEnd();
}

TEST_F(TelemetryGarbage, AShortReportMisalignsFramesUntilTheNextSubscription) {
  send(report64(kGoodFrame).left(63));
  for (int i = 0; i < 3; ++i) send(report64(kGoodFrame));
  // Frames straddle reports from here on: whatever they parse to, nothing breaks.
  ASSERT_TRUE(spinUntil([&] { return state().samples.size() >= 2; }, 2s));
  spinFor(100ms);
  window->grab();
  // A new subscription starts with a fresh read: aligned again.
  page->setNotifyOn(false);
  page->setNotifyOn(true);
  spinFor(100ms);
  send(report64(kGoodFrame));
  ASSERT_TRUE(spinUntil([&] { return state().samples.size() == 1; }, 1s));
  EXPECT_EQ(state().samples.back().sample.ibat, "0.86");
  expectWorking();
  expectCleanEnd();
}

// --- meter answers -----------------------------------------------------------------------------

QByteArray answer(uint8_t mark, uint8_t type, uint8_t first) {
  QByteArray frame(64, '\0');
  frame[8] = char(mark);
  frame[9] = char(type);
  for (int i = 10; i < 16; ++i) frame[i] = char(first);
  return frame;
}

// A meter that does not give both answers a meter gives: by its simulated configuration, or by the
// answers a row injects once the dialog holds it open.
struct BadAnswers {
  const char* name;
  const char* config;
  QList<QByteArray> injected;
};

const BadAnswers kBadAnswers[] = {
    {"Never", "meter answer=none", {}},
    {"OnlyFirmware", "meter answer=fw", {}},
    {"OnlySerial", "meter answer=sn", {}},
    {"WrongByte8",
     "meter answer=none",
     {answer(0x0B, HidDataComm::kFirmwareAnswer, 0x12),
      answer(0x0B, HidDataComm::kSerialAnswer, 0x11)}},
    {"UnknownAnswerType",
     "meter answer=none",
     {answer(HidDataComm::kAnswerMark, 0x02, 0x12), answer(HidDataComm::kAnswerMark, 0x07, 0x11)}},
};

class MeterTest : public FaultTest {
 protected:
  // Nothing was reported, and closing the dialog ends its identifications.
  void expectQuietEnd(MyDialog* dialog) {
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(cancelDialog(dialog));
    spinFor(20ms);
    EXPECT_EQ(sim.openHandles(), 0);
    expectWorking();
    expectCleanEnd();
  }
};

class MeterAnswers : public MeterTest, public ::testing::WithParamInterface<BadAnswers> {};

TEST_P(MeterAnswers, NoEntryWithoutBothAnswersAndNoHandlePilesUp) {
  reconfigure(GetParam().config);
  ReportTap& tap = useTap();
  MyDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  const QByteArray meterPath = "sim:/dev/hidraw-sim0";
  if (!GetParam().injected.isEmpty()) {
    ASSERT_TRUE(spinUntil([&] { return tap.openHandlesOn(meterPath) == 1; }, 3s));
    for (const QByteArray& frame : GetParam().injected) tap.inject(meterPath, frame);
  }
  // Two attempts with their queries (the first gives up after two scan periods): never listed,
  // and one handle at a time.
  spinFor(5300ms);
  spinUntil([&] { return sim.logLines("query").size() >= 4; }, 5s);
  EXPECT_TRUE(dialog->discovery().entries().isEmpty());
  EXPECT_EQ(sim.maxOpenHandles(), 1);
  EXPECT_GE(sim.logLines("query").size(), 4u);
  expectQuietEnd(dialog);
}

INSTANTIATE_TEST_SUITE_P(Matrix, MeterAnswers, ::testing::ValuesIn(kBadAnswers),
                         rowName<BadAnswers>);

TEST_F(MeterTest, ASerialWithoutTableEntriesIsListedWithItsRawDigits) {
  reconfigure("meter sn=241434");
  MyDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(waitEntryCount(dialog, 1));
  // The digit 4 has no code: its raw byte stands as "<value,4>", in place, first digit first.
  EXPECT_EQ(dialog->discovery().entries().first().sn, "2<52,4>1<52,4>3<52,4>");
  expectQuietEnd(dialog);
}

// --- device strings ----------------------------------------------------------------------------

// Devices with strings missing, with markup in them, or of a thousand characters: the nameless
// and the other device are left out; the meter is listed with its product string as it came.
struct OddStrings {
  const char* name;
  const char* config;
  QString meterProduct;
};

const OddStrings kOddStrings[] = {
    {"Missing", "fan null=serial,manufacturer; meter null=all; meter; device null=all",
     QStringLiteral("MAVEK.M200")},
    {"Markup",
     "fan; meter product=\"MAVEK.<img src=x><b>bold</b>\"; device product=\"<i>Keyboard</i>\"",
     QStringLiteral("MAVEK.<img src=x><b>bold</b>")},
    {"VeryLong", "fan; meter product_len=1000; device product_len=1000", {}},
};

class DeviceStrings : public FaultTest, public ::testing::WithParamInterface<OddStrings> {};

TEST_P(DeviceStrings, AreListedAsTheyAreOrLeftOut) {
  reconfigure(GetParam().config);
  MyDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  const QSize dialogSize = dialog->size();
  ASSERT_TRUE(waitEntryCount(dialog, 2));
  spinFor(100ms);
  EXPECT_EQ(dialog->discovery().entries().size(), 2);  // neither the nameless nor the other device
  QString meterProduct;
  for (const auto& e : dialog->discovery().entries()) {
    if (!e.isFan()) meterProduct = e.device.productString();
  }
  if (GetParam().meterProduct.isEmpty()) {
    EXPECT_EQ(meterProduct.size(), 1000);
  } else {
    EXPECT_EQ(meterProduct, GetParam().meterProduct);
  }
  EXPECT_EQ(dialog->size(), dialogSize);  // a name, however long, does not stretch the dialog
  dialog->grab();
  ASSERT_TRUE(pressInDialog(dialog, QStringLiteral("Select Ventaro")));
  ASSERT_TRUE(spinUntil([&] { return state().samples.size() > 0; }, 2s));
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
  expectWorking();
  expectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Matrix, DeviceStrings, ::testing::ValuesIn(kOddStrings),
                         rowName<OddStrings>);

}  // namespace
}  // namespace aerolux::test
