#include "steady_wait.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "device_errors.h"

namespace aerolux {
namespace {

TimerArming& arming() {
  static TimerArming arm;
  return arm;
}

std::vector<RunWait*>& suspendedWaits() {
  static std::vector<RunWait*> waits;
  return waits;
}

// While endWaits() runs.
bool& runEnding() {
  static bool ending = false;
  return ending;
}

void forget(RunWait* wait) {
  auto& waits = suspendedWaits();
  waits.erase(std::remove(waits.begin(), waits.end(), wait), waits.end());
}

}  // namespace

RunWait::~RunWait() { forget(this); }

void RunWait::wake() {
  if (woken_) return;
  woken_ = true;
  if (waiter_) {
    QMetaObject::invokeMethod(
        this, [this] { resume(false); }, Qt::QueuedConnection);
  }
}

bool RunWait::Awaiter::await_ready() noexcept {
  if (runEnding() && !wait->woken_) wait->ended_ = true;
  return wait->woken_ || wait->ended_;
}

void RunWait::Awaiter::await_suspend(std::coroutine_handle<> waiter) {
  wait->waiter_ = waiter;
  suspendedWaits().push_back(wait);
}

void RunWait::Awaiter::await_resume() {
  if (wait->ended_) throw RunEndedError();
}

void RunWait::resume(bool ended) {
  if (!waiter_) return;  // the end of the run came first
  ended_ = ended;
  forget(this);
  // The coroutine may destroy this wait before resume() returns.
  std::exchange(waiter_, {}).resume();
}

void endWaits() {
  runEnding() = true;
  while (!suspendedWaits().empty()) suspendedWaits().front()->resume(true);
  runEnding() = false;
}

int pendingWaits() { return int(suspendedWaits().size()); }

void setTimerArmingForTesting(TimerArming arm) { arming() = std::move(arm); }

SteadyTimer::SteadyTimer(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &SteadyTimer::woken);
}

void SteadyTimer::start(std::chrono::milliseconds duration) {
  startUntil(WaitClock::now() + duration);
}

void SteadyTimer::startUntil(WaitClock::time_point deadline) {
  deadline_ = deadline;
  arm();
}

void SteadyTimer::stop() { timer_.stop(); }

void SteadyTimer::arm() {
  // Whole milliseconds, rounded up, so that the rest of a wait is never armed as zero.
  const auto rest = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - WaitClock::now());
  const auto wanted = std::max(rest, std::chrono::milliseconds(0));
  const TimerArming& arm = arming();
  timer_.start(arm ? std::max(arm(wanted), std::chrono::milliseconds(0)) : wanted);
}

void SteadyTimer::woken() {
  if (WaitClock::now() < deadline_) {
    arm();
    return;
  }
  emit timeout();
}

QCoro::Task<> waitAtLeast(std::chrono::milliseconds duration) {
  SteadyTimer timer;
  RunWait wait;
  QObject::connect(&timer, &SteadyTimer::timeout, &wait, &RunWait::wake);
  timer.start(duration);
  co_await wait;
}

}  // namespace aerolux
