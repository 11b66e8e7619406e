#include "fan_recovery.h"

#include <QPointer>
#include <QTimer>

#include "fan_search.h"
#include "hid_access.h"
#include "home_store.h"
#include "unhandled_error.h"

namespace aerolux {
namespace {

// How long the status says that a lost fan is back.
constexpr int kBackNoticeMs = 5000;

// What the status says while the page waits for its fan: a fan that is gone is waited for; one
// that is there and refused needs the user, or another program, to let it go.
PageStatus waitingStatus(const QString& sn, const std::optional<OpenFailure>& refusal) {
  if (!refusal) {
    return PageStatus{QStringLiteral("Waiting for the fan %1: it is gone (unplugged?). It is "
                                     "opened again as soon as it is back.")
                          .arg(sn),
                      PageStatus::Kind::Status};
  }
  QString why = refusal->message;
  if (!why.endsWith(u'.')) why += u'.';
  // The search opens it once it identifies, which it cannot while another program holds it.
  const QString text =
      refusal->kind == OpenFailureKind::HeldByAnotherProgram
          ? QStringLiteral("Waiting for the fan %1: %2 It is opened again as soon as it is free.")
          : QStringLiteral(
                "Waiting for the fan %1: %2 It is opened by itself as soon as it can be.");
  return PageStatus{text.arg(sn, why), PageStatus::Kind::Error};
}

}  // namespace

FanRecovery::FanRecovery(HomeStore* store, QObject* parent)
    : QObject(parent), store_(store), search_(new FanSearch(this)) {
  connect(store_, &HomeStore::telemetryFailed, this, &FanRecovery::fanLost);
  connect(store_, &HomeStore::openFailed, this, &FanRecovery::fanNotOpened);
  connect(search_, &FanSearch::found, this, &FanRecovery::fanBack);
  connect(search_, &FanSearch::refused, this, [this](const OpenFailure& failure) {
    earlierFanMissing(failure);
    showWhy(failure);
  });
  connect(search_, &FanSearch::gone, this, [this] {
    earlierFanMissing(std::nullopt);
    showWhy(std::nullopt);
  });
}

FanRecovery::~FanRecovery() = default;

void FanRecovery::fanLost(const OpenFailure& failure) {
  // A stream that fails has had its open: only another program that holds the fan refuses it
  // while it is there (Windows); any other failure means it went away.
  waitForFan(failure.kind == OpenFailureKind::HeldByAnotherProgram
                 ? std::optional<OpenFailure>(failure)
                 : std::nullopt);
}

void FanRecovery::fanNotOpened(const OpenFailure& failure) { waitForFan(failure); }

void FanRecovery::waitForFan(const std::optional<OpenFailure>& refusal) {
  const HomeState& s = store_->state();
  if (s.device.isNull()) return;
  if (s.waitingForFan) {
    showWhy(refusal);
    return;
  }
  const DeviceHandle dead = s.device;
  store_->stopNotify();
  if (dead.isOpen()) detach(DeviceHandle(dead).close());
  const PageStatus status = waitingStatus(s.deviceSn, refusal);
  store_->setState([&status](HomeState& st) {
    st.waitingForFan = true;
    st.pageStatus = status;
  });
  search_->start(s.deviceSn, dead.info());
}

void FanRecovery::showWhy(const std::optional<OpenFailure>& refusal) {
  const HomeState& s = store_->state();
  if (!s.waitingForFan) return;
  const PageStatus status = waitingStatus(s.deviceSn, refusal);
  if (s.pageStatus == status) return;
  store_->setState([&status](HomeState& st) { st.pageStatus = status; });
}

void FanRecovery::lookForEarlierFan(const QString& serial, const DeviceHandle& remembered) {
  if (serial.isEmpty() || !store_->state().device.isNull()) return;
  earlierSerial_ = serial;
  earlier_ = remembered;
  search_->start(serial, remembered.info());
}

void FanRecovery::earlierFanMissing(const std::optional<OpenFailure>& refusal) {
  if (earlierSerial_.isEmpty() || store_->state().waitingForFan) return;
  const PageStatus status = waitingStatus(earlierSerial_, refusal);
  store_->setState([this, &status](HomeState& s) {
    s.deviceSn = earlierSerial_;
    s.device = earlier_;
    s.waitingForFan = true;
    s.pageStatus = status;
  });
}

void FanRecovery::fanBack(const DeviceEntry& entry) {
  if (!earlierSerial_.isEmpty()) {
    if (entry.sn != earlierSerial_) return;
    earlierSerial_.clear();
    earlier_ = {};
    emit earlierFanFound(entry);
    return;
  }
  if (!store_->state().waitingForFan || entry.sn != store_->state().deviceSn) return;
  const bool streaming = store_->state().notifyOn;
  // A send while the page waited may have opened the old handle again: one handle only.
  const DeviceHandle old = store_->state().device;
  if (old.isOpen() && !old.sameObject(entry.device)) detach(DeviceHandle(old).close());
  store_->setState([&entry](HomeState& s) {
    s.device = entry.device;
    s.waitingForFan = false;
  });
  if (streaming) {
    store_->resumeNotify(entry.device);
  } else {
    detach(DeviceHandle(entry.device).open());
  }
  // Said in the status for a few seconds, unless something more pressing took its place.
  const PageStatus back{
      QStringLiteral("The fan %1 is back%2.")
          .arg(entry.sn, streaming ? QStringLiteral("; its telemetry goes on") : QString()),
      PageStatus::Kind::Status};
  if (!store_->state().pageStatus) store_->setState([&back](HomeState& s) { s.pageStatus = back; });
  QPointer<HomeStore> store(store_);
  QTimer::singleShot(kBackNoticeMs, store_, [store, back] {
    if (store && store->state().pageStatus == back) {
      store->setState([](HomeState& s) { s.pageStatus.reset(); });
    }
  });
  emit fanReturned();
}

QCoro::Task<> FanRecovery::checkFanAfterFailedWrite(DeviceHandle device) {
  QPointer<FanRecovery> self(this);
  const QList<DeviceHandle> present = co_await listDevices();
  // The listing takes time: the page may have gone or moved to another device, whose state must
  // not be marked as lost.
  if (!self || !self->store_->state().device.sameObject(device)) co_return;
  for (const DeviceHandle& listed : present) {
    // Still listed means that the write failed for some other reason, so no wait begins.
    if (listed.path() == device.path()) co_return;
  }
  self->fanLost();
}

}  // namespace aerolux
