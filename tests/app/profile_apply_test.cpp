// Profiles applied to the simulated fan through the page's own send path, and the check that the
// fan's telemetry shows them.
#include "profile_apply.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app_fixture.h"
#include "curve_file_work.h"
#include "fan_memory.h"
#include "feed_pace.h"
#include "telemetry_feed.h"

namespace aerolux::test {
namespace {

Profile gearProfile(int gear, std::optional<int> pwm) {
  Profile profile;
  profile.name = QStringLiteral("Gear %1").arg(gear);
  profile.gear = gear;
  if (pwm) profile.gearPwm[size_t(gear - 1)] = *pwm;
  return profile;
}

Profile curveProfile() {
  Profile profile;
  profile.name = QStringLiteral("Breeze");
  profile.gear = FanLimits::kNoGear;
  profile.gearPwm[0] = 35;
  CurveFile curve;
  curve.points = {40, 55, 70, 60, 45, 35, 50, 65, 50, 40};
  curve.cycleSeconds = 60;
  curve.pointsPerGroup = 2;
  profile.curve = curve;
  return profile;
}

class ProfileApplyTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    applier = std::make_unique<ProfileApplier>(&page->store());
    // As the console wires them: a control waits for the unit in flight.
    page->setHandGate([this] { return applier->unitBoundary(); });
    QObject::connect(page, &HomePage::changedByHand, applier.get(), &ProfileApplier::stopForHand);
    ends = std::make_unique<QSignalSpy>(applier.get(), &ProfileApplier::finished);
  }
  void TearDown() override {
    page->setHandGate({});
    ends.reset();
    applier.reset();
    AppTest::TearDown();
  }
  // How the applies ended, in order, once `count` have.
  std::vector<ApplyOutcome> outcomes(int count) {
    EXPECT_TRUE(spinUntil([&] { return ends->count() >= count; }, std::chrono::seconds(20)));
    std::vector<ApplyOutcome> out;
    for (const QList<QVariant>& end : *ends) out.push_back(end.at(1).value<ApplyOutcome>());
    return out;
  }

  std::unique_ptr<ProfileApplier> applier;
  std::unique_ptr<QSignalSpy> ends;
};

TEST_F(ProfileApplyTest, SendsPwmCurveAndGearInOrderWithoutSafeControlAndChecksTelemetry) {
  chooseFan();
  page->store().setState([](HomeState& s) { s.safelyCtrl = true; });
  applier->apply(curveProfile());
  ASSERT_EQ(outcomes(1).back().end, ApplyOutcome::End::Applied)
      << outcomes(1).back().reason.toStdString();
  const QStringList sent = writes();
  ASSERT_GE(sent.size(), 4);
  EXPECT_EQ(sent.first(), "GSET1=35,");
  EXPECT_EQ(sent[1], "WIND_SUM=20,");
  EXPECT_EQ(sent.filter(QRegularExpression("^WIND_IDX=")).size(), 20);
  EXPECT_EQ(sent.last(), "GEAR=0,");
  EXPECT_TRUE(sent.filter(QStringLiteral("GEAR=0,")).size() == 1) << "no command carried GEAR=0,";
  // The Curve page shows the curve the fan now holds; the send log has every command.
  EXPECT_EQ(CurveFileWork::curveOf(page->store()).points, curveProfile().curve->points);
  EXPECT_TRUE(state().sendLog.first().startsWith(QStringLiteral("Sending GEAR=0,")) ||
              state().sendLog.first().contains(QStringLiteral("GEAR=0,")));
  EXPECT_FALSE(state().busy);
}

