#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

#include "device_handle.h"

namespace aerolux::cli {

// One device of vendor 0x0716 as the device dialog would list it after identification.
struct ScannedDevice {
  enum class Kind { Fan, Meter, Other };
  DeviceHandle device;
  Kind kind = Kind::Other;
  bool identified = false;
  QString sn;                 // when identified
  std::optional<QString> fw;  // meters only
  QString problem;            // why it was not identified, when it was not
};

ScannedDevice::Kind kindOf(const DeviceHandle& device);

// Lists and identifies every device once, through the window's discovery. Returns when every
// identification has ended or `cap` has passed, in enumeration order, one entry per path.
QCoro::Task<QList<ScannedDevice>> scanDevices(std::chrono::milliseconds cap);

// The devices of one enumeration, one per path (hidraw may list an interface twice).
QCoro::Task<QList<DeviceHandle>> enumerateDevices();

}  // namespace aerolux::cli
