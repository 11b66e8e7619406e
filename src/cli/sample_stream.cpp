#include "sample_stream.h"

#include <QDeadlineTimer>

#include "cli_error.h"
#include "fan_choice.h"
#include "signal_bridge.h"
#include "output.h"
#include "sample_format.h"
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
    const QDeadlineTimer firstDue(limits.firstSampleWithin);
    const QDeadlineTimer end =
        limits.length ? QDeadlineTimer(*limits.length) : QDeadlineTimer(QDeadlineTimer::Forever);
    // A wake-up before its deadline would leave a quiet fan's stream waiting for ever.
    SteadyTimer firstTimer;
    SteadyTimer endTimer;
    for (auto [timer, due] : {std::pair{&firstTimer, firstDue}, std::pair{&endTimer, end}}) {
      if (due.isForever()) continue;
      QObject::connect(timer, &SteadyTimer::timeout, &wakeup, &Wakeup::wake);
      timer->startUntil(due.deadline<WaitClock>());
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
          continue;
        }
        if (!tap.failure().isEmpty()) {
          throw deviceFailure(
              QStringLiteral("telemetry of the %1 ended: %2").arg(fan.describe(), tap.failure()));
        }
        if (end.hasExpired()) break;
        if (printed == 0 && firstDue.hasExpired()) {
          throw deviceFailure(QStringLiteral("no telemetry from the %1 within %2 s")
                                  .arg(fan.describe(), seconds(limits.firstSampleWithin)));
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
