/*
 * Defines the command that stores a PWM duty for one gear, checking both numbers before the single
 * send.
 */
#include "cli_error.h"
#include "command.h"
#include "send_command.h"

namespace aerolux::cli {
namespace {

void configurePwm(QCommandLineParser& parser) {
  parser.addPositionalArgument(QStringLiteral("GEAR"), QStringLiteral("Gear 1 to 4."));
  parser.addPositionalArgument(QStringLiteral("PWM"), QStringLiteral("PWM duty, 20 to 100 %."));
  addSafeOption(parser);
}

QCoro::Task<int> runPwm(const Invocation& call) {
  if (call.arguments.size() != 2) {
    throw usageError(QStringLiteral("pwm takes a gear (1 to 4) and a PWM duty (20 to 100)"));
  }
  // Gear 0 is refused here, because it stands for no gear and has no setting to write.
  const int gear = wholeArgument(call.arguments[0], 1, 4, QStringLiteral("the gear"));
  const int pwm = wholeArgument(call.arguments[1], 20, 100, QStringLiteral("the PWM duty"));
  // The gear becomes part of the command name and the duty its value: "pwm 3 60" sends GSET3 with
  // 60.
  co_return co_await sendOne(call, QStringLiteral("GSET%1").arg(gear), pwm);
}

}  // namespace

extern const Command kPwmCommand{
    "pwm",
    "GEAR PWM",
    "set a gear's PWM duty (20 to 100 %)",
    "Writes PWM (20 to 100 %) into the setting of GEAR (1 to 4), as the window's Set button does.",
    configurePwm,
    runPwm};

}  // namespace aerolux::cli
