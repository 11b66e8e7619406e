/*
 * Writes one PWM duty into one gear's setting. The accessor at the end hands out a single static
 * Command: configurePwm declares its positional arguments, and runPwm checks the count, then both
 * ranges, and only then builds the request and the send. A bad argument therefore throws before
 * anything is sent. The help, the usage error and the checks all take their ranges from the same
 * FanLimits constants.
 */
#include "cli_error.h"
#include "command.h"
#include "send_command.h"

namespace aerolux::cli {
namespace {

// Set during static initialisation, so pwmCommand() must not be called from another file's static
// initialiser, where these could still be empty.
const QString kPwmGearsText = toRangeText(FanLimits::kGears);
const QString kPwmText = toRangeText(FanLimits::kPwm);

void configurePwm(QCommandLineParser& parser) {
  parser.addPositionalArgument(QStringLiteral("GEAR"),
                               QStringLiteral("Gear %1.").arg(kPwmGearsText));
  parser.addPositionalArgument(QStringLiteral("PWM"),
                               QStringLiteral("PWM duty, %1 %.").arg(kPwmText));
}

QCoro::Task<int> runPwm(const Invocation& call) {
  if (call.arguments.size() != 2) {
    throw usageError(
        QStringLiteral("pwm takes a gear (%1) and a PWM duty (%2 %)").arg(kPwmGearsText, kPwmText));
  }
  // The gear is checked first, so when both arguments are wrong the error names the gear.
  const int gear = wholeArgument(call.arguments[0], FanLimits::kGears, QStringLiteral("the gear"));
  const int pwm = wholeArgument(call.arguments[1], FanLimits::kPwm, QStringLiteral("the PWM duty"),
                                QStringLiteral(" %"));
  const QList<ResultField> fields{{QString::fromLatin1("gear"), QByteArray::number(gear)},
                                  {QString::fromLatin1("pwm"), QByteArray::number(pwm)}};
  // Named: GCC 12 destroys a braced temporary of a co_await's expression twice.
  const link::Request request =
      link::pwmRequest({fanTarget(call), safeOption(call.parser), gear, pwm});
  co_return co_await reportResult(call, fields, sendOne(call, setGearPwm(gear, pwm), request));
}

}  // namespace

const Command& pwmCommand() {
  // In the description %1 is the duty and %2 the gear, the reverse of the usage error in runPwm.
  static const Command command{
      .name = "pwm",
      .arguments = "GEAR PWM",
      .summary = QStringLiteral("set a gear's PWM duty (%1 %)").arg(kPwmText),
      .description = QStringLiteral("Writes PWM (%1 %) into the setting of GEAR (%2), as the "
                                    "window's Set button does.")
                         .arg(kPwmText, kPwmGearsText),
      .run = runPwm,
      .sends = true,
      .viaConsole = true,
      .configure = configurePwm};
  return command;
}

}  // namespace aerolux::cli
