/*
 * Answers questions about USB devices by listing folders and reading small text attributes under
 * sysfs, without opening a device. Every lookup starts from one process-wide root path, so
 * setUsbSystemRoot changes later answers but not paths already returned. libusbDeviceName turns a
 * hidapi path into the device name that usbNodeOf takes. A folder or attribute that cannot be read
 * gives an empty answer, not an error.
 */
#include "usb_sysfs.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "hid_access.h"

namespace aerolux {
namespace {

QString& root() {
  // A program's tests point it at a fake tree from outside; the folder only changes what this
  // process reads about the bus.
  static QString path = [] {
    // Read once, at the first call of root(); a later change of the variable has no effect, while
    // setUsbSystemRoot still does.
    const QString set = qEnvironmentVariable("AEROLUX_USB_SYSTEM_ROOT");
    return set.isEmpty() ? QStringLiteral("/") : set;
  }();
  return path;
}

QString devicesFolder() { return QDir(root()).filePath(QStringLiteral("sys/bus/usb/devices")); }

// The kernel ends an attribute with a newline; trimming it lets a caller compare the text
// directly, as with "03" below. A missing file and an empty one look the same.
QString attribute(const QString& folder, const QString& name) {
  QFile file(QDir(folder).filePath(name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(file.read(64)).trimmed();
}

bool hasHidrawNode(const QString& interfaceFolder) {
  // hidraw's node hangs below the HID device that usbhid makes for the interface:
  // <interface>/0003:0716:0101.0001/hidraw/hidraw0.
  const QDir interface(interfaceFolder);
  for (const QString& hid : interface.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QDir nodes(interface.filePath(hid + QStringLiteral("/hidraw")));
    if (nodes.exists() && !nodes.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty()) {
      return true;
    }
  }
  return false;
}

}  // namespace

QString usbSystemRoot() { return root(); }

void setUsbSystemRoot(const QString& path) { root() = path.isEmpty() ? QStringLiteral("/") : path; }

QString libusbDeviceName(const QByteArray& path) {
  static const QRegularExpression libusbPath(
      QStringLiteral("^(\\d+-\\d+(?:\\.\\d+)*):\\d+\\.\\d+$"));
  const QRegularExpressionMatch match = libusbPath.match(QString::fromLatin1(path));
  return match.hasMatch() ? match.captured(1) : QString();
}

QString usbNodeOf(const QString& deviceName) {
  if (deviceName.isEmpty()) return {};
  const QString folder = QDir(devicesFolder()).filePath(deviceName);
  bool busOk = false;
  bool deviceOk = false;
  const int bus = attribute(folder, QStringLiteral("busnum")).toInt(&busOk);
  const int device = attribute(folder, QStringLiteral("devnum")).toInt(&deviceOk);
  if (!busOk || !deviceOk) return {};
  // Both numbers are padded to three digits, as the nodes are named: busnum 1 and devnum 12 give
  // dev/bus/usb/001/012.
  return QDir(root()).filePath(QStringLiteral("dev/bus/usb/%1/%2")
                                   .arg(bus, 3, 10, QLatin1Char('0'))
                                   .arg(device, 3, 10, QLatin1Char('0')));
}

QStringList makerDevicesWithoutHidraw() {
  const QDir devices(devicesFolder());
  QStringList held;
  // Interfaces are listed beside the devices as "<device>:<configuration>.<interface>".
  for (const QString& name : devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    // Names such as "usb1" are the root hubs.
    if (name.contains(u':') || name.startsWith(QStringLiteral("usb"))) continue;
    bool hex = false;
    const auto vendor =
        attribute(devices.filePath(name), QStringLiteral("idVendor")).toUShort(&hex, 16);
    if (!hex || vendor != kVendorId) continue;
    const QStringList interfaces =
        devices.entryList({name + QStringLiteral(":*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& interface : interfaces) {
      const QString folder = devices.filePath(interface);
      if (attribute(folder, QStringLiteral("bInterfaceClass")) == QLatin1String("03") &&
          !hasHidrawNode(folder)) {
        held << name;
        // One such interface is enough; going on could list the same device twice.
        break;
      }
    }
  }
  return held;
}

}  // namespace aerolux
