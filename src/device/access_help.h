#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

#include "device_errors.h"
#include "device_handle.h"

// What the person at the computer is told when a device cannot be opened. The window, aeroluxctl
// and the hidstack probe all take their words from here, so that a user reads the same thing
// wherever the open failed. Linux and Windows differ here (nodes and udev against a program that
// holds the device); access_help.cpp holds both.

namespace aerolux {

// The short reason a device dialog row or a list line shows for a device that cannot be opened
// for lack of permission.
QString noPermissionReason();
// The same for a device that another program holds (Windows).
QString heldElsewhereReason();

// Decides by the rules below for the system the program runs on: on Windows by the error code in
// hidapi's text alone; on Linux by that code too (the simulator's Windows stack writes one), then
// by the errno that hid_open_path left behind and, where the path has a device node (a hidraw
// node, or the USB node of a libusb path found through sysfs), by access(2) on it.
OpenFailureKind classifyOpenFailure(const QByteArray& path, int openErrno,
                                    const QString& hidapiText = {});

// The rule of each system, as pure functions that every tree compiles, so that both are tested
// wherever the tests run.
//
// Windows: the error code that its backend writes into hidapi's text ("<call>: (0x%08X) ...")
// tells that another program holds the device; Windows has no device nodes, hidapi leaves errno
// alone there, and nothing tells of a missing permission.
OpenFailureKind classifyWindowsOpenFailure(const QString& hidapiText);
// Linux: hidapi's text comes from strerror, which is translated under other locales, so the errno
// of the failed open tells; hidapi may have changed errno after its failed open(2), and the
// libusb backend keeps none, so a node that exists and refuses this user tells the same.
OpenFailureKind classifyLinuxOpenFailure(int openErrno, bool nodeRefusesThisUser);

// hidapi's libusb backend lists a device that it may not open with no strings at all: true for
// such an entry of the maker's vendor id whose USB node this user may not open.
bool listedWithoutAccess(const DeviceInfo& info);

// The maker's USB devices that are connected but have no hidraw node and are not among `listed`:
// a program on hidapi's libusb backend holds them (it detaches the kernel's driver), so a program
// on hidraw finds nothing there. Their sysfs names ("1-1"); none where there is no sysfs.
QStringList heldThroughLibusb(const QList<DeviceHandle>& listed);
// What to say instead of "no device" when heldThroughLibusb found some.
QString heldThroughLibusbMessage(const QStringList& held);

// The message of a failed open: for a missing permission a plain sentence that names the fix,
// otherwise "Failed to open hid device. Error: " and hidapi's text (see hidFailureReason).
QString openFailureMessage(OpenFailureKind kind, const QString& product, const QByteArray& path,
                           const QString& hidapiText);

// One failed open, classified, with the reason to show beside the device.
struct OpenFailure {
  OpenFailureKind kind = OpenFailureKind::Other;
  QString reason;   // noPermissionReason(), heldElsewhereReason(), or the failure's own message
  QString message;  // the failure's whole message (for the console and the window)

  bool noPermission() const { return kind == OpenFailureKind::NoPermission; }
  // The dialog explains these below its list (accessHelpText).
  bool needsAccessHelp() const { return kind != OpenFailureKind::Other; }
};

// Classifies what an open threw: a DeviceOpenError by its kind, anything else as Other with its
// text.
OpenFailure describeOpenFailure(std::exception_ptr error);

// The one explanation of the fix for devices that cannot be opened for lack of access, for the
// system the program runs on: one of the two below.
QString accessHelpText();
// Linux: the udev rule the package installs, and for a build from source the commands that
// install it.
QString linuxAccessHelpText();
// Windows: that another program holds the device.
QString windowsAccessHelpText();

}  // namespace aerolux
