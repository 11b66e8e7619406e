/*
 * Streams samples until a limit is reached, through the same streamSamples as the single-sample
 * command. It starts with neither count nor length set and fills in those given on the command
 * line. Both values are checked before the stream starts, so a bad one fails before any sample is
 * asked for.
 */
#include "cli_error.h"
#include "command.h"
#include "sample_stream.h"

namespace aerolux::cli {
namespace {

// runWatch looks these options up by the same strings, so a name changed here must be changed
// there too.
QList<QCommandLineOption> watchOptions() {
  return {{QStringLiteral("count"), QStringLiteral("watch: stop after <n> samples."),
           QStringLiteral("n")},
          {QStringLiteral("seconds"), QStringLiteral("watch: stop after <s> seconds."),
           QStringLiteral("s")}};
}

QCoro::Task<int> runWatch(const Invocation& call) {
  if (!call.arguments.isEmpty()) throw usageError(QStringLiteral("watch takes no arguments"));
  // The two limits are independent: --count 5 --seconds 10 sets both, and neither option leaves
  // both empty.
  StreamLimits limits{std::nullopt, std::nullopt, kSampleWithin, true};
  if (call.parser.isSet(QStringLiteral("count"))) {
    limits.count =
        positiveArgument(call.parser.value(QStringLiteral("count")), QStringLiteral("--count"));
  }
  if (call.parser.isSet(QStringLiteral("seconds"))) {
    limits.length = std::chrono::seconds(positiveArgument(
        call.parser.value(QStringLiteral("seconds")), QStringLiteral("--seconds")));
  }
  co_return co_await streamSamples(call, limits);
}

}  // namespace

const Command& watchCommand() {
  static const Command command{
      .name = "watch",
      .summary = QStringLiteral("samples as they come, one line each"),
      .description = QStringLiteral(
          "Prints the fan's samples as they come (at most 20 a second), one line each with the "
          "time it\nwas received, until --count or --seconds is reached or Ctrl-C is pressed. "
          "Ctrl-C ends with\nstatus 0 after the last complete line; the fan is closed either "
          "way."),
      .run = runWatch,
      .viaConsole = true,
      .options = watchOptions()};
  return command;
}

}  // namespace aerolux::cli
