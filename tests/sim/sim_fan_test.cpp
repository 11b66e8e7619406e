// The simulated fan: its telemetry frames and what its commands do.

#include <QString>
#include <algorithm>
#include <numeric>

#include "sim_fixture.h"
#include "telemetry_frame.h"

namespace aerolux::test {
namespace {

// Drives the simulated fan through hidapi-style handles: a test configures a bus, opens the fan,
// writes command texts and reads frames back. With clock=manual simulated time moves only when a
// test advances it, so the number and content of frames are exact. Results are checked in two
// places, in the frames, which the console's own parser decodes, and in the fan's internal state,
// which shows a command at once. Refused commands are counted in that state and leave a line in
// the log.
std::optional<TelemetrySample> parse(const Bytes& report) { return parseTelemetryFrame(report); }

class SimFanTest : public SimTest {};

TEST_F(SimFanTest, FrameCarriesSixFieldsThenZeroFiller) {
  configure("fan sn=VT2A01 gear=2; clock=manual");
  hid_device* fan = open(0);
  EXPECT_TRUE(read(fan).empty()) << "no frame before its period has passed";
  // One period at the default rate of 20 frames a second.
  advanceMs(50);
  const Bytes frame = read(fan);
  ASSERT_EQ(frame.size(), 64u);
  const std::string text = textOf(frame);
  EXPECT_TRUE(text.starts_with("SN=VT2A01,GEAR=2,PWM=50,VBUS=")) << text;
  // A comma ends each field, the last one included, so six fields give six commas.
  EXPECT_EQ(std::count(text.begin(), text.end(), ','), 6) << text;
  EXPECT_EQ(text.back(), ',');
  EXPECT_TRUE(std::all_of(frame.begin() + ptrdiff_t(text.size()), frame.end(),
                          [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(telemetrySerial(frame), QStringLiteral("VT2A01"));
  const auto sample = parse(frame);
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->gear, QStringLiteral("2"));
  EXPECT_EQ(sample->pwm, QStringLiteral("50"));
  sim.close(fan);
}

TEST_F(SimFanTest, FramesFollowTheConfiguredRate) {
  struct Case {
    const char* config;
    int64_t ms;
    size_t frames;
  };
  // The expected count is the number of whole periods that fit in the time: 200 frames a second
  // over 100 ms give 20, one a second over 2500 ms gives 2, and a rate of 0 sends nothing.
  for (const Case& c :
       {Case{"fan; clock=manual", 1000, 20}, Case{"fan rate=200; clock=manual", 100, 20},
        Case{"fan rate=1; clock=manual", 2500, 2}, Case{"fan rate=0; clock=manual", 5000, 0}}) {
    SCOPED_TRACE(c.config);
    configure(c.config);
    hid_device* fan = open(0);
    advanceMs(c.ms);
    EXPECT_EQ(readAll(fan).size(), c.frames);
    sim.close(fan);
  }
}

// Over a long run with every gear, the readings stay in their plausible ranges and the battery
// current rises with the PWM.
TEST_F(SimFanTest, ReadingsStayPlausibleAndCurrentFollowsPwm) {
  configure("fan; clock=manual");
  hid_device* fan = open(0);
  std::vector<double> meanCurrent;
  for (int gear = 1; gear <= 4; ++gear) {
    // The text has 7 characters, and the count that comes back includes the report id byte in
    // front of them.
    ASSERT_EQ(writeText(fan, "GEAR=" + std::to_string(gear) + ","), 8);
    std::vector<double> currents;
    // 600 steps of 250 ms are 150 simulated seconds per gear. Emptying the queue at every step
    // keeps it at about five frames, so none is lost to a full queue.
    for (int i = 0; i < 600; ++i) {
      advanceMs(250);
      for (const Bytes& frame : readAll(fan)) {
        const auto s = parse(frame);
        ASSERT_TRUE(s) << textOf(frame);
        // Holds from the first frame on, because the queue was drained before the gear changed.
        ASSERT_EQ(s->gear.toInt(), gear);
        bool ok = false;
        const double vbus = s->vbus.toDouble(&ok);
        // The conversion returns 0 for text that is no number, so the flag is needed to tell that
        // from a real zero.
        ASSERT_TRUE(ok) << textOf(frame);
        const double vbat = s->vbat.toDouble(&ok);
        ASSERT_TRUE(ok);
        const double ibat = s->ibat.toDouble(&ok);
        ASSERT_TRUE(ok);
        EXPECT_NEAR(vbus, 5.0, 0.1);
        EXPECT_GE(vbat, 3.3);
        EXPECT_LE(vbat, 4.2);
        EXPECT_GE(ibat, 0.0);
        currents.push_back(ibat);
      }
    }
    ASSERT_FALSE(currents.empty());
    meanCurrent.push_back(std::accumulate(currents.begin(), currents.end(), 0.0) /
                          double(currents.size()));
  }
  EXPECT_TRUE(std::is_sorted(meanCurrent.begin(), meanCurrent.end()));
  // Sorted order alone would accept four equal means; this asks for a real rise from the lowest
  // gear to the highest.
  EXPECT_GT(meanCurrent.back(), meanCurrent.front() + 0.5);
  sim.close(fan);
}

// A frame that fell due before a command shows the state before it, even when read later.
TEST_F(SimFanTest, GearCommandShowsFromTheNextFrame) {
  configure("fan; clock=manual");
  hid_device* fan = open(0);
  // Frames fall due at 50 and 100 ms with gear 0. The command comes at 100 ms, so the frame due at
  // 150 ms is the first to show gear 2, though all three are read together.
  advanceMs(100);
  ASSERT_EQ(writeText(fan, "GEAR=2,"), 8);
  advanceMs(50);
  const auto frames = readAll(fan);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(parse(frames[0])->gear, QStringLiteral("0"));
  EXPECT_EQ(parse(frames[1])->gear, QStringLiteral("0"));
  EXPECT_EQ(parse(frames[2])->gear, QStringLiteral("2"));
  EXPECT_EQ(parse(frames[2])->pwm, QStringLiteral("50"));
  EXPECT_EQ(fanState().gear, 2);
  sim.close(fan);
}

TEST_F(SimFanTest, CommandsChangeGearsAndSettings) {
  struct Case {
    std::vector<const char*> writes;
    int gear;
    std::array<int, 4> gearPwm;
    int rejected;
  };
  // A report is cut at its commas and the pieces are applied in order; a bad piece is counted and
  // the rest goes on, so "GEAR=9,GEAR=4," ends in gear 4 with one rejection. GSET changes the PWM
  // of the gear in its name and takes 20 but not 19 or 101. GCLR brings all four values back to
  // 30, 50, 70 and 100.
  const Case cases[] = {
      {{"GEAR=3,"}, 3, {30, 50, 70, 100}, 0},
      {{"GSET2=60,"}, 0, {30, 60, 70, 100}, 0},
      {{"GEAR=1,", "GSET1=60,GEAR=0,"}, 0, {60, 50, 70, 100}, 0},  // with safe control
      {{"GSET4=20,", "GSET3=95,", "GCLR=0,"}, 0, {30, 50, 70, 100}, 0},
      {{"GEAR=2,GSET2=80,"}, 2, {30, 80, 70, 100}, 0},  // two pairs in one report
      {{"GEAR=5,"}, 0, {30, 50, 70, 100}, 1},
      {{"GSET1=19,", "GSET5=50,", "GSET1=101,"}, 0, {30, 50, 70, 100}, 3},
      {{"GEAR=x,", "HELLO=1,", "GEAR2,"}, 0, {30, 50, 70, 100}, 3},
      {{"GEAR=9,GEAR=4,"}, 4, {30, 50, 70, 100}, 1},  // the valid piece still applies
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writes.front());
    // Sets up a new fan for each case, so gears and counters from the case before do not carry
    // over.
    configure("fan; clock=manual");
    hid_device* fan = open(0);
    for (const char* text : c.writes) ASSERT_GT(writeText(fan, text), 0);
    const auto state = fanState();
    EXPECT_EQ(state.gear, c.gear);
    // The state holds a plain C array, which has to be copied into a std::array to be compared by
    // value.
    EXPECT_EQ(std::to_array(state.gear_pwm), c.gearPwm);
    EXPECT_EQ(state.rejected_commands, c.rejected);
    EXPECT_EQ(sim.logLines("reject").size(), size_t(c.rejected));
    advanceMs(50);
    const auto frames = readAll(fan);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(parse(frames[0])->gear.toInt(), c.gear);
    // In gear 0 the PWM comes from the stored curve and not from this table. Gear n uses entry n -
    // 1.
    if (c.gear > 0) {
      EXPECT_EQ(parse(frames[0])->pwm.toInt(), c.gearPwm[size_t(c.gear - 1)]);
    }
    sim.close(fan);
  }
}

// Lists the reports of one upload in the order the fan expects: the sample count, the duration,
// the samples from index 0 up, then the save. A sample packs its index above its value, so value
// 50 at index 1 is sent as 1 * 256 + 50 = 306. The suffix is added to every report, to mix another
// command into the upload.
std::vector<std::string> windUpload(const std::vector<int>& values, int seconds,
                                    const char* suffix = "") {
  std::vector<std::string> texts;
  texts.push_back("WIND_SUM=" + std::to_string(values.size()) + "," + suffix);
  texts.push_back("WIND_TIM=" + std::to_string(seconds) + "," + suffix);
  for (size_t j = 0; j < values.size(); ++j) {
    texts.push_back("WIND_IDX=" + std::to_string(int(j) * 256 + values[j]) + "," + suffix);
  }
  texts.push_back(std::string("WIND_SAVE=0,") + suffix);
  return texts;
}

TEST_F(SimFanTest, FullWindUploadStoresTheCurve) {
  for (const char* suffix : {"", "GEAR=0,"}) {
    SCOPED_TRACE(suffix);
    configure("fan; clock=manual");
    hid_device* fan = open(0);
    std::vector<int> values;
    // Gives 30 different values between 20 and 100, so a sample stored in the wrong place shows.
    for (int j = 0; j < 30; ++j) values.push_back(20 + (j * 7) % 81);
    for (const auto& text : windUpload(values, 120, suffix)) {
      ASSERT_GT(writeText(fan, text), 0) << text;
    }
    const auto state = fanState();
    EXPECT_EQ(state.saved_curves, 1);
    EXPECT_EQ(state.rejected_commands, 0);
    EXPECT_EQ(state.curve_seconds, 120);
    // No upload is in progress any more after the save.
    EXPECT_EQ(state.upload_samples, -1);
    // Fatal, because the next check reads 30 entries of the curve.
    ASSERT_EQ(state.curve_count, 30);
    EXPECT_EQ(std::vector<int>(state.curve, state.curve + 30), values);
    EXPECT_EQ(sim.logLines("state", "curve stored: 30 samples over 120 s").size(), 1u);
    sim.close(fan);
  }
}

TEST_F(SimFanTest, FaultyWindUploadsAreRejectedAndLogged) {
  // Seven reports: the count at 0, the duration at 1, the samples at 2 to 5 and the save at 6. The
  // positions used below refer to this order.
  const auto good = windUpload({40, 50, 60, 70}, 10);
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    const char* reason;
  };
  auto without = [&](size_t at) {
    auto texts = good;
    texts.erase(texts.begin() + ptrdiff_t(at));
    return texts;
  };
  auto swapped = [&](size_t a, size_t b) {
    auto texts = good;
    std::swap(texts[a], texts[b]);
    return texts;
  };
  auto extra = good;
  // Goes in just before the save. 1104 is 4 * 256 + 80, one index past the last of four samples.
  extra.insert(extra.end() - 1, "WIND_IDX=1104,");  // index 4 of 4
  // Without report 4 the sample with index 2 is missing; index 3 then arrives out of order and is
  // refused, so the save finds 2 samples and not 3. The same oversized upload appears twice
  // because it is refused twice, once at the extra sample and again at the save.
  const Case cases[] = {
      {"one sample missing", without(4), "received 2 samples, WIND_SUM=4"},
      {"indices out of order", swapped(3, 4), "out of order, expected 1"},
      {"a sample too many", extra, "more samples than WIND_SUM=4"},
      {"a sample too many, then save", extra, "the upload had a refused piece"},
      {"no WIND_SUM", without(0), "no upload in progress"},
      {"sample above 100", {"WIND_SUM=1,", "WIND_IDX=101,", "WIND_SAVE=0,"}, "above 100"},
      {"WIND_SUM out of range", {"WIND_SUM=0,"}, "WIND_SUM must be 1..256"},
      {"WIND_TIM out of range", {"WIND_SUM=1,", "WIND_TIM=3601,"}, "WIND_TIM must be 1..3600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    configure("fan; clock=manual");
    hid_device* fan = open(0);
    const auto before = fanState();
    for (const auto& text : c.texts) ASSERT_GT(writeText(fan, text), 0) << text;
    const auto after = fanState();
    EXPECT_EQ(after.saved_curves, 0);
    // One fault can make later pieces fail as well, so the exact number is left open.
    EXPECT_GE(after.rejected_commands, 1);
    // A failed upload must leave the curve that was stored before it untouched, in values as well
    // as in duration.
    EXPECT_EQ(std::vector<int>(after.curve, after.curve + after.curve_count),
              std::vector<int>(before.curve, before.curve + before.curve_count));
    EXPECT_EQ(after.curve_seconds, before.curve_seconds);
    EXPECT_FALSE(sim.logLines("reject", c.reason).empty()) << sim.logText();
    sim.close(fan);
  }
}

// With no gear selected the fan plays the stored curve: sample i during the i-th N-th of every
// cycle. WIND_CLR brings the default curve back.
TEST_F(SimFanTest, GearZeroPlaysTheCurveOverItsCycle) {
  configure("fan; clock=manual");
  hid_device* fan = open(0);
  // Four samples over 4 s give each of them one second.
  for (const auto& text : windUpload({20, 40, 60, 80}, 4)) ASSERT_GT(writeText(fan, text), 0);
  std::vector<int> pwm;
  std::vector<Bytes> frames;
  for (int halfSecond = 0; halfSecond < 10; ++halfSecond) {
    advanceMs(500);
    pwm.push_back(fanState().pwm);
    for (auto& frame : readAll(fan)) frames.push_back(std::move(frame));
  }
  // Read at 0.5 s, 1.0 s and so on. A sample starts exactly on its second, so 1.0 s already gives
  // 40, and 4.0 s wraps round to 20.
  EXPECT_EQ(pwm, (std::vector<int>{20, 40, 40, 60, 60, 80, 80, 20, 20, 40}));
  ASSERT_EQ(frames.size(), 100u);  // frame k is due k * 50 ms after the curve was stored
  // The vector counts from 0, so entry 18 is the 19th frame, due at 19 * 50 = 950 ms.
  EXPECT_EQ(parse(frames[18])->pwm, QStringLiteral("20"));  // 0.95 s
  EXPECT_EQ(parse(frames[19])->pwm, QStringLiteral("40"));  // 1.0 s
  EXPECT_EQ(parse(frames[79])->pwm, QStringLiteral("20"));  // 4.0 s: the cycle starts over

  ASSERT_GT(writeText(fan, "GEAR=3,"), 0);
  // The state follows the command without any time passing; only frames have to wait for their
  // period.
  EXPECT_EQ(fanState().pwm, 70);
  ASSERT_GT(writeText(fan, "WIND_CLR=0,GEAR=0,"), 0);
  const auto state = fanState();
  EXPECT_EQ(state.curve_count, 10);
  EXPECT_EQ(state.curve_seconds, 60);
  EXPECT_EQ(state.pwm, state.curve[0]);
  sim.close(fan);
}

TEST_F(SimFanTest, TwoHandlesBothReceiveEveryFrame) {
  configure("fan; clock=manual");
  // Opened at 0 ms, this handle gets the frames of 50, 100, 150 and 200 ms. The second one, opened
  // at 100 ms, gets the last two, and they are still there after the first handle has read its own
  // copies.
  hid_device* a = open(0);
  advanceMs(100);
  hid_device* b = open(0);
  advanceMs(100);
  EXPECT_EQ(readAll(a).size(), 4u);
  const auto later = readAll(b);
  EXPECT_EQ(later.size(), 2u) << "a handle sees frames from its open on";
  sim.close(a);
  sim.close(b);
}

}  // namespace
}  // namespace aerolux::test
