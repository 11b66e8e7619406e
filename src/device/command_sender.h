#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <exception>
#include <vector>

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
  // closed device, without trying to open the dead one.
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
QCoro::Task<> send(CommandHost* host, DeviceHandle device, FanCommand command);

// How each command of a batch ended, in the order given: its failure, or null when it was
// written and marked. Once the host itself has gone there is nobody to mark or tell: a command
// not yet written then stays unwritten with a null outcome too.
using SendOutcomes = std::vector<std::exception_ptr>;

// Sends the commands as send does each of them, but paced as one: all log
// lines at once, one wait, the writes back to back in the order given, one wait, then the OK marks
// in that order. The order on the wire follows from this alone; separate sends of equal waits
// would depend on their timers firing in the order they were started, which Windows does not keep.
// Every write is attempted whatever became of the ones before it. The task itself never fails.
// No commands: no outcomes, and the device is neither opened nor waited for.
QCoro::Task<SendOutcomes> sendBatch(CommandHost* host, DeviceHandle device,
                                    std::vector<FanCommand> commands);

}  // namespace aerolux
