/*
 * Sorts the listed devices by product string, then has a Discovery open and query them and reports
 * the serial of each awaited one or why it has none. The discovery's signals and a timer wake the
 * waiting coroutine, which then copies what the discovery knows into the result. The wait ends
 * when each awaited device has an outcome, the discovery settles or the cap runs out.
 */
#include "device_scan.h"

#include <QHash>
#include <QSet>

#include "access_help.h"
#include "cli_error.h"
#include "device_errors.h"
#include "discovery.h"
#include "hid_access.h"
#include "output.h"
#include "wakeup.h"

namespace aerolux::cli {

// Goes by the product string alone, so a fan listed without its strings comes out as Other;
// callers ask listedWithoutAccess to tell such an entry apart.
ScannedDevice::Kind kindOf(const DeviceHandle& device) {
  const QString product = device.productString();
  if (isFanProduct(product)) return ScannedDevice::Kind::Fan;
  if (isMeterProduct(product)) return ScannedDevice::Kind::Meter;
  return ScannedDevice::Kind::Other;
}

void loadHidapi() {
  if (HidAccess::instance()) return;
  try {
    HidAccess::registerWith();
  } catch (const DeviceError& e) {
    throw deviceFailure(QStringLiteral("cannot load hidapi: %1").arg(e.message()));
  }
}

// A repeated handle is dropped and its first place kept, so the order of the listing carries
// through to scanDevices' result.
QCoro::Task<QList<DeviceHandle>> enumerateDevices() {
  loadHidapi();
  const QList<DeviceHandle> listed = co_await listDevices();
  QList<DeviceHandle> devices;
  for (const DeviceHandle& device : listed) {
    if (!devices.contains(device)) devices.append(device);
  }
  co_return devices;
}

namespace {

QString queryProblem(const QString& why) {
  return QStringLiteral("cannot send it the queries: %1").arg(why);
}

}  // namespace

QCoro::Task<QList<ScannedDevice>> scanDevices(std::chrono::milliseconds cap, bool fansOnly,
                                              bool tellFailures) {
  const QList<DeviceHandle> devices = co_await enumerateDevices();
  QList<ScannedDevice> result;
  // Listed with no strings because this user may not open them (libusb): the discovery's open
  // tells why, as it does for a fan on hidraw.
  QSet<QByteArray> withoutAccess;
  for (const DeviceHandle& device : devices) {
    ScannedDevice scanned{device, kindOf(device), false, {}, {}, {}};
    // Asked before the kind, because such a device is of kind Other too and the next branch would
    // call it neither a fan nor a meter. Its problem stays empty until collect fills it in.
    if (listedWithoutAccess(device.info())) {
      withoutAccess.insert(device.path());
    } else if (scanned.kind == ScannedDevice::Kind::Other) {
      // Nothing identifies such a device: it is not waited for.
      scanned.problem = QStringLiteral("neither a fan nor a meter");
    }
    result.append(scanned);
  }
  auto awaited = [fansOnly, &withoutAccess](const ScannedDevice& d) {
    if (fansOnly) return d.kind == ScannedDevice::Kind::Fan;
    return d.kind != ScannedDevice::Kind::Other || withoutAccess.contains(d.device.path());
  };
  if (std::none_of(result.begin(), result.end(), awaited)) co_return result;

  Discovery discovery(nullptr, Discovery::Scanning::OnRequest, Discovery::OpenFailures::Kept);
  Wakeup wakeup;
  // The result carries each failed open and each meter that could not be queried; stderr repeats
  // it, once per device and naming it, only when asked to.
  QSet<QByteArray> toldUnopened;
  QSet<QByteArray> toldUnqueried;
  if (tellFailures) {
    QObject::connect(&discovery, &Discovery::changed, &discovery, [&] {
      // The signal can come again while a device is still in these lists, so the paths already
      // told are remembered.
      for (const UnopenedDevice& unopened : discovery.unopened()) {
        if (toldUnopened.contains(unopened.device.path())) continue;
        toldUnopened.insert(unopened.device.path());
        output::error(unopened.failure.message);
      }
      for (const DeviceHandle& device : discovery.unidentified()) {
        const QString why = discovery.whyUnidentified(device);
        if (why.isEmpty() || toldUnqueried.contains(device.path())) continue;
        toldUnqueried.insert(device.path());
        output::error(
            QStringLiteral("%1 (%2): %3")
                .arg(device.productString(), QString::fromUtf8(device.path()), queryProblem(why)));
      }
    });
  }
  // Connected and started before the scan, so that signals raised during scanNow reach the wakeup
  // and the cap counts the scan's own time.
  SteadyTimer capTimer;
  QObject::connect(&capTimer, &SteadyTimer::timeout, &wakeup, &Wakeup::wake);
  QObject::connect(&discovery, &Discovery::changed, &wakeup, &Wakeup::wake);
  QObject::connect(&discovery, &Discovery::settled, &wakeup, &Wakeup::wake);
  capTimer.start(cap);
  co_await discovery.scanNow();

  // Fills in what the discovery knows of each awaited device; true when all have an outcome.
  auto collect = [&] {
    bool all = true;
    for (ScannedDevice& scanned : result) {
      if (!awaited(scanned)) continue;
      // Each pass works the outcome out afresh, so a problem noted earlier does not stay on a
      // device that has been identified since.
      scanned.problem.clear();
      for (const DeviceEntry& entry : discovery.entries()) {
        if (entry.device != scanned.device) continue;
        scanned.device = entry.device;
        scanned.identified = true;
        scanned.sn = entry.sn;
        scanned.fw = entry.fw;
      }
      if (scanned.identified) continue;
      for (const UnopenedDevice& unopened : discovery.unopened()) {
        if (unopened.device == scanned.device) scanned.problem = unopened.failure.reason;
      }
      if (scanned.problem.isEmpty() && discovery.unidentified().contains(scanned.device)) {
        const QString why = discovery.whyUnidentified(scanned.device);
        scanned.problem = why.isEmpty() ? QStringLiteral("did not identify within %1 s")
                                              .arg(Discovery::kAttemptLimitMs / 1000.0)
                                        : queryProblem(why);
      }
      // Neither identified nor failed means still pending, and one such device keeps the wait
      // going.
      if (scanned.problem.isEmpty()) all = false;
    }
    // The wait calls this before it looks at the discovery and the timer, so what came with the
    // last wake is gathered even when the cap has run out.
    return all;
  };
  while (!collect() && !discovery.isSettled() && capTimer.isActive()) co_await wakeup.next();
  // A device still pending after the wait gets its reason here: a cap of 5000 ms gives "did not
  // identify within 5 s".
  for (ScannedDevice& scanned : result) {
    if (awaited(scanned) && !scanned.identified && scanned.problem.isEmpty()) {
      scanned.problem = QStringLiteral("did not identify within %1 s").arg(cap.count() / 1000.0);
    }
  }
  co_return result;
}

}  // namespace aerolux::cli
