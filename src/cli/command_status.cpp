/*
 * Prints a single telemetry sample by running the shared sample stream with a count of one. The
 * reading and waiting happen in streamSamples; the limits passed in set this command apart from
 * the continuous one.
 */
#include "cli_error.h"
#include "command.h"
#include "sample_stream.h"

namespace aerolux::cli {
namespace {

QCoro::Task<int> runStatus(const Invocation& call) {
  if (!call.arguments.isEmpty()) throw usageError(QStringLiteral("status takes no arguments"));
  // The count of 1 ends the stream; the empty second field sets no overall length.
  co_return co_await streamSamples(call, StreamLimits{1, std::nullopt, kSampleWithin, false});
}

}  // namespace

const Command& statusCommand() {
  static const Command command{
      .name = "status",
      .summary = QStringLiteral("one fresh sample of the fan"),
      .description = QStringLiteral(
          "Prints one fresh sample of the fan's telemetry: gear, PWM duty, supply voltage, "
          "battery\nvoltage and battery current, as the fan sent them after this command opened "
          "it."),
      .run = runStatus,
      .viaConsole = true};
  return command;
}

}  // namespace aerolux::cli
