/*
 * Decides whether a command is done by the running console or on the fan itself. throughConsoleOr
 * looks for a console, asks which fan it holds and, if that suits the command, hands the open link
 * to the console callback; otherwise it runs the fan callback. consoleAnswer carries one request
 * over that link and sorts the refusals: some send the command back to the fan, the others end it
 * with an error.
 */
#include "console_route.h"

#include <QProcessEnvironment>

#include "cli_error.h"
#include "console_socket.h"
#include "fan_choice.h"
#include "output.h"

namespace aerolux::cli {
namespace {

// link is set only after a good answer to the holding request. A null link with passedOver empty
// means that nothing listens at the socket.
struct Found {
  std::unique_ptr<ConsoleLink> link;
  std::optional<link::HeldFan> fan;
  // Why a console that is there was passed over; empty when none runs.
  QString passedOver;
};

QCoro::Task<Found> findConsole() {
  Found found;
  auto link = std::make_unique<ConsoleLink>(
      link::consoleSocket(QProcessEnvironment::systemEnvironment()).name);
  if (!co_await link->connect(kConsoleAnswerWithin)) {
    // Empty when nothing listens, so a console that does not run is not mentioned in a later
    // error.
    found.passedOver = link->problem();
    co_return found;
  }
  link->send(link::holdingRequest());
  try {
    const link::Reply reply = co_await link->next(kConsoleAnswerWithin);
    // A console older than these verbs, of another version, or still starting does not do the
    // command; it is passed over as one that does not answer is, and named if the fan fails too.
    if (!reply.ok) {
      found.passedOver = QStringLiteral("the console at %1 refused: %2")
                             .arg(link->name(), output::errorText(reply.error));
      co_return found;
    }
    found.fan = link::holdingOf(reply);
  } catch (const link::LinkError& e) {
    found.passedOver = e.message();
    co_return found;
  }
  found.link = std::move(link);
  co_return found;
}

}  // namespace

link::FanTarget fanTarget(const Invocation& call) { return {call.serial, call.path}; }

QString describeFan(const link::HeldFan& fan) { return fanText(fan.serial, fan.path); }

CliError lostConsole(const ConsoleLink& link, const QString& why) {
  return deviceFailure(
      QStringLiteral("the console at %1 stopped answering: %2").arg(link.name(), why));
}

QCoro::Task<int> throughConsoleOr(const Invocation& call, const ThroughConsole& console,
                                  const OnTheFan& fan, ConsoleNeeds needs) {
  // Checked before the search for a console, so the clash is refused the same way on both routes.
  if (!call.serial.isEmpty() && !call.path.isEmpty()) {
    throw usageError(QStringLiteral("--serial and --path both choose the fan; give one of them"));
  }
  QString passedOver;
  if (!call.direct) {
    Found found = co_await findConsole();
    passedOver = found.passedOver;
    const link::FanTarget target = fanTarget(call);
    // Unless the command needs nothing of the console, the console must hold a fan and that fan
    // must match the one asked for.
    const bool fits = needs == ConsoleNeeds::Nothing || (found.fan && target.matches(*found.fan));
    if (found.link && fits) {
      // The route lives in this block, so after NotForConsole its link is already gone when fan()
      // runs below.
      ConsoleRoute route{std::move(found.link), found.fan};
      try {
        // Only NotForConsole leads on to the fan. Other errors pass straight out, so a command
        // whose answer was lost is not done a second time.
        co_return co_await console(route);
      } catch (const NotForConsole&) {
      }
    }
  }
  if (passedOver.isEmpty()) co_return co_await fan();
  try {
    co_return co_await fan();
  } catch (const CliError& e) {
    // Only a device failure gets the console's reason in front, as in "the console at X refused:
    // Y; directly, Z". Other errors, such as wrong usage, have nothing to do with the console and
    // pass unchanged.
    if (e.status() != kExitDeviceFailure) throw;
    throw deviceFailure(
        QStringLiteral("%1; directly, %2").arg(passedOver, output::errorText(e.message())));
  }
}

QCoro::Task<link::Reply> consoleAnswer(ConsoleRoute& route, const link::Request& request,
                                       std::chrono::milliseconds within) {
  route.link->send(request);
  link::Reply reply;
  try {
    reply = co_await route.link->next(within);
  } catch (const link::LinkError& e) {
    throw lostConsole(*route.link, e.message());
  }
  if (reply.ok) co_return reply;
  // A fan that is not held, or a verb the console does not know, may still work directly, so these
  // two become NotForConsole. Wrong arguments would be wrong there too, so they end the command.
  switch (link::refusalOf(reply)) {
    case link::Refusal::NotHeld:
    case link::Refusal::UnknownVerb:
      throw NotForConsole();
    case link::Refusal::Arguments:
      throw usageError(reply.error);
    case link::Refusal::None:
      break;
  }
  // Reached for a refusal of no listed kind; the console's own text is the message.
  throw deviceFailure(reply.error);
}

}  // namespace aerolux::cli
