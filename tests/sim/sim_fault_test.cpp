// Faults injected from the configuration and at run time, and the bounds of the report queue.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "sim_fixture.h"
#include "telemetry_frame.h"

namespace aerolux::test {
namespace {

class SimFaultTest : public SimTest {};

// An unplug ends the open handles for good, while the device itself can come back: after the
// replug a new handle works, and the old one still has to be closed. With clock=manual the test
// moves time itself through advanceMs, and a fan without a rate option makes one frame per 50 ms,
// so frames can be counted exactly.
TEST_F(SimFaultTest, UnplugFailsIoHidesTheDeviceAndReplugBringsItBack) {
  configure("fan; meter; clock=manual");
  hid_device* fan = open(0);
  advanceMs(100);
  ASSERT_EQ(sim.unplug("VT2A01"), 0) << sim.lastError();

  unsigned char buffer[64];
  EXPECT_EQ(sim.read(fan, buffer, sizeof buffer), -1) << "queued frames go with the device";
  // What hidapi's hidraw back end says: the poll fails first, then the node is gone.
  EXPECT_EQ(std::wstring(sim.error(fan)),
            L"hid_read_timeout: unexpected poll error (device disconnected)");
  EXPECT_EQ(sim.read(fan, buffer, sizeof buffer), -1);
  EXPECT_EQ(std::wstring(sim.error(fan)), L"No such device");
  EXPECT_EQ(writeText(fan, "GEAR=1,"), -1);
  EXPECT_EQ(std::wstring(sim.error(fan)), L"No such device");
  ASSERT_EQ(list().size(), 1u);
  // The meter keeps its path although the fan before it is gone: a path follows the configured
  // device, not its place in the list.
  EXPECT_EQ(list()[0].path, pathOf(1));
  EXPECT_EQ(sim.openPath(pathOf(0).c_str()), nullptr);
  EXPECT_NE(std::wstring(sim.error(nullptr)), L"Success");

  // The unplug named the fan by serial and this names it by path: either one finds a device.
  ASSERT_EQ(sim.replug(pathOf(0).c_str()), 0) << sim.lastError();
  EXPECT_EQ(list().size(), 2u);
  EXPECT_EQ(sim.read(fan, buffer, sizeof buffer), -1)
      << "a handle from before the unplug stays dead";
  hid_device* again = open(0);
  advanceMs(50);
  EXPECT_EQ(read(again).size(), 64u);
  EXPECT_EQ(sim.logLines("fault", "unplug").size(), 1u);
  EXPECT_EQ(sim.logLines("fault", "replug").size(), 1u);
  sim.close(fan);
  sim.close(again);
  EXPECT_EQ(sim.misuseCount(), 0) << "closing a dead handle is not misuse";
}

TEST_F(SimFaultTest, TimedUnplugFromConfiguration) {
  configure("fan unplug_at=100 replug_at=300; clock=manual");
  EXPECT_EQ(list().size(), 1u);
  // The clock stands at 150 ms here, between unplug and replug, and at 350 ms after the next step,
  // past both.
  advanceMs(150);
  EXPECT_TRUE(list().empty());
  advanceMs(200);
  EXPECT_EQ(list().size(), 1u);
}

TEST_F(SimFaultTest, FailNextWritesThenRecover) {
  configure("fan; clock=manual");
  hid_device* fan = open(0);
  ASSERT_EQ(sim.failWrites("VT2A01", 2), 0);
  EXPECT_EQ(writeText(fan, "GEAR=1,"), -1);
  EXPECT_EQ(std::wstring(sim.error(fan)), L"Simulated failure: write refused");
  EXPECT_EQ(writeText(fan, "GEAR=2,"), -1);
  // Eight bytes for seven characters: the report id byte goes first and is counted in the result.
  EXPECT_EQ(writeText(fan, "GEAR=3,"), 8);
  EXPECT_EQ(fanState().gear, 3) << "failed writes reach the fan not at all";
  EXPECT_EQ(sim.logLines("fault", "write-failed").size(), 2u);
  // Refused writes are logged as well, so counting the writes that reached the fan means filtering
  // on the result.
  EXPECT_EQ(sim.logLines("write", "result=-1").size(), 2u);
  EXPECT_EQ(sim.logLines("write", "result=8").size(), 1u);
  sim.close(fan);
}

TEST_F(SimFaultTest, FailOpensAndNonblockingFromConfigAndAtRunTime) {
  // Each count is used up by the calls it refuses: the first open fails and the second works, and
  // hid_set_nonblocking then does the same on the new handle.
  configure("fan fail_open=1 fail_nonblock=1; meter");
  EXPECT_EQ(sim.openPath(pathOf(0).c_str()), nullptr);
  EXPECT_EQ(std::wstring(sim.error(nullptr)), L"Simulated failure: open refused");
  hid_device* fan = sim.openPath(pathOf(0).c_str());
  ASSERT_NE(fan, nullptr);
  EXPECT_EQ(sim.setNonblocking(fan, 1), -1);
  EXPECT_EQ(std::wstring(sim.error(fan)), L"Simulated failure: hid_set_nonblocking refused");
  EXPECT_EQ(sim.setNonblocking(fan, 1), 0);
  sim.close(fan);

  // This setting is not used up by failed opens; it holds until a count of 0 lifts it.
  ASSERT_EQ(sim.failOpens("250101", AEROLUX_SIM_ALWAYS), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sim.openPath(pathOf(1).c_str()), nullptr);
  ASSERT_EQ(sim.failOpens("250101", 0), 0);
  hid_device* meter = sim.openPath(pathOf(1).c_str());
  EXPECT_NE(meter, nullptr);
  sim.close(meter);
  EXPECT_EQ(sim.openHandles(), 0);
}

TEST_F(SimFaultTest, ExitReturnsMinusOneWhenAsked) {
  configure("fan; fail_exit=1");
  EXPECT_EQ(sim.exit(), -1);
  EXPECT_EQ(sim.exit(), 0);
  ASSERT_EQ(sim.failExit(AEROLUX_SIM_ALWAYS), 0);
  EXPECT_EQ(sim.exit(), -1);
  EXPECT_EQ(sim.exit(), -1);
  // One failure comes from the configured count and two from the setting made at run time.
  EXPECT_EQ(sim.logLines("exit", "result=-1").size(), 3u);
}

TEST_F(SimFaultTest, EnumerationEntriesWithOddStrings) {
  // A null string is kept apart from an empty one, since hidapi may deliver either. Quotes let a
  // value hold spaces, and product_len fills the name up to the length given: the 7 letters of
  // "Ventaro" and 993 more characters.
  configure(
      "fan null=product,serial; meter null=all; device product=Keyboard;"
      "meter product=\"<b>MAVEK</b>.A1 & <i>x</i>\"; fan product=Ventaro product_len=1000;"
      "meter product=\"MAVEK.Ä1 – ünï\"");
  const auto devices = list();
  ASSERT_EQ(devices.size(), 6u);
  EXPECT_TRUE(devices[0].nullProduct);
  EXPECT_TRUE(devices[0].nullSerial);
  EXPECT_FALSE(devices[0].nullManufacturer);
  EXPECT_TRUE(devices[1].nullProduct && devices[1].nullSerial && devices[1].nullManufacturer);
  EXPECT_EQ(devices[2].product, L"Keyboard");
  EXPECT_EQ(devices[3].product, L"<b>MAVEK</b>.A1 & <i>x</i>");
  EXPECT_EQ(devices[4].product.size(), 1000u);
  EXPECT_TRUE(devices[4].product.starts_with(L"Ventaroxxx"));
  EXPECT_EQ(devices[5].product, L"MAVEK.\u00C41 \u2013 \u00FCn\u00EF");
  // Every list has to be freed again, also when its entries hold null strings.
  EXPECT_EQ(sim.outstandingEnumerations(), 0);
}

TEST_F(SimFaultTest, ShortAndGarbageReports) {
  configure("fan; clock=manual");
  hid_device* fan = open(0);
  // An injected report is queued at once, without a step of the clock, which is why the reads
  // below find both in the order they were injected.
  ASSERT_EQ(sim.inject("VT2A01", "short"), 0);
  ASSERT_EQ(sim.inject("VT2A01", "garbage"), 0);
  EXPECT_EQ(sim.inject("VT2A01", "confetti"), -1);
  const Bytes shortReport = read(fan);
  EXPECT_EQ(shortReport.size(), 32u);
  const Bytes garbage = read(fan);
  ASSERT_EQ(garbage.size(), 64u);
  EXPECT_FALSE(parseTelemetryFrame(garbage)) << textOf(garbage);
  // The first field survives in a garbage frame, so its fan can still be identified although no
  // sample can be parsed.
  EXPECT_EQ(telemetrySerial(garbage), QStringLiteral("VT2A01"));
  sim.close(fan);

  configure("fan garbage=3 short=4; clock=manual");
  fan = open(0);
  // Makes 12 frames. Every third is garbage and every fourth is short; the twelfth is due to be
  // both and comes out short, with 32 bytes.
  advanceMs(600);
  std::vector<size_t> sizes;
  std::vector<bool> parsed;
  for (const Bytes& report : readAll(fan)) {
    sizes.push_back(report.size());
    // The size is tested first so that a 32-byte report never gets to the parser.
    parsed.push_back(report.size() == 64 && parseTelemetryFrame(report).has_value());
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{64, 64, 64, 32, 64, 64, 64, 32, 64, 64, 64, 32}));
  EXPECT_EQ(parsed, (std::vector<bool>{true, true, false, false, true, false, true, false, false,
                                       true, true, false}));
  sim.close(fan);
}

// A reader that falls behind: the kernel's hidraw driver keeps the oldest reports and drops the
// new ones; hidapi's libusb back end and Windows' HID class driver drop the oldest.
TEST_F(SimFaultTest, FullQueueDropsWhatTheChosenStackDrops) {
  // Five frames carry gears 0 to 4 into a queue of three. Keeping the oldest leaves 0, 1, 2;
  // dropping the oldest leaves 2, 3, 4. Either way two are lost, so the drop count alone would not
  // tell the stacks apart.
  const struct {
    const char* config;
    std::vector<QString> kept;
  } cases[] = {
      {"fan; queue=3; clock=manual", {"0", "1", "2"}},
      {"fan; stack=libusb; queue=3; clock=manual", {"2", "3", "4"}},
      {"fan; stack=windows; queue=3; clock=manual", {"2", "3", "4"}},
  };
  for (const auto& c : cases) {
    configure(c.config);
    hid_device* fan = open(0);
    for (int gear = 0; gear <= 4; ++gear) {
      ASSERT_EQ(writeText(fan, "GEAR=" + std::to_string(gear) + ","), 8);
      advanceMs(50);
    }
    ASSERT_EQ(writeText(fan, "GEAR=0,"), 8);  // makes the fifth frame before the gear changes
    std::vector<QString> gears;
    for (const Bytes& report : readAll(fan)) gears.push_back(parseTelemetryFrame(report)->gear);
    EXPECT_EQ(gears, c.kept) << c.config;
    EXPECT_EQ(sim.droppedReports(), 2) << c.config;

    // At 50 ms a frame this hour stands for 72,000 frames, so making each one only to drop it
    // would slow the test for nothing.
    advanceMs(3600 * 1000);  // an hour unread: only a queue-full is made
    EXPECT_EQ(readAll(fan).size(), 3u) << c.config;
    sim.close(fan);
  }
}

// Each stack keeps its own number of reports per handle unless "queue=" says otherwise, wherever
// in the text either is written.
TEST_F(SimFaultTest, QueueHoldsTheStacksDepthUnlessTold) {
  // The row with "queue=5" ahead of "stack=libusb" guards the order: choosing a stack later must
  // not put its own depth of 30 back. The minute below is worth 1200 frames, enough to fill each
  // of these queues.
  const struct {
    const char* config;
    size_t kept;
  } cases[] = {
      {"fan; clock=manual", 64},
      {"fan; stack=libusb; clock=manual", 30},
      {"fan; stack=windows; clock=manual", 64},
      {"queue=5; fan; stack=libusb; clock=manual", 5},
      {"fan; stack=libusb; queue=5; clock=manual", 5},
  };
  for (const auto& c : cases) {
    configure(c.config);
    hid_device* fan = open(0);
    advanceMs(60 * 1000);
    EXPECT_EQ(readAll(fan).size(), c.kept) << c.config;
    sim.close(fan);
  }
}

// Reads the six characters after ",T=" as milliseconds, so ",T=123456" gives 123456; a report
// without a stamp gives -1.
int64_t stampOf(const Bytes& report) {
  const std::string text(report.begin(), report.end());
  const size_t at = text.find(",T=");
  return at == std::string::npos ? -1 : std::stoll(text.substr(at + 3, 6));
}

// What hidapi 0.13's libusb back end does that the console must cope with.
TEST_F(SimFaultTest, LibusbStackListsInReverseWithoutStringsWhereDeniedAndHandsOutStaleReports) {
  configure("fan denied; fan stamp; stack=libusb; clock=manual");
  const auto listed = list();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].path, "1-2:1.0") << "the newest device first";
  EXPECT_EQ(listed[0].serial, L"VT2A02");
  EXPECT_EQ(listed[1].path, "1-1:1.0");
  EXPECT_TRUE(listed[1].nullSerial && listed[1].nullManufacturer && listed[1].nullProduct);

  // A successful call need not clear errno, so it is zeroed first; otherwise an older value could
  // fail the check below.
  errno = 0;
  EXPECT_EQ(sim.openPath("1-1:1.0"), nullptr);
  EXPECT_EQ(errno, 0) << "libusb leaves no errno to go by";
  EXPECT_EQ(std::wstring(sim.error(nullptr)), L"hid_error is not implemented yet");

  advanceMs(200);  // four frames made since the plug
  // The index follows the configuration, not the reversed list: 1 is the second fan, VT2A02, which
  // was listed first.
  hid_device* fan = open(1);
  const Bytes first = read(fan);
  const Bytes second = read(fan);
  // Of the frames made at 50, 100, 150 and 200 ms only the first two were held. The next one comes
  // at 250 ms, which explains the gap of 150 ms.
  EXPECT_TRUE(read(fan).empty());
  advanceMs(50);
  const Bytes current = read(fan);
  // The two held since the plug, 50 ms apart, then the one made now, 150 ms after the second.
  auto apart = [](const Bytes& a, const Bytes& b) {
    // Adding the modulus keeps the difference positive when the stamp wraps: from 999980 to 30
    // gives 50.
    return (stampOf(b) - stampOf(a) + 1000000) % 1000000;  // the stamp counts modulo 10^6 ms
  };
  EXPECT_EQ(apart(first, second), 50);
  EXPECT_EQ(apart(second, current), 150);
  ASSERT_EQ(sim.unplug("VT2A02"), 0);
  unsigned char buffer[64];
  EXPECT_EQ(sim.read(fan, buffer, sizeof buffer), -1);
  // The same text follows a failed open and a lost device, so on this stack the message cannot
  // tell the causes apart.
  EXPECT_EQ(std::wstring(sim.error(fan)), L"hid_error is not implemented yet");
  sim.close(fan);
}

