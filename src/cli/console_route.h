#pragma once

#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "cli_error.h"
#include "command.h"
#include "console_link.h"
#include "link_verbs.h"

namespace aerolux::cli {

// A console that is there but does not answer within this long is treated as absent.
inline constexpr std::chrono::milliseconds kConsoleAnswerWithin{1000};
// What the console carries out waits in one queue with the window's and the rules' commands (a
// profile's check of the telemetry, a curve upload): its answer may take a while, but a console
// that has answered the first question and then says nothing for this long has hung.
inline constexpr std::chrono::milliseconds kConsoleWorkWithin{60000};

// The console a command is carried out by, and the fan it holds there.
struct ConsoleRoute {
  std::unique_ptr<ConsoleLink> link;
  std::optional<link::HeldFan> fan;
};

// What a command needs of the console to be carried out there.
enum class ConsoleNeeds {
  TheFan,   // it holds the fan the command names
  Nothing,  // it runs (the profile files, which its window shows)
};

// Thrown by a command's console side when the console does not do it after all (it no longer holds
// the fan, or is older than the verb): the command then opens the fan itself.
class NotForConsole : public std::runtime_error {
 public:
  NotForConsole() : std::runtime_error("not for the console") {}
};

using ThroughConsole = std::function<QCoro::Task<int>(ConsoleRoute&)>;
using OnTheFan = std::function<QCoro::Task<int>()>;

// Runs a command through the console while one runs for this user and device library and holds
// the fan that --serial or --path names (any, without them); otherwise, and with --direct, on the
// fan itself. A console that is there but cannot be used (it does not answer within
// kConsoleAnswerWithin, it runs as another user) is passed over; when the fan itself then fails
// too, both failures are told in one message.
//
// A command handed to the console is the console's from then on: a signal here does not stop it.
// aeroluxctl waits for the console's answer and tells it as it is.
//
// Both sides are held by the caller (named, not temporaries in the co_await: GCC 12 destroys the
// captures of such a temporary twice).
QCoro::Task<int> throughConsoleOr(const Invocation& call, const ThroughConsole& console,
                                  const OnTheFan& fan, ConsoleNeeds needs = ConsoleNeeds::TheFan);

// The fan that --serial or --path names, as the console's requests carry it.
link::FanTarget fanTarget(const Invocation& call);

// The held fan as the messages name a fan (fanText).
QString describeFan(const link::HeldFan& fan);

// The console's reply to the command's request, within `within`. A refusal is told as the fan's
// own would be: of the arguments (status 2), not for this console (NotForConsole), or a failure
// (status 1). A console that ends or hangs is a failure.
QCoro::Task<link::Reply> consoleAnswer(ConsoleRoute& route, const link::Request& request,
                                       std::chrono::milliseconds within);

// The connection to the console has ended (it was killed, or it sent what is not a reply):
// the failure of a command that waited for it.
CliError lostConsole(const ConsoleLink& link, const QString& why);

}  // namespace aerolux::cli
