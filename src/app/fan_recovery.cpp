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

}  // namespace

FanRecovery::FanRecovery(HomeStore* store, QObject* parent)
    : QObject(parent), store_(store), search_(new FanSearch(this)) {
  connect(store_, &HomeStore::telemetryFailed, this, &FanRecovery::fanLost);
  connect(search_, &FanSearch::found, this, &FanRecovery::fanBack);
}

FanRecovery::~FanRecovery() = default;

void FanRecovery::fanLost(const OpenFailure& failure) {
  const HomeState& s = store_->state();
  if (s.waitingForFan || s.device.isNull()) return;
  const DeviceHandle dead = s.device;
  store_->stopNotify();
  if (dead.isOpen()) detach(DeviceHandle(dead).close());
  const QString sn = s.deviceSn;
  // The reconnect opens it again once it identifies, which it cannot while another program holds
  // it.
  const QString status =
      failure.kind == OpenFailureKind::HeldByAnotherProgram
          ? QStringLiteral("Waiting for the fan %1: %2 It is opened again as soon as it is free.")
                .arg(sn, failure.message)
          : QStringLiteral(
                "Waiting for the fan %1: it is gone (unplugged?). It is opened again as "
                "soon as it is back.")
                .arg(sn);
  store_->setState([&status](HomeState& st) {
    st.waitingForFan = true;
    st.pageStatus = PageStatus{status, PageStatus::Kind::Status};
  });
  search_->start(sn);
}

void FanRecovery::fanBack(const DeviceEntry& entry) {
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
}

QCoro::Task<> FanRecovery::checkFanAfterFailedWrite(DeviceHandle device) {
  QPointer<FanRecovery> self(this);
  const QList<DeviceHandle> present = co_await listDevices();
  if (!self || !self->store_->state().device.sameObject(device)) co_return;
  for (const DeviceHandle& listed : present) {
    if (listed.path() == device.path()) co_return;
  }
  self->fanLost();
}

}  // namespace aerolux
