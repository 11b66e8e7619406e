// When the low-battery notice is told, as readings over time.
#include "low_battery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace aerolux {
namespace {

// The readings below are set around this value: 3.41 is just above it, 3.49 still within the
// hysteresis and 3.51 beyond it.
constexpr double kThreshold = 3.4;

// One reading and whether the notice is due at exactly that moment. Members left out of a list
// keep their defaults, so {3.35, false, 0} expects no notice; volts is nullopt for a reading
// without numbers.
struct Step {
  std::optional<double> volts;
  bool onUsb = false;
  qint64 atMs = 0;
  bool told = false;
};

struct Case {
  std::string name;
  std::vector<Step> steps;
};

class LowBatteryTest : public ::testing::TestWithParam<Case> {};

// One watch goes through all steps of a case, so their order and times matter: each call may
// change the state by which the next is judged.
TEST_P(LowBatteryTest, TellsOncePerDischarge) {
  LowBatteryWatch watch;
  for (size_t i = 0; i < GetParam().steps.size(); ++i) {
    const Step& step = GetParam().steps[i];
    EXPECT_EQ(lowBatteryDue(watch, kThreshold, {step.volts, step.onUsb, step.atMs}), step.told)
        << "step " << i;
  }
}

// In the short dip, 3.41 at 3000 ends the first settling and 3.35 at 4000 starts another: 8999 is
// 4999 ms in and silent, 9000 is 5000 ms in and tells. A case's name becomes part of the test's
// name, so it must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Readings, LowBatteryTest,
    ::testing::Values(
        Case{
            "BelowForTheSettleTimeTellsOnce",
            {{3.35, false, 0}, {3.35, false, 4999}, {3.3, false, 5000, true}, {3.2, false, 60000}}},
        Case{"ADipShorterThanTheSettleTimeTellsNothing",
             {{3.35, false, 0},
              {3.41, false, 3000},
              {3.35, false, 4000},
              {3.35, false, 8999},
              {3.35, false, 9000, true}}},
        Case{"WaveringWithinTheHysteresisDoesNotArmAgain",
             {{3.3, false, 0},
              {3.3, false, 5000, true},
              {3.49, false, 6000},
              {3.3, false, 7000},
              {3.3, false, 20000}}},
        Case{"RisingAboveThresholdPlusHysteresisArmsAgain",
             {{3.3, false, 0},
              {3.3, false, 5000, true},
              {3.51, false, 6000},
              {3.3, false, 7000},
              {3.3, false, 12000, true}}},
        Case{"UsbPowerArmsAgainWhateverTheBatterySays",
             {{3.3, false, 0},
              {3.3, false, 5000, true},
              {3.3, true, 6000},
              {3.3, false, 7000},
              {3.3, false, 12000, true}}},
        Case{"OnUsbNeverTells", {{3.0, true, 0}, {3.0, true, 10000}}},
        Case{"NoNumbersRestartTheSettleButKeepTheNoticeTold",
             {{3.3, false, 0},
              {std::nullopt, false, 3000},
              {3.3, false, 4000},
              {3.3, false, 8999},
              {3.3, false, 9000, true},
              {std::nullopt, false, 10000},
              {3.3, false, 20000}}},
        Case{"TheThresholdItselfIsNotBelow", {{3.4, false, 0}, {3.4, false, 10000}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(LowBatteryRecheck, IsDueWhenTheSettlingReadingWillHaveHeld) {
  LowBatteryWatch watch;
  EXPECT_EQ(lowBatteryRecheckAt(watch), std::nullopt);
  // Called for what it does to the watch: settling starts at 1000, which sets the recheck time.
  lowBatteryDue(watch, kThreshold, {3.3, false, 1000});
  EXPECT_EQ(lowBatteryRecheckAt(watch), 1000 + kLowBatterySettleMs);
  lowBatteryDue(watch, kThreshold, {3.3, false, 1000 + kLowBatterySettleMs});
  EXPECT_EQ(lowBatteryRecheckAt(watch), std::nullopt) << "told: nothing more to wait for";
}

}  // namespace
}  // namespace aerolux
