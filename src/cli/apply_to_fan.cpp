/*
 * Carries a profile to the fan in a fixed order and then waits for telemetry to confirm it. Each
 * step either lets the next one run or fills in the outcome and ends the coroutine, while the
 * count of written commands grows in the same result, so an early end still reports how far it
 * got.
 */
#include "apply_to_fan.h"

#include "cli_host.h"
#include "curve_upload.h"
#include "device_errors.h"
#include "profile_plan.h"
#include "signal_bridge.h"
#include "steady_wait.h"
#include "telemetry_tap.h"
#include "unhandled_error.h"

namespace aerolux::cli {
namespace {

// The upload's commands: WIND_SUM, WIND_TIM, one WIND_IDX per sample, WIND_SAVE.
int uploadCommands(const CurveFile& curve) {
  // Counts samples after expansion, not the curve's own points: 40 samples make 43 commands.
  return int(expandCurve(curve.points, curve.pointsPerGroup).size()) + 3;
}

// Why the fan's telemetry did not show `check` before the deadline (it went on without it, or
// its stream ended); nothing once it did, or once a signal asked the command to stop.
QCoro::Task<std::optional<QString>> telemetryMisses(DeviceHandle device, ProfileCheck check) {
  TelemetryTap tap(device);
  Wakeup& wakeup = tap.wakeup();
  const WaitClock::time_point deadline =
      WaitClock::now() + std::chrono::milliseconds(kProfileCheckMs);
  SteadyTimer deadlineTimer;
  // The deadline and the signal wake the same object the loop awaits, so one co_await covers both.
  // With it as receiver, the connection to the long-lived signal bridge ends when it is destroyed.
  QObject::connect(&deadlineTimer, &SteadyTimer::timeout, &wakeup, &Wakeup::wake);
  deadlineTimer.startUntil(deadline);
  QObject::connect(&SignalBridge::instance(), &SignalBridge::interrupted, &wakeup, &Wakeup::wake);
  std::optional<QString> missed;
  while (!SignalBridge::instance().requested()) {
    // Waiting samples are looked at before the failure and the deadline, so a matching one that
    // has already arrived still counts. One that does not match is merely passed over.
    if (tap.hasSample()) {
      if (check.shownBy(tap.take())) break;
      continue;
    }
    if (!tap.failure().isEmpty()) {
      missed = QStringLiteral("the fan's telemetry ended before it showed %1: %2")
                   .arg(check.text(), tap.failure());
      break;
    }
    if (WaitClock::now() >= deadline) {
      missed = check.missedText();
      break;
    }
    co_await wakeup.next();
  }
  tap.cancel();
  co_return missed;
}

}  // namespace

QCoro::Task<FanApply> applyToFan(CliHost& host, DeviceHandle device, Profile profile) {
  const ProfilePlan plan = planProfile(profile);
  FanApply result;
  // Four gear PWMs, the gear and a 40-sample curve give 4 + 1 + 43 = 48; without a curve it is 5.
  result.commands = int(plan.gearPwm.size()) + 1 + (plan.curve ? uploadCommands(*plan.curve) : 0);
  const auto stopped = [&result] {
    result.outcome = {ApplyOutcome::End::Left, {}, {}};
    return result;
  };

  // One command at a time: its failure ends the apply with that command named.
  auto sendUnit = [&](const FanCommand& command) -> QCoro::Task<std::optional<ApplyOutcome>> {
    try {
      co_await send(&host, device, command);
      ++result.sent;
    } catch (const DeviceLeftError&) {
      // Caught ahead of the general handler, which would otherwise report a departed device as a
      // failed command.
      co_return ApplyOutcome{ApplyOutcome::End::Left, {}, {}};
    } catch (...) {
      co_return ApplyOutcome{ApplyOutcome::End::Failed, command.text(false),
                             describeError(std::current_exception())};
    }
    co_return std::nullopt;
  };

  for (const FanCommand& command : plan.gearPwm) {
    if (auto ended = co_await sendUnit(command)) {
      result.outcome = *ended;
      co_return result;
    }
  }
  if (plan.curve) {
    if (stopSignal()) co_return stopped();
    // sendCurve is given no curve, so the host must hold this one first.
    host.setCurve(plan.curve->points, plan.curve->cycleSeconds, plan.curve->pointsPerGroup);
    const UploadOutcome upload = co_await sendCurve(&host, device);
    // Added before the outcome is examined, so a partial upload counts: 12 written out of 43 adds
    // 12.
    result.sent += upload.written;
    if (upload.anotherDeviceChosen) co_return stopped();
    if (!upload.succeeded()) {
      result.outcome = {ApplyOutcome::End::Failed,
                        QStringLiteral("the curve upload (%1 of %2 commands written)")
                            .arg(upload.written)
                            .arg(upload.commands),
                        upload.firstFailure};
      co_return result;
    }
  }
  // The gear goes last, so a failure in the PWMs or the curve ends the apply before the gear is
  // sent.
  if (auto ended = co_await sendUnit(plan.gear)) {
    result.outcome = *ended;
    co_return result;
  }

  const std::optional<QString> missed = co_await telemetryMisses(device, profileCheck(profile));
  // Must come before the test of `missed`, which is empty both on a match and on a signal;
  // otherwise an interrupted wait would be reported as applied.
  if (stopSignal()) co_return stopped();
  if (missed) {
    result.outcome = {ApplyOutcome::End::NotShown, {}, *missed};
    co_return result;
  }
  result.outcome = {ApplyOutcome::End::Applied, {}, {}};
  co_return result;
}

}  // namespace aerolux::cli
