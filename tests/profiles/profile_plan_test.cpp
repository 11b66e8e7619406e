/*
 * Checks which commands a profile turns into and how telemetry shows that a profile is running.
 * Plans are flattened to a list of texts for comparison; report frames are built from plain text
 * and parsed before profileCheck looks at them.
 */
#include "profile_plan.h"

#include <gtest/gtest.h>

namespace aerolux {
namespace {

// The three groups are put in this order here; the order within gearPwm is the plan's own.
QStringList texts(const ProfilePlan& plan) {
  QStringList out;
  for (const FanCommand& command : plan.gearPwm) out << command.text(false);
  if (plan.curve) out << QStringLiteral("(curve)");
  out << plan.gear.text(false);
  return out;
}

// The text must fit into kReportFrameSize bytes, since the copy is not bounded; the bytes after it
// stay zero.
TelemetryFrame frameOf(const QByteArray& text) {
  std::array<uint8_t, kReportFrameSize> bytes{};
  std::copy(text.begin(), text.end(), bytes.begin());
  return TelemetryFrame::parse(bytes, QDateTime::currentDateTime());
}

TEST(ProfilePlanTest, PwmFirstThenTheCurveThenTheGearNeverWithSafeControl) {
  Profile profile;
  profile.name = "Night";
  profile.gear = 2;
  // Gear 4 is set before gear 1, yet GSET1 is expected first: commands go by gear, not by the
  // order of assignment.
  profile.gearPwm[3] = 60;
  profile.gearPwm[0] = 30;
  CurveFile curve;
  curve.points = {40, 55, 70, 60, 45, 35, 50, 65, 50, 40};
  profile.curve = curve;
  EXPECT_EQ(texts(planProfile(profile)),
            (QStringList{"GSET1=30,", "GSET4=60,", "(curve)", "GEAR=2,"}));
  // A curve the fan already holds is left out only when asked.
  EXPECT_EQ(texts(planProfile(profile, true)), (QStringList{"GSET1=30,", "GSET4=60,", "GEAR=2,"}));

  // With no PWM set there is no GSET command, but GEAR=0 is still sent after the curve.
  Profile bare;
  bare.gear = 0;
  bare.curve = curve;
  EXPECT_EQ(texts(planProfile(bare)), (QStringList{"(curve)", "GEAR=0,"}));
}

TEST(ProfilePlanTest, TelemetryShowsAProfileByItsGearAndThatGearsPwm) {
  Profile gear3;
  gear3.gear = 3;
  gear3.gearPwm[2] = 45;
  // Gear and PWM both have to match. A PWM that does not parse, such as "4#", or a frame that ends
  // after the gear counts as not shown.
  const struct {
    QByteArray frame;
    bool shown;
  } cases[] = {
      {"SN=VT2A01,GEAR=3,PWM=45,VBUS=5.0,VBAT=3.9,IBAT=0.1,", true},
      {"SN=VT2A01,GEAR=3,PWM=46,VBUS=5.0,VBAT=3.9,IBAT=0.1,", false},
      {"SN=VT2A01,GEAR=2,PWM=45,VBUS=5.0,VBAT=3.9,IBAT=0.1,", false},
      {"SN=VT2A01,GEAR=3,PWM=4#,VBUS=5.0,VBAT=3.9,IBAT=0.1,", false},
      {"SN=VT2A01,GEAR=3", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(profileCheck(gear3).shownBy(frameOf(c.frame)), c.shown) << c.frame.constData();
  }
  EXPECT_EQ(profileCheck(gear3).text(), "gear 3 at 45 %");

  // Without a PWM of its own a gear is shown by the gear alone; the curve by gear 0.
  Profile gear1;
  gear1.gear = 1;
  EXPECT_TRUE(profileCheck(gear1).shownBy(frameOf("SN=A,GEAR=1,PWM=77,VBUS=5,VBAT=4,IBAT=0,")));
  Profile breeze;
  breeze.gear = 0;
  EXPECT_TRUE(profileCheck(breeze).shownBy(frameOf("SN=A,GEAR=0,PWM=63,VBUS=5,VBAT=4,IBAT=0,")));
  EXPECT_EQ(profileCheck(breeze).text(), "no gear (the curve)");
}

}  // namespace
}  // namespace aerolux
