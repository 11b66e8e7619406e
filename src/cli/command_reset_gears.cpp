/*
 * Puts the gear settings back to the fan's defaults. Any argument is a usage error, thrown before
 * the request is built; otherwise the same reset goes to reportResult in two forms, a link request
 * and a restoreGears() send.
 */
#include "cli_error.h"
#include "command.h"
#include "send_command.h"

namespace aerolux::cli {
namespace {

QCoro::Task<int> runResetGears(const Invocation& call) {
  if (!call.arguments.isEmpty()) throw usageError(QStringLiteral("reset-gears takes no arguments"));
  // Named: GCC 12 destroys a braced temporary of a co_await's expression twice.
  const link::Request request = link::resetGearsRequest({fanTarget(call), safeOption(call.parser)});
  // The list of result fields is empty because the command takes no value to repeat back.
  co_return co_await reportResult(call, {}, sendOne(call, restoreGears(), request));
}

}  // namespace

const Command& resetGearsCommand() {
  static const Command command{
      .name = "reset-gears",
      .summary = QStringLiteral("restore the fan's gear settings"),
      .description = QStringLiteral("Restores the PWM settings of all four gears to the fan's "
                                    "defaults, as the Basic page's Reset\nto Default does."),
      .run = runResetGears,
      .sends = true,
      .viaConsole = true};
  return command;
}

}  // namespace aerolux::cli
