#include "cli_error.h"
#include "command.h"
#include "send_command.h"

namespace aerolux::cli {
namespace {

void configurePwm(QCommandLineParser& parser) {
  parser.addPositionalArgument(QStringLiteral("GEAR"),
                               QStringLiteral("Gear %1.").arg(rangeText(kGearSlotRange)));
  parser.addPositionalArgument(QStringLiteral("PWM"),
                               QStringLiteral("PWM duty, %1.").arg(rangeText(kPwmRange)));
}

QCoro::Task<int> runPwm(const Invocation& call) {
  if (call.arguments.size() != 2) {
    throw usageError(QStringLiteral("pwm takes a gear (%1) and a PWM duty (%2)")
                         .arg(rangeText(kGearSlotRange), rangeText(kPwmRange)));
  }
  const int gear = wholeArgument(call.arguments[0], kGearSlotRange, QStringLiteral("the gear"));
  const int pwm = wholeArgument(call.arguments[1], kPwmRange, QStringLiteral("the PWM duty"));
  const QList<ResultField> fields{{QString::fromLatin1("gear"), QByteArray::number(gear)},
                                  {QString::fromLatin1("pwm"), QByteArray::number(pwm)}};
  co_return co_await reportResult(call, fields,
                                  sendOne(call, QStringLiteral("GSET%1").arg(gear), pwm));
}

}  // namespace

extern const Command kPwmCommand{
    "pwm",
    "GEAR PWM",
    "set a gear's PWM duty (20 to 100 %)",
    "Writes PWM (20 to 100 %) into the setting of GEAR (1 to 4), as the window's Set button does.",
    [] { return QList<QCommandLineOption>{safeOptionSpec()}; },
    configurePwm,
    runPwm};

}  // namespace aerolux::cli
