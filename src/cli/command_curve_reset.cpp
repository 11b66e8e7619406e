/*
 * Checks that the reset came without arguments, then prepares it in two forms, the fan command
 * from restoreCurve() and a link request, and gives both to sendOne(), whose task reportResult()
 * awaits and reports.
 */
#include "cli_error.h"
#include "command.h"
#include "send_command.h"

namespace aerolux::cli {
namespace {

QCoro::Task<int> runCurveReset(const Invocation& call) {
  if (!call.arguments.isEmpty()) throw usageError(QStringLiteral("curve reset takes no arguments"));
  // Named: GCC 12 destroys a braced temporary of a co_await's expression twice.
  const link::Request request = link::curveResetRequest({fanTarget(call), safeOption(call.parser)});
  // The empty braces are the result fields: a reset has no value to report.
  co_return co_await reportResult(call, {}, sendOne(call, restoreCurve(), request));
}

}  // namespace

const Command& curveResetCommand() {
  static const Command command{
      .name = "curve reset",
      .summary = QStringLiteral("restore the fan's default curve"),
      .description = QStringLiteral("Restores the fan's default natural-wind curve, as the Curve "
                                    "page's Reset to Default does."),
      .run = runCurveReset,
      .sends = true,
      .viaConsole = true};
  return command;
}

}  // namespace aerolux::cli
