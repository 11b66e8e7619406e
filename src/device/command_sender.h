#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>

#include "device_handle.h"
#include "fan_commands.h"

namespace aerolux {

// Waits before and after every command write. The fan needs the gap between reports.
constexpr int kCommandPaceMs = 100;

// Where a command's progress is recorded: the send log, the busy flag and the "Safely Ctrl" choice
// live in the host's state. A host that goes away mid-send simply stops receiving updates.
class CommandHost : public QObject {
 public:
  using QObject::QObject;
  virtual bool safelyCtrl() const = 0;
  // Whether the host still works with `device` (the same object, not only the same path). A send
  // to a device the host has left never opens it again and never touches the host's state.
  virtual bool holds(const DeviceHandle& device) const {
    (void)device;
    return true;
  }
  // Whether the host's device went away and the host waits for it: a send then fails as on a
  // device it has left, without trying to open the dead one (an upload says so once).
  virtual bool waitsFor(const DeviceHandle& device) const {
    (void)device;
    return false;
  }
  // One state update: busy on, `line` inserted at the top of the send log, log scrolled to the top.
  virtual void sendStarted(const QString& line) = 0;
  // One state update: `suffix` appended to whatever line is on top of the log now (none when the
  // log was emptied meanwhile), log scrolled to the top.
  virtual void sendSucceeded(const QString& suffix) = 0;
};

// Local time as "2024-03-05 09:07:02.004017"; the last three (microsecond) digits are left out
// when they are all zero.
QString sendLogTimestamp(std::chrono::system_clock::time_point when);

// Sends one command: log line, open if needed, wait, write one report, wait, OK mark. Completes
// with the failure of the open or the write if one failed. Sets busy; the caller clears it.
// Once the host has left the device the send goes no further and fails with DeviceLeftError.
QCoro::Task<> send(CommandHost* host, DeviceHandle device, QString key, int value);

}  // namespace aerolux
