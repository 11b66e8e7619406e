#include "profile_apply.h"

#include <QPointer>
#include <QTimer>
#include <chrono>

#include "command_sender.h"
#include "curve_file_work.h"
#include "curve_upload.h"
#include "device_errors.h"
#include "fan_memory.h"
#include "frame_source.h"
#include "home_store.h"
#include "page_host.h"
#include "profile_plan.h"
#include "send_queue.h"
#include "steady_wait.h"
#include "telemetry_feed.h"
#include "unhandled_error.h"

namespace aerolux {
namespace {

QString failureReason(std::exception_ptr failure) { return describeError(failure); }

}  // namespace

const QString ProfileApplier::kStoppedByHand = QStringLiteral("a change by hand");

ProfileApplier::ProfileApplier(HomeStore* store, QObject* parent)
    : QObject(parent), store_(store) {}

ProfileApplier::~ProfileApplier() = default;

int ProfileApplier::apply(Profile profile, bool fanHoldsCurve) {
  const int generation = ++generation_;
  emit started(profile.name);
  detach(run(generation, std::move(profile), fanHoldsCurve));
  return generation;
}

QCoro::Task<> ProfileApplier::unitBoundary() {
  QPointer<ProfileApplier> self(this);
  while (self && self->inUnit_) {
    RunWait unitEnded;
    connect(self.data(), &ProfileApplier::unitEnded, &unitEnded, &RunWait::wake);
    connect(self.data(), &QObject::destroyed, &unitEnded, &RunWait::wake);
    co_await unitEnded;
  }
}

void ProfileApplier::stopForHand() {
  if (!running()) return;
  stoppedByHand_ = generation_;
  emit handStopped();
}

QCoro::Task<> ProfileApplier::run(int generation, Profile profile, bool fanHoldsCurve) {
  QPointer<ProfileApplier> self(this);
  try {
    co_await runUnits(generation, std::move(profile), fanHoldsCurve);
  } catch (const RunEndedError&) {
    // The fan is being released: the apply ends where it is, and nobody is left to tell.
    if (self) {
      --self->running_;
      self->inUnit_ = false;
    }
    throw;
  }
}

QCoro::Task<> ProfileApplier::runUnits(int generation, Profile profile, bool fanHoldsCurve) {
  QPointer<ProfileApplier> self(this);
  QPointer<HomeStore> store(store_);
  const QString name = profile.name;
  ++running_;
  // An apply that runs finishes the unit in flight first; it then sees that it gave way.
  co_await unitBoundary();
  if (!self) co_return;
  if (!store) {
    --running_;
    emit finished(name, {ApplyOutcome::End::Left, {}, {}});
    emit ended(generation, name, {ApplyOutcome::End::Left, {}, {}}, {});
    co_return;
  }
  const DeviceHandle device = store_->state().device;
  const QString serial = store_->state().deviceSn;
  // The apply's commands never carry "GEAR=0,", and the upload sends the profile's curve.
  PageHost host(store_, false, profile.curve);
  auto end = [&](ApplyOutcome outcome) {
    if (!self) return;
    --self->running_;
    emit self->finished(name, outcome);
    emit self->ended(generation, name, outcome, host.log());
  };
  auto left = [&] { return !store || !store->holds(device); };
  // Why the apply must not send its next unit, if it must not.
  auto stopped = [&]() -> std::optional<ApplyOutcome> {
    if (self && self->stoppedByHand_ == generation) {
      return ApplyOutcome{ApplyOutcome::End::Superseded, {}, kStoppedByHand};
    }
    if (!self || generation != self->generation_) {
      return ApplyOutcome{ApplyOutcome::End::Superseded, {}, {}};
    }
    if (left()) return ApplyOutcome{ApplyOutcome::End::Left, {}, {}};
    return std::nullopt;
  };

  ProfilePlan plan = planProfile(profile, fanHoldsCurve);
  std::vector<FanCommand> commands = plan.gearPwm;
  // One unit at a time: a command's failure ends the apply with that command named.
  auto sendUnit = [&](const FanCommand& command) -> QCoro::Task<std::optional<ApplyOutcome>> {
    const auto turn = co_await store->sendQueue().turn();
    // Gone while it waited for its turn: the checks before the next unit tell how it ended.
    if (!self || !store) co_return std::nullopt;
    // A change by hand or another apply may have gone first in the queue: it wins.
    if (auto stop = stopped()) co_return stop;
    self->inUnit_ = true;
    std::exception_ptr failure;
    try {
      co_await sendToPage(store, &host, device, command);
    } catch (const RunEndedError&) {
      throw;
    } catch (...) {
      failure = std::current_exception();
    }
    if (store && store->holds(device)) store->setState([](HomeState& s) { s.busy = false; });
    if (self) {
      self->inUnit_ = false;
      emit self->unitEnded();
    }
    if (failure) {
      co_return ApplyOutcome{ApplyOutcome::End::Failed, command.text(false),
                             failureReason(failure)};
    }
    co_return std::nullopt;
  };

  for (const FanCommand& command : commands) {
    if (auto stop = stopped()) co_return end(*stop);
    if (auto failed = co_await sendUnit(command)) co_return end(*failed);
  }
  if (plan.curve) {
    if (auto stop = stopped()) co_return end(*stop);
    auto turn = co_await store->sendQueue().turn();
    if (!self) co_return;
    if (auto stop = stopped()) co_return end(*stop);
    // The Curve page shows the curve the fan now holds.
    CurveFileWork::apply(*store, *plan.curve);
    self->inUnit_ = true;
    const UploadOutcome upload = co_await uploadToPage(store, &host, device);
    turn.reset();
    if (self) {
      self->inUnit_ = false;
      emit self->unitEnded();
    }
    if (upload.anotherDeviceChosen) co_return end({ApplyOutcome::End::Left, {}, {}});
    if (!upload.succeeded()) {
      co_return end({ApplyOutcome::End::Failed, uploadOutcomeText(upload), upload.firstFailure});
    }
    // An automatic switch to this curve later leaves the upload out only if this is known.
    FanMemory::rememberUploadedCurve(serial, *plan.curve);
  }
  if (auto stop = stopped()) co_return end(*stop);
  if (auto failed = co_await sendUnit(plan.gear)) co_return end(*failed);
  if (!self) co_return;
  if (auto stop = stopped()) co_return end(*stop);
  if (store && store->holds(device)) {
    const int gear = profile.gear;
    store->setState(
        [gear](HomeState& s) { s.selectedGear = gear == FanLimits::kNoGear ? -1 : gear - 1; });
  }

  const bool shown = co_await telemetryShows(store, profile);
  if (auto stop = stopped()) co_return end(*stop);
  if (!shown) {
    co_return end({ApplyOutcome::End::NotShown, {}, profileCheck(profile).missedText()});
  }
  end({ApplyOutcome::End::Applied, {}, {}});
}

QCoro::Task<bool> ProfileApplier::telemetryShows(QPointer<HomeStore> store, Profile profile) {
  if (!store) co_return false;
  const ProfileCheck check = profileCheck(profile);
  // A window hidden in the tray slows the page's frames to one a second: the check takes them all.
  const std::shared_ptr<void> fullPace = store->pace().holdFullPace();
  RunWait answered;
  bool shown = false;
  auto look = [&](const TelemetryFrame& frame) {
    if (!shown && check.shownBy(frame)) {
      shown = true;
      answered.wake();
    }
  };
  // The page's frames, or with "Current Data" off a reading for the check alone: the switch stays
  // off.
  const auto listening =
      store->frames().listen(look, [&answered](const QString&) { answered.wake(); });
  // A page that goes away shows nothing more; after a change by hand it shows the hand's choice.
  connect(store.data(), &QObject::destroyed, &answered, &RunWait::wake);
  connect(this, &ProfileApplier::handStopped, &answered, &RunWait::wake);
  QTimer timeUp;
  timeUp.setSingleShot(true);
  connect(&timeUp, &QTimer::timeout, &answered, &RunWait::wake);
  timeUp.start(std::chrono::milliseconds(kProfileCheckMs));
  co_await answered;
  co_return shown;
}

}  // namespace aerolux
