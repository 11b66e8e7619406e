#include "sample_stream.h"

#include "cli_error.h"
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

}  // namespace

QCoro::Task<int> streamSamples(const Invocation& call, StreamLimits limits) {
  if (limits.untilInterrupted) SignalBridge::instance().catchSignals();
  const ChosenFan fan = co_await chooseFan(call);
  co_await openFan(fan);

  std::exception_ptr error;
  {
    TelemetryTap tap(fan.device);
    Wakeup& wakeup = tap.wakeup();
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
    QObject::connect(&SignalBridge::instance(), &SignalBridge::interrupted, &wakeup, &Wakeup::wake);

    try {
      qint64 printed = 0;
      output::write(sampleHeader(call.format));
      while (!output::isClosed() && !SignalBridge::instance().requested()) {
        if (tap.hasSample()) {
          if (!output::write(sampleLine(call.format, tap.take()))) break;
          ++printed;
          if (limits.count && printed >= *limits.count) break;
          due = WaitClock::now() + limits.sampleWithin;
          dueTimer.startUntil(due);
          continue;
        }
        if (!tap.failure().isEmpty()) {
          throw deviceFailure(
              QStringLiteral("telemetry of the %1 ended: %2").arg(fan.describe(), tap.failure()));
        }
        const WaitClock::time_point now = WaitClock::now();
        if (end && now >= *end) break;
        if (now >= due) {
          throw deviceFailure(QStringLiteral("no telemetry from the %1 within %2 s")
                                  .arg(fan.describe(), seconds(limits.sampleWithin)));
        }
        co_await wakeup.next();
      }
    } catch (...) {
      error = std::current_exception();
    }
    tap.cancel();
  }
  co_await closeFan(fan);
  if (error) std::rethrow_exception(error);
  co_return kExitOk;
}

}  // namespace aerolux::cli
