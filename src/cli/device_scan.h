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

// Lists and identifies every device once, through the window's discovery: a scan at once, and
// the result when every fan and meter has been identified, failed to open or given up (devices of
// other products are not waited for), or `cap` has passed. In enumeration order, one per path.
// With `fansOnly`, meters are not waited for either (choosing a fan by its serial needs only the
// fans), and are returned without an outcome. A device that fails to open is told in its
// `problem`; only with `tellFailures` also on stderr as it happens.
QCoro::Task<QList<ScannedDevice>> scanDevices(std::chrono::milliseconds cap, bool fansOnly = false,
                                              bool tellFailures = false);

// Loads the device library on first use: a command that the running console carries out loads
// none, so that it neither needs one nor touches the fan. A failure is a CliError.
void loadHidapi();

// The devices of one enumeration, one per path (hidraw may list an interface twice).
QCoro::Task<QList<DeviceHandle>> enumerateDevices();

}  // namespace aerolux::cli