TEST_F(ProfileApplyTest, AppliesAreToldByHowTheyEnded) {
  chooseFan();
  // A write that fails names the command.
  sim.failWrites("VT2A01", AEROLUX_SIM_ALWAYS);
  applier->apply(gearProfile(2, 45));
  const ApplyOutcome failed = outcomes(1).back();
  EXPECT_EQ(failed.end, ApplyOutcome::End::Failed);
  EXPECT_EQ(failed.command, "GSET2=45,");
  EXPECT_FALSE(failed.reason.isEmpty());
  EXPECT_TRUE(applyOutcomeSentence("Night", failed)
                  .startsWith("Profile \"Night\" was not applied: GSET2=45, failed: "));
  sim.failWrites("VT2A01", 0);

  // A fan whose telemetry stops cannot show the profile: it does not count as applied.
  sim.setRate("VT2A01", 0);
  applier->apply(gearProfile(3, std::nullopt));
  const ApplyOutcome unseen = outcomes(2).back();
  EXPECT_EQ(unseen.end, ApplyOutcome::End::NotShown);
  EXPECT_EQ(unseen.reason, "the fan did not report gear 3 within 3 s");
  sim.setRate("VT2A01", 20);

  // With Current Data off the check reads telemetry itself, and the switch stays off.
  page->setNotifyOn(false);
  applier->apply(gearProfile(4, 70));
  EXPECT_EQ(outcomes(3).back().end, ApplyOutcome::End::Applied);
  EXPECT_FALSE(state().notifyOn);
  EXPECT_EQ(fan().gear, 4);
}

TEST_F(ProfileApplyTest, TheLatestApplyWinsAfterTheUnitInFlight) {
  chooseFan();
  applier->apply(curveProfile());
  // During the upload.
  ASSERT_TRUE(spinUntil([&] { return writes().size() >= 2; }));
  applier->apply(gearProfile(2, 50));
  const std::vector<ApplyOutcome> ends = outcomes(2);
  EXPECT_EQ(ends[0], (ApplyOutcome{ApplyOutcome::End::Superseded, {}, {}}));
  EXPECT_EQ(ends[1].end, ApplyOutcome::End::Applied) << ends[1].reason.toStdString();
  const QStringList sent = writes();
  // The upload finished whole before anything else was written; the superseded apply sent no gear
  // of its own.
  const qsizetype save = sent.indexOf("WIND_SAVE=0,");
  ASSERT_GE(save, 0);
  EXPECT_EQ(sent.filter(QRegularExpression("^WIND_IDX=")).size(), 20);
  EXPECT_EQ(sent.mid(save + 1), (QStringList{"GSET2=50,", "GEAR=2,"}));
  EXPECT_EQ(fan().gear, 2);
}

// The user's hand wins: a gear card during an apply waits for the unit in flight, is written, and
// the apply sends nothing after it, whenever the card comes.
TEST_F(ProfileApplyTest, AGearCardDuringAnApplyStopsItAndItsGearStays) {
  chooseFan();
  struct Case {
    const char* when;
    qsizetype writesBefore;  // the card once this many commands of the apply were written
  };
  for (const Case& c : {Case{"during the upload", 2}, Case{"before the upload", 0}}) {
    SCOPED_TRACE(c.when);
    ends->clear();
    page->tapGear(3);  // a known start: gear 4 chosen, then the card of gear 1 below changes it
    ASSERT_TRUE(waitIdle());
    const qsizetype from = writes().size();
    applier->apply(curveProfile());
    ASSERT_TRUE(spinUntil([&] { return writes().size() - from >= c.writesBefore; }));
    page->tapGear(0);
    const ApplyOutcome stopped = outcomes(1).back();
    EXPECT_EQ(stopped, (ApplyOutcome{ApplyOutcome::End::Superseded, {}, "a change by hand"}));
    EXPECT_EQ(applyOutcomeSentence("Breeze", stopped),
              "Profile \"Breeze\" was stopped by a change by hand.");
    ASSERT_TRUE(waitIdle());
    const QStringList sent = writes().mid(from);
    ASSERT_FALSE(sent.isEmpty());
    // Nothing of the apply after the card's gear, and never the apply's own gear.
    EXPECT_EQ(sent.last(), "GEAR=1,") << sent.join(' ').toStdString();
    EXPECT_FALSE(sent.contains("GEAR=0,"));
    const qsizetype upload = sent.filter(QRegularExpression("^WIND_")).size();
    EXPECT_TRUE(upload == 0 || sent.contains("WIND_SAVE=0,"))
        << "the upload runs whole or not at all";
    EXPECT_TRUE(spinUntil([&] { return fan().gear == 1; }));
  }
}

