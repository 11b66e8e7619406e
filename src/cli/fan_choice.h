#pragma once

#include <QCoro/QCoroTask>

#include "command.h"
#include "device_handle.h"

namespace aerolux::cli {

struct ChosenFan {
  DeviceHandle device;
  QString sn;  // empty unless the fan had to be identified to be chosen
  // "fan VT2A01 (path)" or "fan at path", for messages.
  QString describe() const;
};

// "fan VT2A01 (path)" or "fan at path" while its serial is not known: how every message names a
// fan, whoever opened it.
QString fanText(const QString& sn, const QString& path);

// The fan a command acts on: the one with --path, the one whose frames carry --serial, or the only
// fan on the bus. A CliError lists the fans when there is none to choose or the choice is open.
QCoro::Task<ChosenFan> chooseFan(const Invocation& call);

// Opens the chosen fan; a failure is a CliError that says which fan and why.
QCoro::Task<> openFan(const ChosenFan& fan);
// Closes it if it is open; a failure goes to stderr but does not change the command's outcome.
QCoro::Task<> closeFan(const ChosenFan& fan);

}  // namespace aerolux::cli
