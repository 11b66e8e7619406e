#include "sample_stream.h"

#include "cli_error.h"
#include "console_route.h"
#include "console_samples.h"
#include "fan_choice.h"
#include "output.h"
#include "sample_format.h"
#include "signal_bridge.h"
#include "steady_wait.h"
#include "telemetry_tap.h"

namespace aerolux::cli {
namespace {

QString seconds(std::chrono::milliseconds duration) {
  return QString::number(double(duration.count()) / 1000.0);
}

// Prints the samples of `source` (the fan itself, or the console's) until the limit, Ctrl-C or the
// end of standard output: one loop for both, so that what is printed, and when a run fails, does
// not depend on who read the fan.
template <typename Source>
QCoro::Task<> printSamples(Source& source, const Invocation& call, const StreamLimits& limits,
                           const QString& fanText) {
  Wakeup& wakeup = source.wakeup();
  const WaitClock::time_point started = WaitClock::now();
  // The next sample is due this long after the last one (or the start): a fan that goes quiet or
  // sends only damaged frames mid-stream has stopped working as surely as one silent from the
  // start.
  WaitClock::time_point due = started + limits.sampleWithin;
  const std::optional<WaitClock::time_point> end =
      limits.length ? std::optional(started + *limits.length) : std::nullopt;
  // A wake-up before its deadline would leave a quiet fan's stream waiting for ever.
  SteadyTimer dueTimer;
  SteadyTimer endTimer;
  QObject::connect(&dueTimer, &SteadyTimer::timeout, &wakeup, &Wakeup::wake);
  dueTimer.startUntil(due);
  if (end) {
    QObject::connect(&endTimer, &SteadyTimer::timeout, &wakeup, &Wakeup::wake);
    endTimer.startUntil(*end);
  }
  const QMetaObject::Connection interrupted = QObject::connect(
      &SignalBridge::instance(), &SignalBridge::interrupted, &wakeup, &Wakeup::wake);
  struct Disconnect {
    QMetaObject::Connection connection;
    ~Disconnect() { QObject::disconnect(connection); }
  } disconnect{interrupted};

  qint64 printed = 0;
  output::write(sampleHeader(call.format));
  while (!output::isClosed() && !SignalBridge::instance().requested()) {
    if (source.hasSample()) {
      if (!output::write(sampleLine(call.format, source.take()))) break;
      ++printed;
      if (limits.count && printed >= *limits.count) break;
      due = WaitClock::now() + limits.sampleWithin;
      dueTimer.startUntil(due);
      continue;
    }
    if (!source.failure().isEmpty()) {
      throw deviceFailure(
          QStringLiteral("telemetry of the %1 ended: %2").arg(fanText, source.failure()));
    }
    const WaitClock::time_point now = WaitClock::now();
    if (end && now >= *end) break;
    if (now >= due) {
      throw deviceFailure(QStringLiteral("no telemetry from the %1 within %2 s")
                              .arg(fanText, seconds(limits.sampleWithin)));
    }
    co_await wakeup.next();
  }
}

QCoro::Task<int> streamFromFan(const Invocation& call, StreamLimits limits) {
  const ChosenFan fan = co_await chooseFan(call);
  co_await openFan(fan);

  std::exception_ptr error;
  {
    TelemetryTap tap(fan.device);
    try {
      const QString fanText = fan.describe();
      co_await printSamples(tap, call, limits, fanText);
    } catch (...) {
      error = std::current_exception();
    }
    tap.cancel();
  }
  co_await closeFan(fan);
  if (error) std::rethrow_exception(error);
  co_return kExitOk;
}

QCoro::Task<int> streamFromConsole(const Invocation& call, StreamLimits limits,
                                   ConsoleRoute& route) {
  const link::FanTarget target = fanTarget(call);
  // One sample is the console's "status", which answers with the first frame it reads after the
  // request; anything longer is its stream.
  const bool once = limits.count == 1 && !limits.length;
  route.link->send(once ? link::statusRequest(target) : link::watchRequest(target));
  ConsoleSamples samples(*route.link);
  const QString fanText = describeFan(*route.fan);
  co_await printSamples(samples, call, limits, fanText);
  // Closing the connection (when the route goes) ends the console's stream.
  co_return kExitOk;
}

}  // namespace

QCoro::Task<int> streamSamples(const Invocation& call, StreamLimits limits) {
  if (limits.untilInterrupted) SignalBridge::instance().catchSignals();
  const ThroughConsole console = [&call, limits](ConsoleRoute& route) {
    return streamFromConsole(call, limits, route);
  };
  const OnTheFan fan = [&call, limits] { return streamFromFan(call, limits); };
  co_return co_await throughConsoleOr(call, console, fan);
}

}  // namespace aerolux::cli
