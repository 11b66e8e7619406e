/*
 * Selects a gear or none: the argument is parsed and checked first, then handed to sendOne() both
 * as a fan command and as a link request with the same number, and reported as the field "gear".
 */
#include "cli_error.h"
#include "command.h"
#include "send_command.h"

namespace aerolux::cli {
namespace {

// Filled during static initialization and read by gearCommand(), so that function must not be
// called from another file's static initializer.
const QString kGearsText = toRangeText(FanLimits::kGears);
// The argument: a gear, or none.
constexpr WholeRange kGearArgument{FanLimits::kNoGear, FanLimits::kGears.max};

void configureGear(QCommandLineParser& parser) {
  parser.addPositionalArgument(
      QStringLiteral("N"),
      QStringLiteral("Gear %1, or %2 for none.").arg(kGearsText).arg(FanLimits::kNoGear));
}

QCoro::Task<int> runGear(const Invocation& call) {
  if (call.arguments.size() != 1) {
    throw usageError(QStringLiteral("gear takes one number, %1").arg(toRangeText(kGearArgument)));
  }
  // Throws a usage error for text that is no whole number or lies outside the range, so a refused
  // gear never reaches the request: "4" gives 4, while "-1" ends the command here.
  const int gear = wholeArgument(call.arguments[0], kGearArgument, QStringLiteral("the gear"));
  const QList<ResultField> fields{{QString::fromLatin1("gear"), QByteArray::number(gear)}};
  // Named: GCC 12 destroys a braced temporary of a co_await's expression twice.
  const link::Request request = link::gearRequest({fanTarget(call), safeOption(call.parser), gear});
  co_return co_await reportResult(call, fields, sendOne(call, selectGear(gear), request));
}

}  // namespace

const Command& gearCommand() {
  static const Command command{
      .name = "gear",
      .arguments = "N",
      .summary = QStringLiteral("select gear N (%1), or none (%2)")
                     .arg(kGearsText)
                     .arg(FanLimits::kNoGear),
      .description = QStringLiteral("Selects gear N (%1) as a tap on its card in the window does; "
                                    "%2 selects no gear, and the\nfan then plays its natural-wind "
                                    "curve.")
                         .arg(kGearsText)
                         .arg(FanLimits::kNoGear),
      .run = runGear,
      .sends = true,
      .viaConsole = true,
      .configure = configureGear};
  return command;
}

}  // namespace aerolux::cli
