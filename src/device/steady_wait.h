#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <coroutine>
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

// One wait of a coroutine on the loop that ends at its event or at the end of the run, whichever
// comes first. wake() (the event) resumes the coroutine in a later loop step, never inside the
// call: the waker may be a timer or an object that the coroutine destroys as soon as it runs on.
// endWaits() resumes it at once, with RunEndedError thrown at its co_await. Awaited once, by one
// coroutine; a wake() before the co_await lets it through without waiting.
//
// Every wait of the console's work goes through this: a coroutine left suspended on a timer when
// the loop stops would never run on, keeping its frame, the device handle it holds and whatever it
// owns until the process is gone.
class RunWait : public QObject {
 public:
  using QObject::QObject;
  ~RunWait() override;

  void wake();

  struct Awaiter {
    RunWait* wait;
    bool await_ready() noexcept;
    void await_suspend(std::coroutine_handle<> waiter);
    void await_resume();
  };
  Awaiter operator co_await() { return Awaiter{this}; }

 private:
  friend void endWaits();
  void resume(bool ended);

  std::coroutine_handle<> waiter_;
  bool woken_ = false;
  bool ended_ = false;
};

// The end of the run: every RunWait now suspended, and every one reached before this returns, fails
// with RunEndedError, so that the coroutines behind them unwind inside this call. Waits started
// afterwards wait as usual.
void endWaits();
// How many RunWaits are suspended now.
int pendingWaits();

// Completes no earlier than `duration` from now; fails with RunEndedError when the run ends first.
QCoro::Task<> waitAtLeast(std::chrono::milliseconds duration);

// For tests: each underlying timer is armed for `arm(wanted)` instead of `wanted`, so that a test
// can play timers that fire early, late or out of the order they were started in. An empty function
// restores the plain timers.
using TimerArming = std::function<std::chrono::milliseconds(std::chrono::milliseconds wanted)>;
void setTimerArmingForTesting(TimerArming arm);

}  // namespace aerolux
