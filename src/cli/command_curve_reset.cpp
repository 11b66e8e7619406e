#include "cli_error.h"
#include "command.h"
#include "send_command.h"

namespace aerolux::cli {
namespace {

QCoro::Task<int> runCurveReset(const Invocation& call) {
  if (!call.arguments.isEmpty()) throw usageError(QStringLiteral("curve reset takes no arguments"));
  co_return co_await reportResult(call, {}, sendOne(call, QStringLiteral("WIND_CLR"), 0));
}

}  // namespace

extern const Command kCurveResetCommand{
    "curve reset",
    "",
    "restore the fan's default curve",
    "Restores the fan's default natural-wind curve, as the Curve page's Reset to Default does.",
    [] { return QList<QCommandLineOption>{safeOptionSpec()}; },
    [](QCommandLineParser&) {},
    runCurveReset};

}  // namespace aerolux::cli