// Windows' hidapi opens a device that it may not read and write with no rights at all.
TEST_F(SimFaultTest, WindowsStackOpensADeniedDeviceAndRefusesItsReadsAndWrites) {
  configure("fan denied; stack=windows; clock=manual");
  hid_device* fan = open(0);
  ASSERT_NE(fan, nullptr);
  unsigned char buffer[64];
  // No frame has been made yet, and an empty queue would give 0 here, so the -1 is the refusal
  // itself.
  EXPECT_EQ(sim.read(fan, buffer, sizeof buffer), -1);
  EXPECT_EQ(std::wstring(sim.error(fan)), L"ReadFile: (0x00000005) Access is denied.");
  EXPECT_EQ(writeText(fan, "GEAR=1,"), -1);
  EXPECT_EQ(std::wstring(sim.error(fan)), L"WriteFile: (0x00000005) Access is denied.");
  sim.close(fan);
}

// The reports held since the plug fill the queue like any others: never past its bound.
TEST_F(SimFaultTest, ReportsHeldSinceThePlugKeepTheQueueBound) {
  configure("fan; stack=libusb; queue=1; clock=manual");
  // Four frames are made before the open. This stack would hold two of them, but the bound of one
  // wins.
  advanceMs(200);
  hid_device* fan = open(0);
  EXPECT_EQ(readAll(fan).size(), 1u);
  sim.close(fan);
}

