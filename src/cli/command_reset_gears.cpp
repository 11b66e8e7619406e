#include "cli_error.h"
#include "command.h"
#include "send_command.h"

namespace aerolux::cli {
namespace {

QCoro::Task<int> runResetGears(const Invocation& call) {
  if (!call.arguments.isEmpty()) throw usageError(QStringLiteral("reset-gears takes no arguments"));
  co_return co_await reportResult(call, {}, sendOne(call, QStringLiteral("GCLR"), 0));
}

}  // namespace

extern const Command kResetGearsCommand{
    "reset-gears",
    "",
    "restore the fan's gear settings",
    "Restores the PWM settings of all four gears to the fan's defaults, as the Basic page's Reset\n"
    "to Default does.",
    [] { return QList<QCommandLineOption>{safeOptionSpec()}; },
    [](QCommandLineParser&) {},
    runResetGears};

}  // namespace aerolux::cli
