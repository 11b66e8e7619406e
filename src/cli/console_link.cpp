/*
 * Carries requests and replies over a local socket without blocking the event loop. Socket
 * signals, the deadline timer and arriving lines all wake one Wakeup; connect() and next() sleep
 * on it and test their conditions again after each wake, since a wake does not say what happened.
 * Arriving bytes become parsed replies in a queue, which next() and take() empty. The first
 * failure is kept and stops further parsing.
 */
#include "console_link.h"

#include "socket_owner.h"

namespace aerolux::cli {
namespace {

QString secondsText(std::chrono::milliseconds duration) {
  // Dividing as double keeps the fraction: 1500 ms is shown as 1.5, 2000 ms as 2.
  return QString::number(double(duration.count()) / 1000.0);
}

}  // namespace

ConsoleLink::ConsoleLink(QString name) : name_(std::move(name)) {
  QObject::connect(&deadline_, &SteadyTimer::timeout, &wakeup_, &Wakeup::wake);
  QObject::connect(&socket_, &QLocalSocket::connected, &wakeup_, &Wakeup::wake);
  QObject::connect(&socket_, &QLocalSocket::errorOccurred, &wakeup_, &Wakeup::wake);
  // wakeup_ is the context of the lambdas and is declared after socket_, so it is destroyed first
  // and takes these connections with it. A socket that closes in its own destructor then cannot
  // call into members already gone.
  QObject::connect(&socket_, &QLocalSocket::readyRead, &wakeup_, [this] { readLines(); });
  QObject::connect(&socket_, &QLocalSocket::disconnected, &wakeup_, [this] {
    // Whatever came in just before the close is queued first; once end() has set failure_,
    // readLines parses nothing more.
    readLines();
    end(QStringLiteral("the console closed the connection"));
  });
}

QCoro::Task<bool> ConsoleLink::connect(std::chrono::milliseconds within) {
  const WaitClock::time_point until = WaitClock::now() + within;
  deadline_.startUntil(until);
  socket_.connectToServer(name_);
  // The state is tested before the first wait because the connection may already be made or
  // refused when connectToServer returns.
  while (socket_.state() == QLocalSocket::ConnectingState && WaitClock::now() < until) {
    co_await wakeup_.next();
  }
  deadline_.stop();
  if (socket_.state() == QLocalSocket::ConnectedState) {
    // Being connected is not enough: the owner of the other end is checked before any request is
    // written.
    problem_ = link::peerOwnerProblem(socket_);
    if (problem_.isEmpty()) co_return true;
    problem_ = QStringLiteral("%1: %2").arg(name_, problem_);
  } else if (socket_.state() == QLocalSocket::ConnectingState) {
    // A listener whose queue of connections is full: a console that has stopped taking them.
    problem_ = QStringLiteral("the console at %1 did not take the connection within %2 s")
                   .arg(name_, secondsText(within));
  }
  // Refused or missing: nothing listens there, which is a console that does not run (or one that
  // crashed and left its socket).
  socket_.abort();
  co_return false;
}

void ConsoleLink::send(const link::Request& request) {
  // After a failure the request is dropped without a word; the caller learns why from next() or
  // failure().
  if (failure_.isEmpty()) socket_.write(link::requestLine(request));
}

void ConsoleLink::readLines() {
  // One read may bring part of a line or several lines, so the loop takes whole lines until none
  // is left.
  lines_.append(socket_.readAll());
  while (failure_.isEmpty()) {
    const std::optional<QByteArray> line = lines_.takeLine();
    if (!line) {
      if (lines_.overflowed()) {
        end(QStringLiteral("the console's reply is longer than %1 bytes").arg(link::kMaxLineBytes));
      }
      break;
    }
    try {
      replies_.push_back(link::parseReply(*line));
    } catch (const link::MessageError& e) {
      end(QStringLiteral("the console's reply: %1").arg(e.message()));
    }
    wakeup_.wake();
  }
}

void ConsoleLink::end(const QString& why) {
  // The first reason stays: when a bad reply is followed by a disconnect, the bad reply is
  // reported.
  if (failure_.isEmpty()) failure_ = why;
  wakeup_.wake();
}

bool ConsoleLink::hasReply() { return !replies_.empty(); }

link::Reply ConsoleLink::take() {
  // The queue must not be empty here, so callers test hasReply() first.
  link::Reply reply = std::move(replies_.front());
  replies_.pop_front();
  return reply;
}

QCoro::Task<link::Reply> ConsoleLink::next(std::chrono::milliseconds within) {
  const WaitClock::time_point until = WaitClock::now() + within;
  deadline_.startUntil(until);
  while (!hasReply() && failure_.isEmpty() && WaitClock::now() < until) {
    co_await wakeup_.next();
  }
  deadline_.stop();
  // A queued reply goes before a failure or a passed deadline. One that came just before the
  // console closed is still returned, and the failure is thrown once the queue is empty.
  if (hasReply()) co_return take();
  if (!failure_.isEmpty()) throw link::LinkError(failure_);
  throw link::LinkError(QStringLiteral("the console at %1 did not answer within %2 s")
                            .arg(name_, secondsText(within)));
}

}  // namespace aerolux::cli