// A handle that can never read is not fed: its queue would only overflow.
TEST_F(SimFaultTest, AHandleWithoutRightsIsNotFed) {
  configure("fan denied; stack=windows; clock=manual");
  hid_device* fan = open(0);
  advanceMs(10000);  // 200 frames, far more than a queue holds
  // The injection itself succeeds because the device is there; the report is just not queued for
  // this handle, and so not counted as dropped either.
  ASSERT_EQ(sim.inject("VT2A01", "short"), 0);
  EXPECT_EQ(sim.droppedReports(), 0);
  EXPECT_TRUE(sim.logLines("overflow").empty()) << sim.logText();
  sim.close(fan);
}

TEST_F(SimFaultTest, ReadCopiesAtMostTheGivenLength) {
  configure("fan; clock=manual");
  hid_device* fan = open(0);
  // Two frames are queued: the short read uses up the first one whole, and the second is left for
  // the next read.
  advanceMs(100);
  unsigned char small[10] = {};
  EXPECT_EQ(sim.read(fan, small, sizeof small), 10);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(small), 10), "SN=VT2A01,");
  EXPECT_EQ(read(fan).size(), 64u) << "the rest of the cut report is gone, the next is whole";
  EXPECT_TRUE(read(fan).empty());
  sim.close(fan);
}

