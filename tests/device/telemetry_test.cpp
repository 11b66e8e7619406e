#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <cmath>
#include <span>

#include "device_test_fixture.h"
#include "telemetry_feed.h"
#include "telemetry_history.h"

namespace aerolux::test {
namespace {

using namespace std::chrono_literals;

// A fan that sends exactly one frame per pause must not get ahead of the console: however late the
// console comes round to a waiting report, the next pause ends one pause after the previous one.
TEST(FramePacerTest, WaitingReportsKeepAnExactCadenceAndLateOnesRestartIt) {
  using Clock = FramePacer::Clock;
  // The pacer takes the time as an argument, so the test can state exact moments.
  const Clock::time_point t0{};
  FramePacer pacer;
  EXPECT_EQ(pacer.frameStarted(t0), t0 + 50ms);
  // Read during the pause (waiting): counts from the end of the pause, not from the read.
  EXPECT_EQ(pacer.frameStarted(t0 + 3ms), t0 + 100ms);
  // This is past the first pause's end at 50 ms but before the current end at 100 ms, so the
  // report counts as waiting: the result is 100 + 50, not 51 + 50.
  EXPECT_EQ(pacer.frameStarted(t0 + 51ms), t0 + 150ms);
  EXPECT_EQ(pacer.frameStarted(t0 + 149ms), t0 + 200ms);
  // Read after the pause had ended: the fan was slower; the cadence restarts from the read.
  EXPECT_EQ(pacer.frameStarted(t0 + 230ms), t0 + 280ms);
  // The cadence now runs from the restart: 240 ms is before the end at 280 ms, so the next pause
  // ends at 330 ms.
  EXPECT_EQ(pacer.frameStarted(t0 + 240ms), t0 + 330ms);
}

// A new pace counts from the start of the latest frame: a pause running when the window is shown
// again ends at once, and a slower one keeps the cadence of waiting reports.
TEST(FramePacerTest, ANewPauseCountsFromTheLatestFrame) {
  using Clock = FramePacer::Clock;
  const Clock::time_point t0{};
  FramePacer pacer;
  EXPECT_FALSE(pacer.resumeAt().has_value());
  pacer.setPause(1000ms);
  EXPECT_EQ(pacer.frameStarted(t0), t0 + 1000ms);
  EXPECT_EQ(pacer.frameStarted(t0 + 20ms), t0 + 2000ms);  // waiting: one a second exactly
  pacer.setPause(50ms);
  EXPECT_EQ(pacer.resumeAt(), t0 + 1050ms);  // already past when shown at t0 + 1.5 s: at once
  EXPECT_EQ(pacer.frameStarted(t0 + 1500ms), t0 + 1550ms);
  pacer.setPause(1000ms);
  EXPECT_EQ(pacer.resumeAt(), t0 + 2500ms);
}

class TelemetryFeedTest : public DeviceTest {};

// The report that waits through a long pause comes as soon as the pause is made short.
TEST_F(TelemetryFeedTest, ShorteningTheRunningPauseResumesAtOnce) {
  auto device = listOne();
  runTask(device.open());
  QStringList gears;
  auto feed = TelemetryFeed::start(device, [&](const TelemetryFrame& frame) {
    if (frame.sample) gears << frame.sample->gear;
  });
  feed->setFramePause(60s);
  spinFor(5ms);
  fake.queueReport("/dev/hidraw0", frame64("a=123456,b=1,c=40,d=5.0,e=3.9,f=0.4,"));
  ASSERT_TRUE(spinUntil([&] { return gears.size() == 1; }));
  fake.queueReport("/dev/hidraw0", frame64("a=123456,b=2,c=45,d=5.1,e=3.8,f=0.5,"));
  spinFor(100ms);
  EXPECT_EQ(gears.size(), 1) << "the long pause holds the next report";
  EXPECT_TRUE(feed->isPausing());
  feed->setFramePause(50ms);
  ASSERT_TRUE(spinUntil([&] { return gears.size() == 2; }, 5s));
  EXPECT_EQ(gears[1], "2");
  feed->cancel();
  runTask(device.close());
}

TEST_F(TelemetryFeedTest, TwoWaitingReportsGiveTwoSamplesAtLeastAPauseApart) {
  auto device = listOne();
  runTask(device.open());
  QList<TelemetrySample> samples;
  QList<qint64> at;
  QElapsedTimer clock;
  clock.start();
  auto feed = TelemetryFeed::start(device, [&](const TelemetryFrame& frame) {
    if (!frame.sample) return;
    TelemetrySample s = *frame.sample;
    samples << s;
    at << clock.elapsed();
  });
  spinFor(5ms);  // the feed starts with reports sent after it started
  fake.queueReport("/dev/hidraw0", frame64("a=123456,b=1,c=40,d=5.0,e=3.9,f=0.4,"));
  fake.queueReport("/dev/hidraw0", frame64("a=123456,b=2,c=45,d=5.1,e=3.8,f=0.5,"));
  ASSERT_TRUE(spinUntil([&] { return samples.size() == 2; }));
  EXPECT_EQ(samples[0].gear, "1");
  EXPECT_EQ(samples[1].gear, "2");
  EXPECT_GE(at[1] - at[0], 40);  // the 50 ms pause, with room for a coarse clock
  feed->cancel();
  runTask(device.close());
}

TEST_F(TelemetryFeedTest, MalformedFrameGivesNoSampleButKeepsAlignment) {
  auto device = listOne();
  runTask(device.open());
  QList<TelemetrySample> samples;
  auto feed = TelemetryFeed::start(device, [&](const TelemetryFrame& frame) {
    if (!frame.sample) return;
    TelemetrySample s = *frame.sample;
    samples << s;
  });
  spinFor(5ms);
  fake.queueReport("/dev/hidraw0", frame64("garbage without fields"));
  spinFor(60ms);
  fake.queueReport("/dev/hidraw0", frame64("more garbage"));
  spinFor(60ms);
  fake.queueReport("/dev/hidraw0", frame64("a=123456,b=3,c=45,d=5.0,e=3.9,f=0.4,"));
  ASSERT_TRUE(spinUntil([&] { return samples.size() == 1; }));
  EXPECT_EQ(samples[0].gear, "3");
  EXPECT_EQ(unhandled.size(), 1);  // reported once, not once per frame
  feed->cancel();
  runTask(device.close());
}

// A consumer may end the feed from its sink (the page leaves the device): the malformed frame
// that did it is still reported, and nothing of the feed is touched afterwards.
TEST_F(TelemetryFeedTest, ASinkThatEndsTheFeedOnAMalformedFrame) {
  auto device = listOne();
  runTask(device.open());
  std::shared_ptr<TelemetryFeed> feed;
  int frames = 0;
  feed = TelemetryFeed::start(device, [&](const TelemetryFrame&) {
    ++frames;
    feed.reset();
  });
  spinFor(5ms);
  fake.queueReport("/dev/hidraw0", frame64("garbage without fields"));
  ASSERT_TRUE(spinUntil([&] { return !feed; }));
  spinFor(60ms);
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(unhandled, QStringList{"Telemetry frame with fewer than six fields ignored (further "
                                   "ones are ignored silently)."});
  runTask(device.close());
}

TEST_F(TelemetryFeedTest, CancelledFeedAddsNothingAndLeavesTheDeviceOpen) {
  auto device = listOne();
  runTask(device.open());
  int count = 0;
  auto feed = TelemetryFeed::start(
      device, [&](const TelemetryFrame& frame) { count += frame.sample ? 1 : 0; });
  spinFor(10ms);
  feed->cancel();
  fake.queueReport("/dev/hidraw0", frame64("a=123456,b=3,c=45,d=5.0,e=3.9,f=0.4,"));
  spinFor(60ms);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(device.isOpen());
  runTask(device.close());
}

TEST_F(TelemetryFeedTest, ShowsTheNewestFrameAfterEachPauseAndWhatWaitedBeforeItStartedNever) {
  auto device = listOne();
  runTask(device.open());
  // Seconds-old reports that waited in the queue while nobody read.
  for (int i = 0; i < 64; ++i) fake.queueReport("/dev/hidraw0", frame64("a=123456,b=0,c=20,"));
  QList<TelemetrySample> samples;
  QList<QByteArray> frames;
  auto feed = TelemetryFeed::start(device, [&](const TelemetryFrame& frame) {
    frames << QByteArray(reinterpret_cast<const char*>(frame.bytes.data()),
                         qsizetype(frame.bytes.size()));
    if (frame.sample) samples << *frame.sample;
  });
  spinFor(10ms);
  EXPECT_TRUE(samples.isEmpty());
  // Five frames arrive within a pause: the next sample is the last of them. A machine that
  // stalls past the pause before the five are queued has them read one by one; that round proves
  // nothing and the next frame's pause is tried instead.
  int pwm = 40;
  long long skippedBefore = 0;
  bool batched = false;
  for (int round = 0; round < 20 && !batched; ++round) {
    const auto seen = samples.size();
    fake.queueReport("/dev/hidraw0", frame64("a=123456,b=1,c=" + QByteArray::number(++pwm) +
                                             ",d=5.0,e=3.9,f=0.4,"));
    ASSERT_TRUE(spinUntil([&] { return samples.size() == seen + 1; }));
    if (round == 0) {
      EXPECT_EQ(samples[0].pwm, "41");
      EXPECT_EQ(feed->skippedReports(), 64);
    }
    if (!feed->isPausing()) continue;
    skippedBefore = feed->skippedReports();
    for (int i = 0; i < 5; ++i) {
      fake.queueReport("/dev/hidraw0", frame64("a=123456,b=1,c=" + QByteArray::number(++pwm) +
                                               ",d=5.0,e=3.9,f=0.4,"));
    }
    batched = true;
  }
  ASSERT_TRUE(batched) << "every pause ended before five reports could be queued";
  const auto before = samples.size();
  ASSERT_TRUE(spinUntil([&] { return samples.size() == before + 1; }));
  spinFor(60ms);
  ASSERT_EQ(samples.size(), before + 1);
  EXPECT_EQ(samples.last().pwm, QString::number(pwm));
  EXPECT_EQ(feed->skippedReports(), skippedBefore + 4);
  ASSERT_EQ(frames.size(), samples.size());
  EXPECT_TRUE(frames.last().startsWith("a=123456,b=1,c=" + QByteArray::number(pwm) + ","));
  feed->cancel();
  runTask(device.close());
}

}  // namespace
}  // namespace aerolux::test
