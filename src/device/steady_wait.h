#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace aerolux {

// The waits that the fan, the meters and the screens name (the 100 ms pacing of every command, the
// 50 ms telemetry pause, the meters' 1 s, the 2 s scan) are minimums, and a timer alone does not
// keep them: Qt's coarse timers may fire up to 5 % early, and even a precise timer on Windows was
// seen to end 0.2 ms early. So every such wait keeps a steady-clock deadline and, woken before it,
// waits again for the rest. Nothing here orders two waits of equal length: Windows' window timers
// do not keep the order in which they were started, so sends that must reach the fan in order
// share one wait (see sendBatch).
using WaitClock = std::chrono::steady_clock;

// A single-shot timer whose timeout() never comes before the deadline its start() set.
class SteadyTimer : public QObject {
  Q_OBJECT

 public:
  explicit SteadyTimer(QObject* parent = nullptr);

  // (Re)starts the wait: timeout() follows no earlier than `duration` from now.
  void start(std::chrono::milliseconds duration);
  // (Re)starts the wait: timeout() follows no earlier than `deadline`.
  void startUntil(WaitClock::time_point deadline);
  void stop();
  bool isActive() const { return timer_.isActive(); }

 signals:
  void timeout();

 private:
  void arm();
  void woken();

  QTimer timer_;
  WaitClock::time_point deadline_;
};

// Completes no earlier than `duration` from now.
QCoro::Task<> waitAtLeast(std::chrono::milliseconds duration);

// For tests: each underlying timer is armed for `arm(wanted)` instead of `wanted`, so that a test
// can play timers that fire early, late or out of the order they were started in. An empty function
// restores the plain timers.
using TimerArming = std::function<std::chrono::milliseconds(std::chrono::milliseconds wanted)>;
void setTimerArmingForTesting(TimerArming arm);

}  // namespace aerolux
