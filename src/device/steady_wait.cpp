#include "steady_wait.h"

#include <QCoroSignal>

namespace aerolux {
namespace {

TimerArming& arming() {
  static TimerArming arm;
  return arm;
}

}  // namespace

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
  // Header-only QCoro (a signal), so that the Windows build needs none of QCoro's compiled parts.
  SteadyTimer timer;
  timer.start(duration);
  co_await qCoro(&timer, &SteadyTimer::timeout);
}

}  // namespace aerolux
