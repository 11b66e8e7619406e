#pragma once

// Runs the event loop until a task is done and gives its result or rethrows its failure.
// (QCoro::waitFor never returns when the awaited task throws.)

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>

namespace aerolux::test {

// Waits for events and handles them until `done()` holds or the timeout passes; returns done().
// The loop sleeps between events (processEvents with a time limit never sleeps: it polls, and a
// few tests polling side by side starve a two-core machine, and under Wine the wineserver that
// every Windows program of the run goes through); a 5 ms tick wakes it to look at `done()` again
// when what it waits for happens on another thread.
template <typename Pred>
bool spinUntil(Pred done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  QDeadlineTimer deadline(timeout);
  QTimer tick;
  tick.start(5);
  while (!done()) {
    if (deadline.hasExpired()) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Handles events for a while, whatever happens, sleeping between them as spinUntil does.
inline void spinFor(std::chrono::milliseconds duration) {
  spinUntil([] { return false; }, duration);
}

namespace detail {
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>& value, std::exception_ptr& error,
                      bool& done) {
  try {
    value.emplace(co_await std::move(task));
  } catch (...) {
    error = std::current_exception();
  }
  done = true;
}
inline QCoro::Task<> capture(QCoro::Task<> task, std::exception_ptr& error, bool& done) {
  try {
    co_await std::move(task);
  } catch (...) {
    error = std::current_exception();
  }
  done = true;
}
}  // namespace detail

template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
  auto wrapper = detail::capture(std::move(task), value, error, done);
  if (!spinUntil([&] { return done; }, timeout)) throw std::runtime_error("task timed out");
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}

inline void runTask(QCoro::Task<> task,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  std::exception_ptr error;
  bool done = false;
  auto wrapper = detail::capture(std::move(task), error, done);
  if (!spinUntil([&] { return done; }, timeout)) throw std::runtime_error("task timed out");
  if (error) std::rethrow_exception(error);
}

}  // namespace aerolux::test
