/*
 * Defines the command that selects a gear: one whole number is checked and then sent as the value
 * of GEAR.
 */
#include "cli_error.h"
#include "command.h"
#include "send_command.h"

namespace aerolux::cli {
namespace {

void configureGear(QCommandLineParser& parser) {
  parser.addPositionalArgument(QStringLiteral("N"), QStringLiteral("Gear 1 to 4, or 0 for none."));
  addSafeOption(parser);
}

QCoro::Task<int> runGear(const Invocation& call) {
  if (call.arguments.size() != 1) throw usageError(QStringLiteral("gear takes one number, 0 to 4"));
  // Zero is a valid choice here, meaning no gear, unlike in the pwm command. A number such as 5
  // ends as a usage error before anything is sent.
  const int gear = wholeArgument(call.arguments[0], 0, 4, QStringLiteral("the gear"));
  co_return co_await sendOne(call, QStringLiteral("GEAR"), gear);
}

}  // namespace

extern const Command kGearCommand{
    "gear",
    "N",
    "select gear N (1 to 4), or none (0)",
    "Selects gear N (1 to 4) as a tap on its card in the window does; 0 selects no gear, and the\n"
    "fan then plays its natural-wind curve.",
    configureGear,
    runGear};

}  // namespace aerolux::cli
