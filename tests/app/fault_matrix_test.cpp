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

constexpr const char* kFan = "VT2A01";
const QString kReadFailed = QStringLiteral("Failed to receive input report. Error: ");
const QString kWriteFailed = QStringLiteral("Failed to write ");
const QString kOpenFailed = QStringLiteral("Failed to open hid device. Error: ");
const QString kNonblockFailed = QStringLiteral("Failed to set non blocking mode. Error: ");
const QString kNotOpen = QStringLiteral("Device is not open.");

// Shown in test names and messages as the row's number, not as raw bytes.
template <typename E>
requires std::is_enum_v<E>
void PrintTo(const E& row, std::ostream* os) { *os << int(row); }

template <typename E>
std::string caseName(const ::testing::TestParamInfo<E>& info,
                     std::initializer_list<const char*> names) {
  return *(names.begin() + int(info.param));
}

// --- fan unplugged -----------------------------------------------------------------------------

enum class Unplugged { kWhileStreaming, kDuringCurveUpload, kDuringSingleSend, kWhileIdentifying };

class FanUnplugged : public FaultTest, public ::testing::WithParamInterface<Unplugged> {};

TEST_P(FanUnplugged, ReportedAndTheWindowGoesOn) {
  switch (GetParam()) {
    case Unplugged::kWhileStreaming: {
      chooseFan();
      sim.unplug(kFan);
      expectReported(kReadFailed);
      const int frozen = state().samples.size();
      spinFor(200ms);
      EXPECT_EQ(state().samples.size(), frozen);
      EXPECT_TRUE(state().notifyOn);
      break;
    }
    case Unplugged::kDuringCurveUpload: {
      chooseFan();
      page->pressSetCurve();
      ASSERT_TRUE(spinUntil([&] { return writes().size() >= 2; }, 2s));  // WIND_SUM, WIND_TIM
      sim.unplug(kFan);
      ASSERT_TRUE(waitIdle());
      // The read fails first and the page closes the dead handle at once, so the writes that
      // follow fail as on a closed device; a write that came before the read says so itself.
      EXPECT_TRUE(spinUntil([&] {
        return hasErrorStartingWith(kWriteFailed) || hasErrorStartingWith(kNotOpen);
      })) << errors.join(u'\n').toStdString();
      EXPECT_LE(errors.count(kNotOpen), 2) << "an upload reports a lost fan once, not per step";
      EXPECT_EQ(fan().saved_curves, 0);
      break;
    }
    case Unplugged::kDuringSingleSend: {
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
      break;
    }
    case Unplugged::kWhileIdentifying: {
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
      break;
    }
  }
  expectWorking();
  expectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Matrix, FanUnplugged,
                         ::testing::Values(Unplugged::kWhileStreaming,
                                           Unplugged::kDuringCurveUpload,
                                           Unplugged::kDuringSingleSend,
                                           Unplugged::kWhileIdentifying),
                         [](const auto& info) {
                           return caseName(info, {"WhileStreaming", "DuringCurveUpload",
                                                  "DuringSingleSend", "WhileIdentifying"});
                         });

// --- fan replugged -----------------------------------------------------------------------------

TEST_F(FaultTest, ReplugedFanChosenAgainInTheDialogStreamsAndHoldsOneHandle) {
  chooseFan();
  sim.unplug(kFan);
  expectReported(kReadFailed);
  sim.replug(kFan);

  MyDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(waitEntries(dialog, listsFan));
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
    page->applyDeviceChoice(fanEntry());
    ASSERT_TRUE(spinUntil([&] { return state().samples.size() > 0; }, 2s));
  }
  EXPECT_EQ(sim.openHandlesOf(kFan), 1);
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
  expectWorking();
  expectCleanEnd();
}

// --- write fails -------------------------------------------------------------------------------

enum class WriteFails { kOnce, kEveryTime };

class WriteFailure : public FaultTest, public ::testing::WithParamInterface<WriteFails> {};