TEST_F(SimFaultTest, BlockingReadWaitsForTheNextFrame) {
  // Runs on the real clock, because a blocked read can only end when time passes by itself. At
  // rate=100 a frame comes every 10 ms, well inside the 1000 ms timeout.
  configure("fan rate=100; meter");
  hid_device* fan = sim.openPath(pathOf(0).c_str());
  ASSERT_NE(fan, nullptr);
  unsigned char buffer[64];
  EXPECT_EQ(sim.read(fan, buffer, sizeof buffer), 64) << "blocking by default, as hidapi";
  EXPECT_EQ(sim.readTimeout(fan, buffer, sizeof buffer, 1000), 64);
  hid_device* meter = sim.openPath(pathOf(1).c_str());
  EXPECT_EQ(sim.readTimeout(meter, buffer, sizeof buffer, 30), 0) << "a quiet meter times out";
  EXPECT_EQ(sim.readTimeout(meter, buffer, sizeof buffer, 0), 0);
  sim.close(fan);
  sim.close(meter);
}

// Tools may read on one thread and steer on another: a blocked read notices the unplug.
TEST_F(SimFaultTest, BlockedReadEndsWhenAnotherThreadUnplugs) {
  configure("meter");
  hid_device* meter = sim.openPath(pathOf(0).c_str());
  ASSERT_NE(meter, nullptr);
  // Starts at 1, which neither a whole report (64) nor a failure (-1) gives, so a 1 later means
  // that the read has not returned. It is atomic because both threads use it.
  std::atomic<int> result{1};
  std::thread reader([&] {
    unsigned char buffer[64];
    result = sim.read(meter, buffer, sizeof buffer);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(result.load(), 1) << "a quiet meter keeps a blocking read waiting";
  ASSERT_EQ(sim.unplug("250101"), 0);
  // The join comes before the last check and the close: the reader has then stored its result and
  // no longer uses the handle.
  reader.join();
  EXPECT_EQ(result.load(), -1);
  sim.close(meter);
}

}  // namespace
}  // namespace aerolux::test
