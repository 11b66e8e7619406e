/*
 * Sorts a failed open of a HID device into a kind and finds the words shown for it.
 * classifyOpenFailure weighs hidapi's text and, off Windows, then errno and the device node;
 * openFailureMessage words the result. describeOpenFailure takes a thrown error apart again into
 * kind, reason and message. Two further checks work from the device list instead of a failed open.
 * Nothing is remembered between calls: node checks ask the file system afresh.
 */
#include "access_help.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QFile>
#include <cerrno>

#include "hid_access.h"
#include "hid_failure_text.h"
#include "unhandled_error.h"
#include "usb_sysfs.h"

namespace aerolux {
namespace {

#if defined(_WIN32)
// Windows has no device nodes.
bool nodeRefusesThisUser(const QByteArray&) { return false; }
#else
bool nodeRefusesThisUser(const QByteArray& node) {
  struct stat info {};
  // stat comes first so that a node that has vanished does not count as a refusal. errno is read
  // only after access has failed, so it is the one access set. Both rights are asked for together:
  // a node that may be read but not written is refused too.
  return ::stat(node.constData(), &info) == 0 && ::access(node.constData(), R_OK | W_OK) != 0 &&
         (errno == EACCES || errno == EPERM);
}
#endif

// Only Linux refuses a device for lack of permission (see nodeRefusesThisUser).
QString noPermissionMessage(const QString& what, const QByteArray& path) {
  // Both values go into one arg call, so a "%2" inside a product name is not taken for a
  // placeholder.
  return QStringLiteral(
             "No permission to open %1 (%2). Install the udev rule 71-aerolux.rules that the "
             "aerolux package brings, then unplug the device and plug it in again.")
      .arg(what, QString::fromLocal8Bit(path));
}

// The file system node behind a path: a hidraw node as it is, the libusb backend's "1-2:1.0" by
// its USB node; none for other paths (the simulator's).
QByteArray nodeOf(const QByteArray& path) {
  if (path.startsWith('/')) return path;
  // An empty result means there is no node to ask; callers test for that before they call
  // nodeRefusesThisUser.
  return QFile::encodeName(usbNodeOf(libusbDeviceName(path)));
}

}  // namespace

QString noPermissionReason() { return QStringLiteral("No permission"); }

QString heldElsewhereReason() { return QStringLiteral("In use by another program"); }

OpenFailureKind classifyWindowsOpenFailure(const QString& hidapiText) {
  return meansHeldByAnotherProgram(classifyHidapiText(hidapiText))
             ? OpenFailureKind::HeldByAnotherProgram
             : OpenFailureKind::Other;
}

// The parameter hides the function of the same name: it is an answer already obtained. With errno
// 0 and true the result is NoPermission, with ENOENT and false it is Other.
OpenFailureKind classifyLinuxOpenFailure(int openErrno, bool nodeRefusesThisUser) {
  if (openErrno == EACCES || openErrno == EPERM || nodeRefusesThisUser) {
    return OpenFailureKind::NoPermission;
  }
  return OpenFailureKind::Other;
}

OpenFailureKind classifyOpenFailure(const QByteArray& path, int openErrno,
                                    const QString& hidapiText) {
  const OpenFailureKind told = classifyWindowsOpenFailure(hidapiText);
#if defined(_WIN32)
  // hidapi leaves errno alone there, whatever it holds is not the open's.
  (void)path;
  (void)openErrno;
  return told;
#else
  // A code found in the text wins over errno, even over EACCES.
  if (told != OpenFailureKind::Other) return told;
  const QByteArray node = nodeOf(path);
  // openErrno is a copy, so the stat and access calls made here cannot disturb it by setting
  // errno.
  return classifyLinuxOpenFailure(openErrno, !node.isEmpty() && nodeRefusesThisUser(node));
#endif
}

bool listedWithoutAccess(const DeviceInfo& info) {
  // A single non-empty string rules the entry out before any file system lookup.
  if (info.vendor_id != kVendorId || !info.product_string.isEmpty() ||
      !info.manufacturer_string.isEmpty() || !info.serial_number.isEmpty()) {
    return false;
  }
  const QByteArray node = nodeOf(info.path);
  return !node.isEmpty() && nodeRefusesThisUser(node);
}

QStringList heldThroughLibusb(const QList<DeviceHandle>& listed) {
  QStringList held = makerDevicesWithoutHidraw();
  // Removing a name that is already gone changes nothing, so a device listed once per interface
  // needs no special case.
  for (const DeviceHandle& device : listed) held.removeAll(libusbDeviceName(device.path()));
  return held;
}

// The list must not be empty, or the sentence names no device.
QString heldThroughLibusbMessage(const QStringList& held) {
  return QStringLiteral(
             "The maker's USB device %1 is connected but has no hidraw node: another program "
             "holds it through hidapi's libusb backend, which takes the device from the kernel's "
             "driver while it holds it. Close that program; the device is listed again once it "
             "lets go.")
      .arg(held.join(QStringLiteral(", ")));
}

QString openFailureMessage(OpenFailureKind kind, const QString& product, const QByteArray& path,
                           const QString& hidapiText) {
  if (kind == OpenFailureKind::NoPermission) {
    return noPermissionMessage(product.isEmpty() ? QStringLiteral("the device") : product, path);
  }
  // HeldByAnotherProgram comes through here as well; hidFailureReason words it from the text.
  return QStringLiteral("Failed to open hid device. Error: ") +
         hidFailureReason(HidOperation::Open, hidapiText);
}

// The error must not be null, since rethrowing a null exception_ptr is undefined.
OpenFailure describeOpenFailure(std::exception_ptr error) {
  OpenFailure failure;
  failure.message = describeError(error);
  try {
    // Rethrowing is how the type behind the pointer is reached; anything but a DeviceOpenError
    // leaves the kind at its default, Other.
    std::rethrow_exception(error);
  } catch (const DeviceOpenError& e) {
    failure.kind = e.kind();
  } catch (...) {
  }
  switch (failure.kind) {
    case OpenFailureKind::NoPermission:
      failure.reason = noPermissionReason();
      break;
    case OpenFailureKind::HeldByAnotherProgram:
      failure.reason = heldElsewhereReason();
      break;
    case OpenFailureKind::Other:
      failure.reason = failure.message;
      break;
  }
  return failure;
}

QString windowsAccessHelpText() {
  // The vendor id is written out here and in the Linux text, not taken from kVendorId.
  return QStringLiteral(
      "Windows lets a program hold the maker's USB devices (vendor 0716) so that no other program "
      "may read or write them. Close the other programs that use the fan (another aerolux window, "
      "aeroluxctl, the maker's own tool), then choose the fan again.");
}

QString linuxAccessHelpText() {
  // noPermissionMessage names the same rule file, so a rename has to reach both texts.
  return QStringLiteral(
      "This user may not open the maker's USB devices (vendor 0716). The udev rule "
      "71-aerolux.rules gives the person at the computer access to them; the aerolux package "
      "installs it (as /usr/lib/udev/rules.d/71-aerolux.rules) and applies it to the devices "
      "already plugged in.\n"
      "\n"
      "For a build from source, install the rule from the source folder:\n"
      "\n"
      "    sudo cp packaging/71-aerolux.rules /etc/udev/rules.d/\n"
      "    sudo udevadm control --reload-rules && sudo udevadm trigger\n"
      "\n"
      "Instead of the second command, unplugging the fan and plugging it in again is enough.");
}

QString accessHelpText() {
#if defined(_WIN32)
  return windowsAccessHelpText();
#else
  // Only _WIN32 is tested, so every other system gets the udev text.
  return linuxAccessHelpText();
#endif
}

}  // namespace aerolux