TEST_P(WriteFailure, LeavesTheLineWithoutOkAndTheWindowGoesOn) {
  chooseFan();
  const bool always = GetParam() == WriteFails::kEveryTime;
  sim.failWrites(kFan, always ? AEROLUX_SIM_ALWAYS : 1);
  page->tapGear(0);
  ASSERT_TRUE(waitIdle());
  expectReported(QStringLiteral("Failed to write 8 bytes. Error: "));
  EXPECT_TRUE(state().sendLog.first().endsWith(QStringLiteral("Sending...")));
  EXPECT_EQ(state().selectedGear, 0);

  page->pressSetCurve();
  ASSERT_TRUE(waitIdle());
  if (always) {
    EXPECT_EQ(fan().saved_curves, 0);
    for (const QString& line : state().sendLog) EXPECT_FALSE(line.contains(QStringLiteral("OK.")));
    // Telemetry does not depend on writes.
    const int before = state().samples.size();
    ASSERT_TRUE(spinUntil([&] { return state().samples.size() > before; }, 1s));
    sim.failWrites(kFan, 0);
  } else {
    EXPECT_EQ(fan().saved_curves, 1);
    EXPECT_TRUE(state().sendLog.first().contains(QStringLiteral("OK.Command<WIND_SAVE=0,>")));
  }
  expectWorking();
  EXPECT_TRUE(state().sendLog.first().endsWith(QStringLiteral("OK.Command<GCLR=0,>")));
  expectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Matrix, WriteFailure,
                         ::testing::Values(WriteFails::kOnce, WriteFails::kEveryTime),
                         [](const auto& info) {
                           return caseName(info, {"Once", "EveryTime"});
                         });

// --- open and set_nonblocking fail -------------------------------------------------------------

enum class OpenFault {
  kOpenWhenChosen,
  kOpenDuringDiscovery,
  kNonblockOnOpen,
  kNonblockDuringDiscovery
};

class OpenFailure : public FaultTest, public ::testing::WithParamInterface<OpenFault> {};

TEST_P(OpenFailure, ReportedNothingHeldAndALaterOpenWorks) {
  const bool nonblock =
      GetParam() == OpenFault::kNonblockOnOpen || GetParam() == OpenFault::kNonblockDuringDiscovery;
  const QString expected = nonblock ? kNonblockFailed : kOpenFailed;
  auto fail = [&](int n) {
    if (nonblock) {
      sim.failNonblocking(kFan, n);
    } else {
      sim.failOpens(kFan, n);
    }
  };

  if (GetParam() == OpenFault::kOpenWhenChosen || GetParam() == OpenFault::kNonblockOnOpen) {
    fail(1);
    chooseFanQuietly();
    expectReported(expected);
    EXPECT_EQ(sim.openHandlesOf(kFan),
              0);  // a handle that could not be made non-blocking is given back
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
  } else {
    fail(AEROLUX_SIM_ALWAYS);
    MyDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitEntryCount(dialog, 2));  // the meters
    expectReported(expected);
    EXPECT_FALSE(listsFan(dialog->discovery().entries()));
    EXPECT_EQ(sim.openHandlesOf(kFan), 0);
    fail(0);
    ASSERT_TRUE(waitEntries(dialog, listsFan));
    EXPECT_TRUE(cancelDialog(dialog));
  }
  expectWorking();
  expectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Matrix, OpenFailure,
                         ::testing::Values(OpenFault::kOpenWhenChosen,
                                           OpenFault::kOpenDuringDiscovery,
                                           OpenFault::kNonblockOnOpen,
                                           OpenFault::kNonblockDuringDiscovery),
                         [](const auto& info) {
                           return caseName(info, {"OpenWhenChosen", "OpenDuringDiscovery",
                                                  "NonblockOnOpen", "NonblockDuringDiscovery"});
                         });

// --- hid_exit fails ----------------------------------------------------------------------------

