// How fast telemetry runs while the window is shown, hidden in the tray, recording, or held at full
// pace by someone who needs every frame.
#include "feed_pace.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app_fixture.h"
#include "live_chart.h"
#include "live_panel.h"
#include "scripted_chooser.h"
#include "telemetry_feed.h"
#include "value_chip.h"

namespace aerolux::test {
namespace {

using namespace std::chrono_literals;

TEST(FeedPaceRule, OnlyAHiddenWindowWithNothingNeedingEveryFrameSlowsDown) {
  const struct {
    bool shown, recording, held;
    std::chrono::milliseconds pause;
  } cases[] = {
      {true, false, false, FramePacer::kPause}, {false, false, false, kHiddenFramePause},
      {false, true, false, FramePacer::kPause}, {false, false, true, FramePacer::kPause},
      {false, true, true, FramePacer::kPause},  {true, true, true, FramePacer::kPause},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(framePauseFor({c.shown, c.recording, c.held}), c.pause)
        << "shown " << c.shown << " recording " << c.recording << " held " << c.held;
  }
}

std::vector<long long> pauses(const QSignalSpy& spy) {
  std::vector<long long> out;
  for (const QList<QVariant>& change : spy) {
    out.push_back(change.at(0).value<std::chrono::milliseconds>().count());
  }
  return out;
}

TEST(FeedPaceTest, TellsEachChangeOfThePauseOnceAndHoldsUntilTheLastTokenGoes) {
  FeedPace pace;
  QSignalSpy changes(&pace, &FeedPace::changed);
  pace.setWindowShown(false);
  auto first = pace.holdFullPace();
  auto second = pace.holdFullPace();
  auto copy = first;
  first.reset();
  EXPECT_EQ(pace.framePause(), FramePacer::kPause) << "a copy of a token still holds";
  copy.reset();
  EXPECT_EQ(pace.framePause(), FramePacer::kPause);
  pace.setRecording(true);  // already at full pace: nothing to tell
  second.reset();
  pace.setRecording(false);
  pace.setWindowShown(true);
  EXPECT_EQ(pauses(changes), (std::vector<long long>{1000, 50, 1000, 50}));
}

TEST(FeedPaceTest, ATokenMayOutliveThePace) {
  std::shared_ptr<void> token;
  {
    FeedPace pace;
    token = pace.holdFullPace();
  }
  token.reset();  // must not touch the pace that is gone (AddressSanitizer tells)
}

// The whole console: the page switches the running feed's pace as its window hides and shows, a
// recording starts and ends, and tokens come and go.
class HiddenPageTest : public AppTest {
 protected:
  std::chrono::milliseconds feedPause() const {
    const auto& feed = state().notifySubscription;
    return feed ? feed->framePause() : std::chrono::milliseconds(-1);
  }
};

TEST_F(HiddenPageTest, PaceFollowsHideShowRecordingAndTokens) {
  chooseFan();
  EXPECT_EQ(feedPause(), FramePacer::kPause);
  window->hide();
  EXPECT_EQ(feedPause(), kHiddenFramePause);

  auto token = page->keepFullPace();
  EXPECT_EQ(feedPause(), FramePacer::kPause);
  token.reset();
  EXPECT_EQ(feedPause(), kHiddenFramePause);

  QTemporaryDir dir;
  ScriptedChooser::installOn(*page)->answers = {dir.filePath(QStringLiteral("rec.csv"))};
  emit page->view().recordToggled(true);
  ASSERT_TRUE(spinUntil([&] { return page->recorder().isRecording(); }, 2s));
  EXPECT_EQ(feedPause(), FramePacer::kPause) << "a recording keeps every frame";
  emit page->view().recordToggled(false);
  EXPECT_EQ(feedPause(), kHiddenFramePause);

  window->show();
  EXPECT_EQ(feedPause(), FramePacer::kPause);

  // A new subscription (Current Data off and on again) starts at the page's pace.
  window->hide();
  page->setNotifyOn(false);
  page->setNotifyOn(true);
  ASSERT_TRUE(spinUntil([&] { return state().notifySubscription != nullptr; }, 2s));
  EXPECT_EQ(feedPause(), kHiddenFramePause);
}

// Started in the tray, the window may never be shown: the page starts slow.
TEST_F(HiddenPageTest, AWindowNeverShownStartsSlow) {
  window.reset();
  window = std::make_unique<MainApp>();
  page = &window->home();
  chooseFan();
  EXPECT_EQ(feedPause(), kHiddenFramePause);
}

// Hidden, the page draws nothing and the history grows by about one sample a second; shown again,
// the chips and the chart show the newest values and the whole history in the first refresh, with
// no animation from the old picture.
TEST_F(HiddenPageTest, HiddenWindowDrawsNothingAndCatchesUpWholeWhenShown) {
  chooseFan();
  ASSERT_TRUE(spinUntil([&] { return state().samples.size() >= 12; }, 5s));
  LivePanel& live = *page->view().livePanel();
  ASSERT_TRUE(spinUntil([&] { return !live.chart()->isAnimating(); }, 2s));

  window->hide();
  EXPECT_FALSE(live.chart()->isAnimating()) << "no animation frames for a hidden chart";
  const int shownPoints = live.chart()->series().pointCount();
  const QString shownGear = live.chip(LivePanel::GearChip)->value();
  const int before = state().samples.size();
  ASSERT_EQ(sim.command("gear VT2A01 3"), 0) << sim.lastError();
  spinFor(3500ms);
  const int added = state().samples.size() - before;
  // Three and a half seconds at one sample a second, not seventy at twenty a second.
  EXPECT_GE(added, 2);
  EXPECT_LE(added, 6);
  EXPECT_EQ(live.chart()->series().pointCount(), shownPoints) << "the chart was refreshed hidden";
  EXPECT_EQ(live.chip(LivePanel::GearChip)->value(), shownGear) << "a chip was refreshed hidden";
  EXPECT_FALSE(live.chart()->isAnimating());

  window->show();
  // Shown: the catch-up is drawn in the show itself.
  EXPECT_EQ(live.chip(LivePanel::GearChip)->value(), QStringLiteral("Lv.3"));
  EXPECT_EQ(live.chart()->series().pointCount(), int(state().samples.size()) / 3);
  EXPECT_FALSE(live.chart()->isAnimating()) << "the whole history shows at once";
  EXPECT_FALSE(live.chip(LivePanel::GearChip)->isStale()) << "slow samples are not stale ones";
}

}  // namespace
}  // namespace aerolux::test
