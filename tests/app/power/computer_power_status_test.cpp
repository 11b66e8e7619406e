// What the platforms' answers mean for the rules: on AC, on battery, or unknown.
#include "computer_power_status.h"

#include <gtest/gtest.h>

namespace aerolux {
namespace {

TEST(ComputerPowerStatusTest, UPowerReadings) {
  struct Case {
    UPowerReading reading;
    ComputerPower expected;
  };
  constexpr unsigned kBattery = 2, kUps = 3, kLinePower = 1, kUnknownKind = 0;
  const Case cases[] = {
      {{false, true, kBattery}, ComputerPower::Ac},
      {{true, true, kBattery}, ComputerPower::Battery},
      {{false, true, kUps}, ComputerPower::Ac},
      {{true, true, kUps}, ComputerPower::Battery},
      // No battery or UPS (a desktop), or one that is not there.
      {{false, false, kUnknownKind}, ComputerPower::Unknown},
      {{false, false, kBattery}, ComputerPower::Unknown},
      {{true, false, kBattery}, ComputerPower::Unknown},
      {{false, true, kLinePower}, ComputerPower::Unknown},
      // Not answered (yet).
      {{std::nullopt, true, kBattery}, ComputerPower::Unknown},
      {{false, std::nullopt, kBattery}, ComputerPower::Unknown},
      {{true, true, std::nullopt}, ComputerPower::Unknown},
      {{}, ComputerPower::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.reading.onBattery.value_or(-1) << ' ' << c.reading.displayPresent.value_or(-1)
                 << ' ' << c.reading.displayType.value_or(99));
    EXPECT_EQ(powerFromUPower(c.reading), c.expected);
  }
}

TEST(ComputerPowerStatusTest, SystemPowerStatus) {
  struct Case {
    int acLineStatus;
    int batteryFlag;
    ComputerPower expected;
  };
  const Case cases[] = {
      {1, 1, ComputerPower::Ac},             // high
      {1, 8, ComputerPower::Ac},             // charging
      {1, 0, ComputerPower::Ac},             // between low and high
      {0, 2, ComputerPower::Battery},        // low
      {0, 4 | 2, ComputerPower::Battery},    // critical
      {1, 128, ComputerPower::Unknown},      // no system battery
      {0, 128, ComputerPower::Unknown},      // contradictory: no battery to be on
      {1, 128 | 8, ComputerPower::Unknown},  // the no-battery bit among others
      {1, 255, ComputerPower::Unknown},      // cannot tell whether there is a battery
      {0, 255, ComputerPower::Battery},      // off line: on a battery, whatever it is
      {255, 1, ComputerPower::Unknown},      // line status unknown
      {2, 1, ComputerPower::Unknown},        // a line status Windows does not define
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.acLineStatus << ' ' << c.batteryFlag);
    EXPECT_EQ(powerFromSystemStatus({c.acLineStatus, c.batteryFlag}), c.expected);
  }
}

}  // namespace
}  // namespace aerolux