TEST_F(FaultTest, ExitFailingAfterTheLastCloseIsReported) {
  reconfigure("fan rate=0; meter; meter");  // the silent fan's identification is the last open
  MyDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(waitEntryCount(dialog, 2));
  ASSERT_EQ(sim.openHandlesOf(kFan), 1);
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

enum class Library { kMissing, kWithoutEnumerate, kWithoutOpen };

class LibraryAtStart : public FaultTest, public ::testing::WithParamInterface<Library> {};

TEST_P(LibraryAtStart, TheConsoleStartsAndTheDialogStaysUsable) {
  const std::string dir = std::filesystem::path(sim.path).parent_path().string();
  const std::string file = GetParam() == Library::kMissing ? dir + "/hidapi-absent-library"
                           : GetParam() == Library::kWithoutEnumerate
                               ? dir + "/" AEROLUX_STUB_NO_ENUMERATE_FILE_NAME
                               : dir + "/" AEROLUX_STUB_NO_OPEN_FILE_NAME;
  // Start-up as the program does it: register, report a failure, go on with the window.
  window.reset();
  HidAccess::install(nullptr);
  QString registration;
  try {
    HidAccess::registerWith(QString::fromStdString(file));
  } catch (...) {
    registration = describeError(std::current_exception());
  }
  window = std::make_unique<MainApp>();
  // The offscreen screen is small; the tests see the window at the size a usual screen gives.
  window->resize(MainApp::kDefaultSize);
  window->show();
  page = &window->home();
  EXPECT_EQ(registration.startsWith(QStringLiteral("Failed to load the hidapi library")),
            GetParam() == Library::kMissing)
      << registration.toStdString();

  EXPECT_NE(widgetNamed(QStringLiteral("Select Device")), nullptr);
  EXPECT_TRUE(state().device.isNull());
  QTest::mouseClick(widgetNamed(QStringLiteral("Select Device")), Qt::LeftButton);
  MyDialog* dialog = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (dialog = window->findChild<MyDialog*>()) != nullptr; }));
  switch (GetParam()) {
    case Library::kMissing:
      expectReported(QStringLiteral("The hidapi library is not loaded"), 4s);
      break;
    case Library::kWithoutEnumerate:
      expectReported(QStringLiteral("Failed to find hid_enumerate in "), 4s);
      break;
    case Library::kWithoutOpen:
      expectReported(QStringLiteral("Failed to find hid_open_path in "), 4s);
      break;
  }
  const int reported = errors.size();
  const int scans = dialog->discovery().completedScans();
  spinFor(2100ms);  // the scan goes on every two seconds, and says what it said only once
  EXPECT_GT(dialog->discovery().completedScans(), scans);
  EXPECT_EQ(errors.size(), reported) << errors.join(u'\n').toStdString();
  EXPECT_TRUE(dialog->discovery().entries().isEmpty());
  EXPECT_TRUE(cancelDialog(dialog));

  if (GetParam() == Library::kWithoutOpen) {
    // The listed fan chosen all the same: its open fails, a command fails, busy comes back.
    page->applyDeviceChoice(
        DeviceEntry{runTask(listDevices()).first(), QStringLiteral("ST0001"), std::nullopt});
    expectReported(QStringLiteral("Failed to find hid_open_path in "));
    page->tapGear(0);
    ASSERT_TRUE(waitIdle());
  }
  expectWorking();
  window.reset();
  spinFor(20ms);
}

