#pragma once

// Runs the event loop until a task is done and gives its result or rethrows its failure.
// (QCoro::waitFor never returns when the awaited task throws.)

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>

namespace aerolux::test {

// Processes events until `done()` holds or the timeout passes; returns done().
template <typename Pred>
bool spinUntil(Pred done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  QDeadlineTimer deadline(timeout);
  while (!done()) {
    if (deadline.hasExpired()) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  }
  return true;
}

// Spins the loop for a while, whatever happens.
inline void spinFor(std::chrono::milliseconds duration) {
  QDeadlineTimer deadline(duration);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                    int(std::max<qint64>(1, deadline.remainingTime())));
  }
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
