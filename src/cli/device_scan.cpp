#include "device_scan.h"

#include <QHash>
#include <QTimer>

#include "discovery.h"
#include "hid_access.h"
#include "wakeup.h"

namespace aerolux::cli {

ScannedDevice::Kind kindOf(const DeviceHandle& device) {
  const QString product = device.productString();
  if (product == QStringLiteral("Ventaro")) return ScannedDevice::Kind::Fan;
  if (product.contains(QStringLiteral("MAVEK"))) return ScannedDevice::Kind::Meter;
  return ScannedDevice::Kind::Other;
}

QCoro::Task<QList<DeviceHandle>> enumerateDevices() {
  const QList<DeviceHandle> listed = co_await listDevices();
  QList<DeviceHandle> devices;
  for (const DeviceHandle& device : listed) {
    if (!devices.contains(device)) devices.append(device);
  }
  co_return devices;
}

QCoro::Task<QList<ScannedDevice>> scanDevices(std::chrono::milliseconds cap) {
  const QList<DeviceHandle> devices = co_await enumerateDevices();
  QList<ScannedDevice> result;
  int awaited = 0;
  for (const DeviceHandle& device : devices) {
    ScannedDevice scanned{device, kindOf(device), false, {}, {}, {}};
    if (scanned.kind == ScannedDevice::Kind::Other) {
      scanned.problem = QStringLiteral("neither a fan nor a meter");
    } else {
      ++awaited;
    }
    result.append(scanned);
  }
  if (awaited == 0) co_return result;

  Wakeup wakeup;
  Discovery discovery;
  // The discovery's first scan comes one period after its start.
  QTimer capTimer;
  capTimer.setSingleShot(true);
  QObject::connect(&capTimer, &QTimer::timeout, &wakeup, &Wakeup::wake);
  capTimer.start(std::chrono::milliseconds(Discovery::kScanPeriodMs) + cap);
  QObject::connect(&discovery, &Discovery::changed, &wakeup, &Wakeup::wake);

  auto identified = [&] {
    int found = 0;
    for (const DeviceEntry& entry : discovery.entries()) {
      if (devices.contains(entry.device)) ++found;
    }
    return found;
  };
  while (capTimer.isActive() && identified() < awaited) co_await wakeup.next();

  const QList<DeviceEntry> entries = discovery.entries();
  for (ScannedDevice& scanned : result) {
    if (scanned.kind == ScannedDevice::Kind::Other) continue;
    const auto at = std::find_if(entries.begin(), entries.end(), [&](const DeviceEntry& entry) {
      return entry.device == scanned.device;
    });
    if (at == entries.end()) {
      scanned.problem = QStringLiteral("did not identify within %1 s").arg(cap.count() / 1000.0);
      continue;
    }
    scanned.device = at->device;
    scanned.identified = true;
    scanned.sn = at->sn;
    scanned.fw = at->fw;
  }
  co_return result;
}

}  // namespace aerolux::cli