// The start-up line gives the error as a sentence of its own, whatever its text ends with.
TEST(RegistrationFailureLine, TheErrorEndsInOneFullStopBeforeTheWarning) {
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

INSTANTIATE_TEST_SUITE_P(Matrix, LibraryAtStart,
                         ::testing::Values(Library::kMissing, Library::kWithoutEnumerate,
                                           Library::kWithoutOpen),
                         [](const auto& info) {
                           return caseName(info, {"Missing", "WithoutEnumerate", "WithoutOpen"});
                         });

// --- telemetry garbage -------------------------------------------------------------------------

enum class Garbage { kFewerThanSixFields, kNonNumericValues, kZeroBytesInValues, kReportOf63Bytes };

class TelemetryGarbage : public FaultTest, public ::testing::WithParamInterface<Garbage> {};

const QByteArray kGoodFrame = "SN=VT2A01,GEAR=3,PWM=70,VBUS=5.00,VBAT=3.90,IBAT=0.86,";

TEST_P(TelemetryGarbage, IsSurvivedAndGoodFramesStillCount) {
  reconfigure("fan rate=0; meter; meter");  // only the frames sent here arrive
  ReportTap& tap = useTap();
  const DeviceHandle fanDevice = chooseFanQuietly();
  ASSERT_TRUE(spinUntil([&] { return tap.openHandlesOn(fanDevice.path()) == 1; }, 1s));
  auto send = [&](const QByteArray& report) { ASSERT_EQ(tap.inject(fanDevice.path(), report), 1); };

  switch (GetParam()) {
    case Garbage::kFewerThanSixFields:
      send(report64("SN=VT2A01,GEAR=1,PWM=2,"));
      send(report64(kGoodFrame));
      expectReported(QStringLiteral("Telemetry frame with fewer than six fields"));
      ASSERT_TRUE(spinUntil([&] { return state().samples.size() == 1; }, 1s));
      EXPECT_EQ(state().samples.back().sample.gear, "3");
      break;
    case Garbage::kNonNumericValues:
      send(report64("SN=VT2A01,GEAR=x,PWM=fast,VBUS=abc,VBAT=1e999,IBAT=nan,"));
      ASSERT_TRUE(spinUntil([&] { return state().samples.size() == 1; }, 1s));
      spinFor(20ms);
      window->grab();  // chips and chart draw what they got
      EXPECT_EQ(widgetNamed(QStringLiteral("Vbus"))->accessibleDescription(), "abcV");
      send(report64(kGoodFrame));
      ASSERT_TRUE(spinUntil([&] { return state().samples.size() == 2; }, 1s));
      EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
      break;
    case Garbage::kZeroBytesInValues: {
      static const char raw[] = "SN=VT2A01,GEAR=\0\0,PWM=4\0005,VBUS=\0,VBAT=3.\0007,IBAT=0.1\0,";
      const QByteArray text(raw, sizeof raw - 1);
      send(report64(text));
      ASSERT_TRUE(spinUntil([&] { return state().samples.size() == 1; }, 1s));
      EXPECT_EQ(state().samples.back().sample.pwm, QString::fromLatin1("4\0"
                                                                       "5",
                                                                       3));
      spinFor(20ms);
      window->grab();
      send(report64(kGoodFrame));
      ASSERT_TRUE(spinUntil([&] { return state().samples.size() == 2; }, 1s));
      EXPECT_EQ(state().samples.back().sample.pwm, "70");
      break;
    }
    case Garbage::kReportOf63Bytes:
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
      break;
  }
  expectWorking();
  expectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Matrix, TelemetryGarbage,
                         ::testing::Values(Garbage::kFewerThanSixFields, Garbage::kNonNumericValues,
                                           Garbage::kZeroBytesInValues, Garbage::kReportOf63Bytes),
                         [](const auto& info) {
                           return caseName(info, {"FewerThanSixFields", "NonNumericValues",
                                                  "ZeroBytesInValues", "ReportOf63Bytes"});
                         });

// --- meter answers -----------------------------------------------------------------------------

enum class Answers {
  kNever,
  kOnlyFirmware,
  kOnlySerial,
  kWrongByte8,
  kUnknownType,
  kSerialWithoutTable
};

class MeterAnswers : public FaultTest, public ::testing::WithParamInterface<Answers> {};

QByteArray answer(uint8_t mark, uint8_t type, uint8_t first) {
  QByteArray frame(64, '\0');
  frame[8] = char(mark);
  frame[9] = char(type);
  for (int i = 10; i < 16; ++i) frame[i] = char(first);
  return frame;
}

TEST_P(MeterAnswers, NoEntryWithoutBothAnswersAndNoHandlePilesUp) {
  const char* configs[] = {"meter answer=none", "meter answer=fw",   "meter answer=sn",
                           "meter answer=none", "meter answer=none", "meter sn=241434"};
  reconfigure(configs[int(GetParam())]);
  ReportTap& tap = useTap();
  MyDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  const QByteArray meterPath = "sim:/dev/hidraw-sim0";

  if (GetParam() == Answers::kSerialWithoutTable) {
    ASSERT_TRUE(waitEntryCount(dialog, 1));
    // The digit 4 has no code: its raw byte stands as "<value,4>", in place, first digit first.
    EXPECT_EQ(dialog->discovery().entries().first().sn, "2<52,4>1<52,4>3<52,4>");
  } else {
    if (GetParam() == Answers::kWrongByte8 || GetParam() == Answers::kUnknownType) {
      ASSERT_TRUE(spinUntil([&] { return tap.openHandlesOn(meterPath) == 1; }, 3s));
      const bool wrongMark = GetParam() == Answers::kWrongByte8;
      const uint8_t mark = wrongMark ? 0x0B : HidDataComm::kAnswerMark;
      tap.inject(meterPath, answer(mark, wrongMark ? HidDataComm::kFirmwareAnswer : 0x02, 0x12));
      tap.inject(meterPath, answer(mark, wrongMark ? HidDataComm::kSerialAnswer : 0x07, 0x11));
    }
    // Two attempts with their queries (the first gives up after two scan periods): never listed,
    // and one handle at a time.
    spinFor(5300ms);
    spinUntil([&] { return sim.logLines("query").size() >= 4; }, 5s);
    EXPECT_TRUE(dialog->discovery().entries().isEmpty());
    EXPECT_EQ(sim.maxOpenHandles(), 1);
    EXPECT_GE(sim.logLines("query").size(), 4u);
  }
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
  EXPECT_TRUE(cancelDialog(dialog));
  spinFor(20ms);
  EXPECT_EQ(sim.openHandles(), 0);  // the dialog's identifications end with it
  expectWorking();
  expectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Matrix, MeterAnswers,
                         ::testing::Values(Answers::kNever, Answers::kOnlyFirmware,
                                           Answers::kOnlySerial, Answers::kWrongByte8,
                                           Answers::kUnknownType, Answers::kSerialWithoutTable),
                         [](const auto& info) {
                           return caseName(info,
                                           {"Never", "OnlyFirmware", "OnlySerial", "WrongByte8",
                                            "UnknownAnswerType", "SerialWithoutTableEntries"});
                         });

// --- device strings ----------------------------------------------------------------------------

enum class Strings { kMissing, kMarkup, kVeryLong };

class DeviceStrings : public FaultTest, public ::testing::WithParamInterface<Strings> {};

TEST_P(DeviceStrings, AreListedAsTheyAreOrLeftOut) {
  const char* configs[] = {
      "fan null=serial,manufacturer; meter null=all; meter; device null=all",
      "fan; meter product=\"MAVEK.<img src=x><b>bold</b>\"; device product=\"<i>Keyboard</i>\"",
      "fan; meter product_len=1000; device product_len=1000"};
  reconfigure(configs[int(GetParam())]);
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
  switch (GetParam()) {
    case Strings::kMissing:
      EXPECT_EQ(meterProduct, "MAVEK.M200");
      break;
    case Strings::kMarkup:
      EXPECT_EQ(meterProduct, "MAVEK.<img src=x><b>bold</b>");
      break;
    case Strings::kVeryLong:
      EXPECT_EQ(meterProduct.size(), 1000);
      EXPECT_EQ(dialog->size(), dialogSize);  // a long name does not stretch the dialog
      break;
  }
  dialog->grab();
  ASSERT_TRUE(pressInDialog(dialog, QStringLiteral("Select Ventaro")));
  ASSERT_TRUE(spinUntil([&] { return state().samples.size() > 0; }, 2s));
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
  expectWorking();
  expectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Matrix, DeviceStrings,
                         ::testing::Values(Strings::kMissing, Strings::kMarkup, Strings::kVeryLong),
                         [](const auto& info) {
                           return caseName(info, {"Missing", "Markup", "VeryLong"});
                         });

}  // namespace
}  // namespace aerolux::test
