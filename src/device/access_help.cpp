/*
 * Turns a failed open into a kind and into words for the user. The kind is worked out from errno
 * and the node's permissions, it selects the message, and describeOpenFailure later takes both
 * back out of the thrown error. Only a missing permission leads to the udev advice; other failures
 * keep their own text.
 */
#include "access_help.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "unhandled_error.h"

namespace aerolux {

QString noPermissionReason() { return QStringLiteral("No permission"); }

OpenFailureKind classifyOpenFailure(const QByteArray& path, int openErrno) {
  if (openErrno == EACCES || openErrno == EPERM) return OpenFailureKind::NoPermission;
  // hidapi may have called other functions after its failed open(2), which can change errno; a
  // node that exists and refuses this user tells the same thing. Paths that are not file system
  // nodes (the libusb back end's "1-2:1.0", the simulator's) give no answer here.
  if (path.startsWith('/')) {
    struct stat node {};
    // The order matters: stat must succeed first, so a node that is gone counts as Other, and
    // errno is then the one access left. Asking for read and write together means that a node this
    // user may only read is NoPermission too.
    if (::stat(path.constData(), &node) == 0 && ::access(path.constData(), R_OK | W_OK) != 0 &&
        (errno == EACCES || errno == EPERM)) {
      return OpenFailureKind::NoPermission;
    }
  }
  return OpenFailureKind::Other;
}

QString openFailureMessage(OpenFailureKind kind, const QString& product, const QByteArray& path,
                           const QString& hidapiText) {
  if (kind == OpenFailureKind::NoPermission) {
    const QString what = product.isEmpty() ? QStringLiteral("the device") : product;
    // The two-argument arg() fills both places in one pass, so a "%2" inside the product name is
    // not replaced by the path.
    return QStringLiteral(
               "No permission to open %1 (%2). Install the udev rule 71-aerolux.rules that the "
               "aerolux package brings, then unplug the device and plug it in again.")
        .arg(what, QString::fromLocal8Bit(path));
  }
  return QStringLiteral("Failed to open hid device. Error: ") + hidapiText;
}

OpenFailure describeOpenFailure(std::exception_ptr error) {
  OpenFailure failure;
  failure.message = describeError(error);
  try {
    // An exception_ptr shows its type only when rethrown, and it must not be null here. Other
    // types leave kind at its default, Other.
    std::rethrow_exception(error);
  } catch (const DeviceOpenError& e) {
    failure.kind = e.kind();
  } catch (...) {
  }
  failure.reason = failure.noPermission() ? noPermissionReason() : failure.message;
  return failure;
}

QString accessHelpText() {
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

}  // namespace aerolux