// What an apply writes is remembered for the fan as the page's own writes are: its PWM values, and
// the curve it uploaded, which a failed upload leaves unknown.
TEST_F(ProfileApplyTest, AnApplysWritesAreRememberedForTheFan) {
  chooseFan();
  Profile profile = curveProfile();
  profile.gearPwm[2] = 62;
  applier->apply(profile);
  ASSERT_EQ(outcomes(1).back().end, ApplyOutcome::End::Applied);
  const FanMemory::GearPwm pwm = FanMemory::gearPwm("VT2A01");
  EXPECT_EQ(pwm[0], 35);
  EXPECT_EQ(pwm[1], std::nullopt);
  EXPECT_EQ(pwm[2], 62);
  const std::optional<CurveFile> held = FanMemory::uploadedCurve("VT2A01");
  ASSERT_TRUE(held);
  EXPECT_EQ(held->points, profile.curve->points);
  EXPECT_EQ(held->cycleSeconds, 60);
  EXPECT_EQ(held->pointsPerGroup, 2);

  // An upload that fails: the fan's curve is no longer the one remembered.
  Profile other = curveProfile();
  other.gearPwm = {};
  other.curve->points[0] = 90;
  ASSERT_TRUE(waitIdle());
  sim.failWrites("VT2A01", 2);
  applier->apply(other);
  EXPECT_EQ(outcomes(2).back().end, ApplyOutcome::End::Failed);
  EXPECT_EQ(FanMemory::uploadedCurve("VT2A01"), std::nullopt);
}

// Hidden in the tray the page takes one frame a second; the check takes every frame while it
// looks, and gives the slow pace back when it ends.
TEST_F(ProfileApplyTest, TheCheckTakesEveryFrameWhileTheWindowIsHidden) {
  chooseFan();
  window->hide();
  std::optional<std::chrono::milliseconds> pauseWhenShown;
  QObject::connect(&page->store(), &HomeStore::frameArrived, [&](const TelemetryFrame& frame) {
    if (!pauseWhenShown && frame.sample && frame.sample->gear == "3" && applier->running()) {
      pauseWhenShown = state().notifySubscription->framePause();
    }
  });
  applier->apply(gearProfile(3, 60));
  ASSERT_EQ(outcomes(1).back().end, ApplyOutcome::End::Applied);
  ASSERT_TRUE(pauseWhenShown.has_value());
  EXPECT_EQ(*pauseWhenShown, FramePacer::kPause);
  EXPECT_EQ(state().notifySubscription->framePause(), kHiddenFramePause);
}


// The console ends, or the window goes, while the gear is on its way: nothing is touched after.
TEST_F(ProfileApplyTest, AnApplyWhoseOwnerOrPageIsGoneEndsWithoutTouchingThem) {
  for (const bool pageGone : {false, true}) {
    SCOPED_TRACE(pageGone ? "the page is gone" : "the applier is gone");
    chooseFan();
    const qsizetype before = writes().size();
    applier->apply(gearProfile(2, 45));
    ASSERT_TRUE(spinUntil([&] { return writes().mid(before).contains("GEAR=2,"); }));
    if (pageGone) {
      page->setHandGate({});
      window.reset();
      spinFor(std::chrono::milliseconds(500));
      ASSERT_EQ(outcomes(1).back().end, ApplyOutcome::End::Left);
      // A window for the rest of the fixture.
      window = std::make_unique<MainApp>();
      page = &window->home();
    } else {
      ends.reset();
      applier.reset();
      spinFor(std::chrono::milliseconds(500));
      applier = std::make_unique<ProfileApplier>(&page->store());
      ends = std::make_unique<QSignalSpy>(applier.get(), &ProfileApplier::finished);
    }
  }
}

}  // namespace
}  // namespace aerolux::test
