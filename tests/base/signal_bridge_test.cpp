#include "signal_bridge.h"

#include <gtest/gtest.h>

#include <csignal>

#include "run_task.h"
#include "test_platform.h"

namespace aerolux::test {
namespace {

using namespace std::chrono_literals;

#if !defined(_WIN32)
// Raises `signal` with the bridge catching; whether the loop then heard of it.
bool reachesTheLoop(int signal) {
  SignalBridge& bridge = SignalBridge::instance();
  bridge.catchSignals();
  bool heard = false;
  const auto connection =
      QObject::connect(&bridge, &SignalBridge::interrupted, [&heard] { heard = true; });
  std::raise(signal);
  const bool reached = spinUntil([&] { return heard; }, 10s);
  QObject::disconnect(connection);
  return reached;
}
#endif

TEST(SignalBridge, EachStopSignalReachesTheLoopAndACallCatchesTheNext) {
#if defined(_WIN32)
  GTEST_SKIP() << kPosixOnly << ": POSIX signals";
#else
  // A run under nohup starts with SIGHUP ignored, which the bridge leaves so (the next test).
  const auto hangUp = std::signal(SIGHUP, SIG_DFL);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGTERM}) {
    SCOPED_TRACE(signal);
    EXPECT_TRUE(reachesTheLoop(signal));
    EXPECT_TRUE(SignalBridge::instance().requested());
    EXPECT_EQ(SignalBridge::instance().signalNumber(), signal) << "it knows which one";
  }
  // Catching again starts over: what was asked before is not asked again.
  SignalBridge::instance().catchSignals();
  EXPECT_FALSE(SignalBridge::instance().requested());
  EXPECT_EQ(SignalBridge::instance().signalNumber(), 0);
  std::signal(SIGHUP, hangUp);
#endif
}

TEST(SignalBridge, AHangUpThatNohupIgnoresStaysIgnored) {
#if defined(_WIN32)
  GTEST_SKIP() << kPosixOnly << ": POSIX signals";
#else
  const auto previous = std::signal(SIGHUP, SIG_IGN);
  SignalBridge::instance().catchSignals();
  struct sigaction now {};
  sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  std::signal(SIGHUP, previous);
#endif
}

}  // namespace
}  // namespace aerolux::test
