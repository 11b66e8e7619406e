#include "steady_wait.h"

#include <gtest/gtest.h>

#include "device_errors.h"
#include "device_test_fixture.h"

namespace aerolux::test {
namespace {

using namespace std::chrono_literals;

struct Arming {
  const char* name;
  TimerArming arm;
};

void PrintTo(const Arming& arming, std::ostream* os) { *os << arming.name; }

class SteadyWaitTest : public ::testing::TestWithParam<Arming> {};

// However early the timer underneath fires, the wait lasts its full length (and still ends).
TEST_P(SteadyWaitTest, NeverEndsBeforeItsDeadline) {
  ScopedTimerArming arming(GetParam().arm);
  for (auto duration : {50ms, 100ms}) {
    const auto started = WaitClock::now();
    runTask(waitAtLeast(duration), 5s);
    EXPECT_GE(WaitClock::now() - started, duration);

    SteadyTimer timer;
    int fired = 0;
    WaitClock::time_point firedAt;
    QObject::connect(&timer, &SteadyTimer::timeout, [&] {
      ++fired;
      firedAt = WaitClock::now();
    });
    const auto timerStarted = WaitClock::now();
    timer.start(duration);
    ASSERT_TRUE(spinUntil([&] { return fired > 0; }, 5s));
    EXPECT_GE(firedAt - timerStarted, duration);
    EXPECT_FALSE(timer.isActive());
    spinFor(duration);
    EXPECT_EQ(fired, 1);  // single-shot
  }
}

INSTANTIATE_TEST_SUITE_P(
    Timers, SteadyWaitTest,
    ::testing::Values(Arming{"Plain", {}}, Arming{"Early", armEarly},
                      Arming{"Half", [](std::chrono::milliseconds wanted) { return wanted / 2; }},
                      Arming{"AtOnce", [](std::chrono::milliseconds) { return 0ms; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SteadyTimer, StopAndRestart) {
  SteadyTimer timer;
  int fired = 0;
  QObject::connect(&timer, &SteadyTimer::timeout, [&] { ++fired; });
  timer.start(20ms);
  timer.stop();
  EXPECT_FALSE(timer.isActive());
  spinFor(60ms);
  EXPECT_EQ(fired, 0);

  // A restart moves the deadline: the first start's time passes without a timeout.
  const auto started = WaitClock::now();
  timer.start(30ms);
  spinFor(10ms);
  timer.start(80ms);
  ASSERT_TRUE(spinUntil([&] { return fired > 0; }, 5s));
  EXPECT_GE(WaitClock::now() - started, 90ms);
  EXPECT_EQ(fired, 1);
}

// The end of the run: the waits in flight, and those that their unwinding reaches, fail inside the
// call, each coroutine resumed once; the waits of a later run wait again.
TEST(RunEnd, EndsTheWaitsInFlightAndTheOnesTheirUnwindingReaches) {
  QStringList seen;
  auto work = [&](QString name) -> QCoro::Task<> {
    for (const char* step : {" waited", " waited again"}) {
      try {
        co_await waitAtLeast(10s);
        seen << name + step;
      } catch (const RunEndedError&) {
        seen << name + step + " (ended)";
      }
    }
  };
  QCoro::Task<> first = work(QStringLiteral("first"));
  QCoro::Task<> second = work(QStringLiteral("second"));
  // Woken just before the end, its resumption still queued: the end resumes it, the queued
  // resumption finds nothing left to do.
  RunWait woken;
  int resumed = 0;
  auto third = [&]() -> QCoro::Task<> {
    try {
      co_await woken;
    } catch (const RunEndedError&) {
    }
    ++resumed;
  };
  QCoro::Task<> wokenTask = third();
  woken.wake();
  ASSERT_EQ(pendingWaits(), 3);

  endWaits();
  EXPECT_EQ(pendingWaits(), 0);
  EXPECT_TRUE(first.isReady() && second.isReady() && wokenTask.isReady());
  EXPECT_EQ(seen, QStringList({"first waited (ended)", "first waited again (ended)",
                               "second waited (ended)", "second waited again (ended)"}));
  spinFor(20ms);
  EXPECT_EQ(resumed, 1);

  const auto started = WaitClock::now();
  runTask(waitAtLeast(50ms), 5s);
  EXPECT_GE(WaitClock::now() - started, 50ms);
}

}  // namespace
}  // namespace aerolux::test
