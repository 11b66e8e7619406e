#include "cli_error.h"
#include "command.h"
#include "send_command.h"

namespace aerolux::cli {
namespace {

void configureGear(QCommandLineParser& parser) {
  parser.addPositionalArgument(QStringLiteral("N"),
                               QStringLiteral("Gear %1; 0 for none.").arg(rangeText(kGearRange)));
}

QCoro::Task<int> runGear(const Invocation& call) {
  if (call.arguments.size() != 1) {
    throw usageError(QStringLiteral("gear takes one number, %1").arg(rangeText(kGearRange)));
  }
  const int gear = wholeArgument(call.arguments[0], kGearRange, QStringLiteral("the gear"));
  const QList<ResultField> fields{{QString::fromLatin1("gear"), QByteArray::number(gear)}};
  co_return co_await reportResult(call, fields, sendOne(call, QStringLiteral("GEAR"), gear));
}

}  // namespace

extern const Command kGearCommand{
    "gear",
    "N",
    "select gear N (1 to 4), or none (0)",
    "Selects gear N (1 to 4) as a tap on its card in the window does; 0 selects no gear, and the\n"
    "fan then plays its natural-wind curve.",
    [] { return QList<QCommandLineOption>{safeOptionSpec()}; },
    configureGear,
    runGear};

}  // namespace aerolux::cli
