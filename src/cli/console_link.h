#pragma once

#include <QCoro/QCoroTask>
#include <QLocalSocket>
#include <QString>
#include <chrono>
#include <deque>
#include <optional>

#include "line_buffer.h"
#include "link_message.h"
#include "steady_wait.h"
#include "wakeup.h"

namespace aerolux::cli {

// aeroluxctl's end of the console socket. Unlike the blocking client of a second start, every wait
// here runs on the event loop, so that Ctrl-C still ends a watch that streams through the console,
// and a console that goes away ends the wait at once.
class ConsoleLink {
 public:
  explicit ConsoleLink(QString name);
  ConsoleLink(const ConsoleLink&) = delete;
  ConsoleLink& operator=(const ConsoleLink&) = delete;

  const QString& name() const { return name_; }

  // Connects and checks that the console runs as this user. False when nothing listens at the
  // socket (problem() is then empty: no console runs), or when what is there cannot be used
  // (problem() says why).
  QCoro::Task<bool> connect(std::chrono::milliseconds within);
  const QString& problem() const { return problem_; }

  void send(const link::Request& request);

  // Whether a reply waits to be taken; take() hands it over. A line that is not a reply of this
  // version ends the link (failure()).
  bool hasReply();
  link::Reply take();
  // Set once the link has ended: the console closed it, or sent what is not a reply.
  const QString& failure() const { return failure_; }

  // The next reply within `within`; throws link::LinkError when the link ends first or nothing
  // comes in time.
  QCoro::Task<link::Reply> next(std::chrono::milliseconds within);

  // Woken on every line, on the link's end, and on the timer of next().
  Wakeup& wakeup() { return wakeup_; }

 private:
  void readLines();
  void end(const QString& why);

  QString name_;
  QLocalSocket socket_;
  link::LineBuffer lines_{link::kMaxLineBytes};
  std::deque<link::Reply> replies_;
  QString problem_;
  QString failure_;
  Wakeup wakeup_;
  SteadyTimer deadline_;
};

}  // namespace aerolux::cli
