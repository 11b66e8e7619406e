/*
 * Checks how a device's byte stream turns queued input reports into one callback per byte, and how
 * pause, resume, cancel, close and read failures act on it. A test lists one fake device,
 * subscribes, queues reports under that device's path and spins until the expected bytes or errors
 * have arrived. Subscribing delivers nothing by itself, so callbacks may rely on state that is set
 * right after the subscribe call. The fixed spins after a condition is met give wrong extra
 * deliveries time to show up before the final checks.
 */
#include <gtest/gtest.h>

#include "device_errors.h"
#include "device_test_fixture.h"

namespace aerolux::test {
namespace {

using namespace std::chrono_literals;

// Values wrap at 256, so counting(192, 64) ends at 255 and counting(256, 64) gives the same bytes
// as counting(0, 64).
QByteArray counting(int from, int count) {
  QByteArray bytes;
  for (int i = 0; i < count; ++i) bytes.append(char((from + i) & 0xFF));
  return bytes;
}

// Both callbacks capture this, so a Recorder must stay where it is and outlive its subscription;
// the tests declare it before the subscription so that it is destroyed after it.
struct Recorder {
  QByteArray bytes;
  QStringList errors;
  StreamCallbacks callbacks() {
    return {[this](uint8_t b) { bytes.append(char(b)); },
            [this](std::exception_ptr e) { errors << describeError(e); }};
  }
};

class ByteStreamTest : public DeviceTest {};

TEST_F(ByteStreamTest, ReportArrivesAsOneEventPerByteInOrder) {
  auto device = listOne();
  runTask(device.open());
  const QByteArray report = counting(192, 64);  // 192..255 then nothing else
  fake.queueReport("/dev/hidraw0", report);
  Recorder rec;
  auto sub = device.byteStream().subscribe(rec.callbacks());
  EXPECT_TRUE(rec.bytes.isEmpty());  // nothing is delivered inside the subscribe call
  ASSERT_TRUE(spinUntil([&] { return rec.bytes.size() == 64; }));
  EXPECT_EQ(rec.bytes, report);
  sub->cancel();
  runTask(device.close());
}

TEST_F(ByteStreamTest, SubscribingBeforeOpeningInTheSameStepWorks) {
  auto device = listOne();
  Recorder rec;
  auto sub = device.byteStream().subscribe(rec.callbacks());
  runTask(device.open());  // the open completes inside the call, before the reader's first pass
  fake.queueReport("/dev/hidraw0", counting(0, 64));
  ASSERT_TRUE(spinUntil([&] { return rec.bytes.size() == 64; }));
  EXPECT_TRUE(rec.errors.isEmpty());
  sub->cancel();
  runTask(device.close());
}

TEST_F(ByteStreamTest, StreamOfAClosedDeviceEndsWithNotOpen) {
  auto device = listOne();
  Recorder rec;
  auto sub = device.byteStream().subscribe(rec.callbacks());
  ASSERT_TRUE(spinUntil([&] { return !rec.errors.isEmpty(); }));
  EXPECT_EQ(rec.errors, QStringList{"Device is not open."});
  EXPECT_FALSE(sub->isActive());
}

TEST_F(ByteStreamTest, StreamErrorWithoutErrorCallbackIsUnhandled) {
  auto device = listOne();
  // A bare byte callback carries no error handler, so the error goes to the handler the fixture
  // installs, which appends its text to unhandled.
  auto sub = device.byteStream().subscribe([](uint8_t) {});
  ASSERT_TRUE(spinUntil([&] { return !unhandled.isEmpty(); }));
  EXPECT_EQ(unhandled, QStringList{"Device is not open."});
}

TEST_F(ByteStreamTest, ClosingTheDeviceEndsTheStreamNormally) {
  auto device = listOne();
  runTask(device.open());
  Recorder rec;
  auto sub = device.byteStream().subscribe(rec.callbacks());
  // Lets the reader get going, so that the close meets a running stream. A first pass on a device
  // already closed would end with "Device is not open." instead.
  spinFor(20ms);
  runTask(device.close());
  ASSERT_TRUE(spinUntil([&] { return !sub->isActive(); }));
  EXPECT_TRUE(rec.errors.isEmpty());
}

TEST_F(ByteStreamTest, FailedReadEndsTheStreamAndLeavesTheDeviceOpen) {
  auto device = listOne();
  runTask(device.open());
  fake.failRead = true;
  Recorder rec;
  auto sub = device.byteStream().subscribe(rec.callbacks());
  ASSERT_TRUE(spinUntil([&] { return !rec.errors.isEmpty(); }));
  EXPECT_EQ(rec.errors, QStringList{"Failed to receive input report. Error: fake failure"});
  // The read error ends the stream alone, so the test still has to close the device itself.
  EXPECT_TRUE(device.isOpen());
  runTask(device.close());
}

TEST_F(ByteStreamTest, PauseInTheLastByteHoldsAtMostOneByteAndLosesNothing) {
  auto device = listOne();
  runTask(device.open());
  fake.queueReport("/dev/hidraw0", counting(0, 64));
  fake.queueReport("/dev/hidraw0", counting(64, 64));
  QByteArray got;
  // Declared ahead of the subscribe call because the callback uses it by reference. It is still
  // null during that call, which works because no byte is delivered before the result is assigned.
  std::shared_ptr<Subscription> sub;
  sub = device.byteStream().subscribe([&](uint8_t b) {
    got.append(char(b));
    // Equality, not >=, makes the callback pause at the 64th byte alone; bytes 65 to 128 then pass
    // without a new pause.
    if (got.size() == 64) {
      sub->pause();
      sub->pause();  // pauses nest
    }
  });
  ASSERT_TRUE(spinUntil([&] { return got.size() >= 64; }));
  spinFor(30ms);
  EXPECT_EQ(got.size(), 64);
  // The pause fell between reads: the reader stopped before reading the next report, which is
  // still queued (not read only to be held).
  EXPECT_EQ(fake.handleFor("/dev/hidraw0")->reports.size(), 1u);
  // Two pauses need two resumes: after this one a pause is still in force, so the count must stay
  // at 64 until the second.
  sub->resume();
  spinFor(20ms);
  EXPECT_EQ(got.size(), 64);
  sub->resume();
  ASSERT_TRUE(spinUntil([&] { return got.size() == 128; }));
  spinFor(10ms);
  EXPECT_EQ(got, counting(0, 128));
  sub->cancel();
  runTask(device.close());
}

TEST_F(ByteStreamTest, ResumeWithoutPauseAndPauseAfterCancelDoNothing) {
  auto device = listOne();
  runTask(device.open());
  fake.queueReport("/dev/hidraw0", counting(0, 8));
  QByteArray got;
  auto sub = device.byteStream().subscribe([&](uint8_t b) { got.append(char(b)); });
  // A resume with nothing to undo must not disturb the stream; the 8 bytes still arrive.
  sub->resume();
  ASSERT_TRUE(spinUntil([&] { return got.size() == 8; }));
  sub->cancel();
  sub->pause();
  sub->resume();
  EXPECT_FALSE(sub->isPaused());
  runTask(device.close());
}

TEST_F(ByteStreamTest, CancelDropsTheRestOfTheReadButNotTheNextReport) {
  auto device = listOne();
  runTask(device.open());
  fake.queueReport("/dev/hidraw0", counting(0, 64));
  QByteArray got;
  std::shared_ptr<Subscription> sub;
  sub = device.byteStream().subscribe([&](uint8_t b) {
    got.append(char(b));
    // Cancels from inside the callback, in the middle of a report: bytes 0 to 9 are kept and the
    // other 54 of the same read are dropped.
    if (got.size() == 10) sub->cancel();
  });
  ASSERT_TRUE(spinUntil([&] { return got.size() >= 10; }));
  spinFor(30ms);
  EXPECT_EQ(got, counting(0, 10));

  // A report that arrives after the cancel is left for the next subscriber.
  fake.queueReport("/dev/hidraw0", counting(100, 64));
  // Gives a reader that had outlived the cancel time to take this report; the second subscriber
  // would then wait in vain for its 64 bytes.
  spinFor(30ms);
  QByteArray next;
  auto sub2 = device.byteStream().subscribe([&](uint8_t b) { next.append(char(b)); });
  ASSERT_TRUE(spinUntil([&] { return next.size() == 64; }));
  EXPECT_EQ(next, counting(100, 64));
  sub2->cancel();
  runTask(device.close());
}

TEST_F(ByteStreamTest, DroppingTheSubscriptionStopsTheReader) {
  auto device = listOne();
  runTask(device.open());
  int bytes = 0;
  {
    // The test's sole handle to the subscription dies with this block, with no cancel call, after
    // the spin has let the reader start.
    auto sub = device.byteStream().subscribe([&](uint8_t) { ++bytes; });
    spinFor(10ms);
  }
  // The baseline is taken after the drop, since the reader may have read during the spin. From
  // here the count must not move, even with a report waiting.
  const int readsAfterDrop = fake.reads;
  fake.queueReport("/dev/hidraw0", counting(0, 64));
  spinFor(30ms);
  EXPECT_EQ(fake.reads, readsAfterDrop);
  EXPECT_EQ(bytes, 0);
  runTask(device.close());
}

// A subscriber that shows live values: it pauses after every report it takes, as the telemetry
// feed does, and is told at once which report it got.
struct PacedRecorder {
  QByteArray bytes;
  // Must be set before the first byte arrives, because the byte callback pauses through it; the
  // tests store the result of subscribe here.
  std::shared_ptr<Subscription> sub;
  StreamCallbacks callbacks(int reportSize) {
    StreamCallbacks c;
    c.onByte = [this, reportSize](uint8_t b) {
      bytes.append(char(b));
      // Counts bytes over the whole stream, not per report: with 48 it pauses at 48, 96, 144 and
      // 192 bytes.
      if (bytes.size() % reportSize == 0) sub->pause();
    };
    c.policy = ReportPolicy::NewestAfterPause;
    return c;
  }
};

TEST_F(ByteStreamTest, NewestPolicyStartsWithTheNextReportTheDeviceSends) {
  auto device = listOne();
  runTask(device.open());
  for (int i = 0; i < 5; ++i) fake.queueReport("/dev/hidraw0", counting(i * 64, 64));
  PacedRecorder rec;
  rec.sub = device.byteStream().subscribe(rec.callbacks(64));
  // The reader needs this time to discard the five waiting reports; a report queued earlier would
  // be skipped with them.
  spinFor(20ms);
  EXPECT_TRUE(rec.bytes.isEmpty());  // what waited before the subscription is not current
  EXPECT_EQ(rec.sub->skippedReports(), 5);
  // Starts at 7, unlike the queued reports, which start at multiples of 64, so the check below can
  // tell them apart.
  fake.queueReport("/dev/hidraw0", counting(7, 64));
  ASSERT_TRUE(spinUntil([&] { return rec.bytes.size() == 64; }));
  EXPECT_EQ(rec.bytes, counting(7, 64));
  rec.sub->cancel();
  runTask(device.close());
}

TEST_F(ByteStreamTest, ResumeBetweenReportsDeliversOnlyTheNewestWaitingReport) {
  auto device = listOne();
  runTask(device.open());
  PacedRecorder rec;
  rec.sub = device.byteStream().subscribe(rec.callbacks(64));
  // The reader must have found the queue empty before the first report is queued, or that report
  // would count as one that waited before the subscription and be skipped.
  spinFor(10ms);
  fake.queueReport("/dev/hidraw0", counting(1, 64));
  ASSERT_TRUE(spinUntil([&] { return rec.bytes.size() == 64; }));
  spinFor(10ms);
  // Four reports arrive while the subscriber is paused; the resume takes the newest only, whole.
  for (int i = 2; i <= 5; ++i) fake.queueReport("/dev/hidraw0", counting(i, 64));
  rec.sub->resume();
  ASSERT_TRUE(spinUntil([&] { return rec.bytes.size() == 128; }));
  spinFor(10ms);
  EXPECT_EQ(rec.bytes, counting(1, 64) + counting(5, 64));
  // Of the waiting reports 2 to 5, the last is delivered, leaving 2, 3 and 4 as skipped.
  EXPECT_EQ(rec.sub->skippedReports(), 3);
  EXPECT_TRUE(fake.handleFor("/dev/hidraw0")->reports.empty());
  rec.sub->cancel();
  runTask(device.close());
}

TEST_F(ByteStreamTest, EveryReportPolicyAndPausesInsideAReportSkipNothing) {
  // A subscriber whose frames no longer line up with the reports (here: 48-byte frames over 64-byte
  // reports) pauses inside a report; its resume goes on with the held byte, and every report
  // follows in order, whatever the policy.
  for (const ReportPolicy policy : {ReportPolicy::EveryReport, ReportPolicy::NewestAfterPause}) {
    auto device = listOne();
    runTask(device.open());
    PacedRecorder rec;
    StreamCallbacks callbacks = rec.callbacks(48);
    callbacks.policy = policy;
    rec.sub = device.byteStream().subscribe(callbacks);
    spinFor(10ms);
    fake.queueReport("/dev/hidraw0", counting(0, 64));
    for (int i = 1; i < 3; ++i) fake.queueReport("/dev/hidraw0", counting(i * 64, 64));
    QByteArray expected = counting(0, 192);
    // The pauses fall at byte 48 of the first report, byte 32 of the second (96 - 64) and byte 16
    // of the third (144 - 128), never on a boundary, so the newest policy has no point at which to
    // skip. The pause at 192 does meet a report's end, but it is not resumed.
    for (int taken = 48; taken < 192; taken += 48) {
      ASSERT_TRUE(spinUntil([&] { return rec.bytes.size() == taken; }));
      spinFor(5ms);
      rec.sub->resume();
    }
    ASSERT_TRUE(spinUntil([&] { return rec.bytes.size() == 192; }));
    EXPECT_EQ(rec.bytes, expected) << int(policy);
    EXPECT_EQ(rec.sub->skippedReports(), 0);
    rec.sub->cancel();
    runTask(device.close());
  }
}

}  // namespace
}  // namespace aerolux::test
