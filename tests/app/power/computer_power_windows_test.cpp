// The computer's power and its wakes on Windows, under Wine: what GetSystemPowerStatus says, and
// power broadcasts posted to the watches' hidden windows as the system sends them to every
// top-level window.
#include <gtest/gtest.h>
#include <windows.h>

#include <QSignalSpy>
#include <iostream>

#include "computer_power.h"
#include "computer_power_status.h"
#include "run_task.h"

namespace aerolux {
namespace {

using namespace std::chrono_literals;
using test::spinFor;
using test::spinUntil;

// To every top-level window of this thread, as the system broadcasts it.
void broadcast(WPARAM event) {
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM event) -> BOOL {
        PostMessageW(window, WM_POWERBROADCAST, WPARAM(event), 0);
        return TRUE;
      },
      LPARAM(event));
}

class ComputerPowerWindowsTest : public ::testing::Test {
 protected:
  void TearDown() override { setSystemPowerStatusSource({}); }
};

TEST_F(ComputerPowerWindowsTest, ReadsTheSystemsPowerStatus) {
  SYSTEM_POWER_STATUS status{};
  ASSERT_TRUE(GetSystemPowerStatus(&status));
  std::cout << "GetSystemPowerStatus: ACLineStatus " << int(status.ACLineStatus) << ", BatteryFlag "
            << int(status.BatteryFlag) << ", BatteryLifePercent " << int(status.BatteryLifePercent)
            << "\n";
  ComputerPowerWatch watch;
  EXPECT_EQ(watch.power(), powerFromSystemStatus({status.ACLineStatus, status.BatteryFlag}));
}

TEST_F(ComputerPowerWindowsTest, APowerBroadcastIsReadAtOnce) {
  SystemPowerStatus now{1, 1};
  setSystemPowerStatusSource([&] { return now; });
  ComputerPowerWatch watch;
  QSignalSpy changes(&watch, &ComputerPowerWatch::changed);
  EXPECT_EQ(watch.power(), ComputerPower::Ac);

  now = {0, 2};
  broadcast(PBT_APMPOWERSTATUSCHANGE);
  ASSERT_TRUE(spinUntil([&] { return watch.power() == ComputerPower::Battery; }));
  // A status that changed while the computer slept is read on the wake.
  now = {1, 128};
  broadcast(PBT_APMRESUMEAUTOMATIC);
  ASSERT_TRUE(spinUntil([&] { return watch.power() == ComputerPower::Unknown; }));
  // Other broadcasts are not a reason to read.
  now = {1, 1};
  broadcast(PBT_APMSUSPEND);
  spinFor(200ms);
  EXPECT_EQ(watch.power(), ComputerPower::Unknown);
  broadcast(PBT_APMPOWERSTATUSCHANGE);
  ASSERT_TRUE(spinUntil([&] { return watch.power() == ComputerPower::Ac; }));
  ASSERT_EQ(changes.count(), 3);
}

TEST_F(ComputerPowerWindowsTest, EachWakeIsToldOnce) {
  SleepWatch watch;
  QSignalSpy resumed(&watch, &SleepWatch::resumed);
  struct Step {
    std::vector<WPARAM> broadcasts;
    int wakes;
  };
  const Step steps[] = {
      // A wake a user starts: the automatic resume, then the one for the user.
      {{PBT_APMSUSPEND, PBT_APMRESUMEAUTOMATIC, PBT_APMRESUMESUSPEND}, 1},
      // A wake by a timer, with nobody there: the automatic resume only.
      {{PBT_APMSUSPEND, PBT_APMRESUMEAUTOMATIC}, 1},
      // Its suspend missed, a wake still counts.
      {{PBT_APMRESUMEAUTOMATIC, PBT_APMRESUMESUSPEND}, 1},
      {{PBT_APMSUSPEND, PBT_APMRESUMESUSPEND}, 1},
      {{PBT_APMPOWERSTATUSCHANGE, PBT_APMSUSPEND}, 0},
  };
  int wakes = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "step with " << step.broadcasts.size() << " broadcasts, "
                                    << step.wakes << " wakes, after " << wakes);
    for (WPARAM event : step.broadcasts) broadcast(event);
    wakes += step.wakes;
    ASSERT_TRUE(spinUntil([&] { return resumed.count() >= wakes; }));
    spinFor(100ms);
    EXPECT_EQ(resumed.count(), wakes);
  }
}

}  // namespace
}  // namespace aerolux
