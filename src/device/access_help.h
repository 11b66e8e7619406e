#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

#include "device_errors.h"

// What the person at the computer is told when a device cannot be opened. The window, aeroluxctl
// and the hidstack probe all take their words from here, so that a user reads the same thing
// wherever the open failed.

namespace aerolux {

// The short reason a device dialog row or a list line shows for a device that cannot be opened
// for lack of permission.
QString noPermissionReason();

// Decides from the errno that hid_open_path left behind and, where the path is a device node,
// from access(2) on it. hidapi's error text is never read: it comes from strerror, which is
// translated under other locales.
OpenFailureKind classifyOpenFailure(const QByteArray& path, int openErrno);

// The message of a failed open: for a missing permission a plain sentence that names the fix,
// otherwise "Failed to open hid device. Error: " and hidapi's text.
QString openFailureMessage(OpenFailureKind kind, const QString& product, const QByteArray& path,
                           const QString& hidapiText);

// One failed open, classified, with the reason to show beside the device.
struct OpenFailure {
  OpenFailureKind kind = OpenFailureKind::Other;
  QString reason;   // noPermissionReason(), or the failure's own message
  QString message;  // the failure's whole message (for the console and the window)

  bool noPermission() const { return kind == OpenFailureKind::NoPermission; }
};

// Classifies what an open threw: a DeviceOpenError by its kind, anything else as Other with its
// text.
OpenFailure describeOpenFailure(std::exception_ptr error);

// The one explanation of the fix for devices that cannot be opened for lack of permission: the
// udev rule the package installs, and for a build from source the commands that install it.
QString accessHelpText();

}  // namespace aerolux
