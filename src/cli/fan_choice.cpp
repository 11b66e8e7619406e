/*
 * Finds the one fan a command is to act on and opens and closes it, turning device errors into
 * messages that name the fan. A path or a sole fan is settled from the enumeration alone; a
 * serial, or several fans with no choice given, needs a scan that waits for the fans' own frames.
 * The ChosenFan that results is what openFan and closeFan take, and both do nothing when the
 * handle is already in the state they lead to.
 */
#include "fan_choice.h"

#include <algorithm>

#include "access_help.h"
#include "cli_error.h"
#include "device_errors.h"
#include "device_scan.h"
#include "output.h"
#include "unhandled_error.h"

namespace aerolux::cli {
namespace {

// As list: a fan that has not sent its serial by then is listed as not identified.
constexpr std::chrono::milliseconds kIdentifyCap{5000};

// An identified fan gives a line such as "  VT2A01  path"; any other shows its problem in brackets
// where the serial would stand.
QString fanLines(const QList<ScannedDevice>& fans) {
  QStringList lines;
  for (const ScannedDevice& fan : fans) {
    lines << QStringLiteral("  %1  %2")
                 .arg(fan.identified ? fan.sn : QStringLiteral("(%1)").arg(fan.problem),
                      QString::fromUtf8(fan.device.path()));
  }
  return lines.join(u'\n');
}

// The scan returns meters and other devices too, as its fansOnly flag limits only what is waited
// for, so they are filtered out here.
QCoro::Task<QList<ScannedDevice>> identifiedFans(bool verbose) {
  QList<ScannedDevice> fans;
  for (const ScannedDevice& device : co_await scanDevices(kIdentifyCap, true, verbose)) {
    if (device.kind == ScannedDevice::Kind::Fan) fans.append(device);
  }
  co_return fans;
}

}  // namespace

QString fanText(const QString& sn, const QString& path) {
  return sn.isEmpty() ? QStringLiteral("fan at %1").arg(path)
                      : QStringLiteral("fan %1 (%2)").arg(sn, path);
}

QString ChosenFan::describe() const { return fanText(sn, QString::fromUtf8(device.path())); }

QCoro::Task<ChosenFan> chooseFan(const Invocation& call) {
  // Checked first, so that a contradictory command line fails before hidapi is loaded.
  if (!call.serial.isEmpty() && !call.path.isEmpty()) {
    throw usageError(QStringLiteral("--serial and --path both choose the fan; give one of them"));
  }
  QList<DeviceHandle> devices;
  try {
    devices = co_await enumerateDevices();
  } catch (const DeviceError& e) {
    throw deviceFailure(QStringLiteral("cannot list the USB devices: %1").arg(e.message()));
  }
  QList<DeviceHandle> fans;
  for (const DeviceHandle& device : devices) {
    if (kindOf(device) == ScannedDevice::Kind::Fan) fans.append(device);
  }

  // hidapi's libusb backend names no device it may not open: such an entry may be the fan.
  const auto noPermission = [](const DeviceHandle& device) {
    return deviceFailure(openFailureMessage(OpenFailureKind::NoPermission, {}, device.path(), {}));
  };

  if (!call.path.isEmpty()) {
    // Searches all devices, not just the fans, so that the path of a meter is answered with what
    // it is instead of "no device".
    const auto at = std::find_if(devices.cbegin(), devices.cend(), [&](const DeviceHandle& d) {
      return d.path() == call.path.toUtf8();
    });
    if (at != devices.cend()) {
      if (kindOf(*at) == ScannedDevice::Kind::Fan) co_return ChosenFan{*at, {}};
      // Must come before the message below, which would call a device without strings not a fan
      // and show its name as "".
      if (listedWithoutAccess(at->info())) throw noPermission(*at);
      throw deviceFailure(QStringLiteral("the device at %1 is not a fan (it is \"%2\")")
                              .arg(call.path, at->productString()));
    }
    QStringList paths;
    for (const DeviceHandle& fan : fans)
      paths << QStringLiteral("  ") + QString::fromUtf8(fan.path());
    throw deviceFailure(
        fans.isEmpty()
            ? QStringLiteral("no device at %1, and no fan is connected").arg(call.path)
            : QStringLiteral("no device at %1; fans:\n%2").arg(call.path, paths.join(u'\n')));
  }

  if (fans.isEmpty()) {
    // With no fan recognised, the more telling causes are tried first: an entry this user may not
    // open, then devices held through libusb, and only then that none is connected.
    const auto unopenable =
        std::find_if(devices.cbegin(), devices.cend(),
                     [](const DeviceHandle& d) { return listedWithoutAccess(d.info()); });
    if (unopenable != devices.cend()) throw noPermission(*unopenable);
    if (const QStringList held = heldThroughLibusb(devices); !held.isEmpty()) {
      throw deviceFailure(heldThroughLibusbMessage(held));
    }
    throw deviceFailure(QStringLiteral("no fan is connected (aeroluxctl list shows what is)"));
  }
  // A serial given with a single fan still goes on to the scan, because the enumeration cannot
  // confirm that it is that fan's.
  if (call.serial.isEmpty() && fans.size() == 1) co_return ChosenFan{fans.first(), {}};

  // The serial the dialog shows comes from the fan's own frames: identify the fans.
  const QList<ScannedDevice> scanned = co_await identifiedFans(call.verbose);
  if (call.serial.isEmpty()) {
    // The scan enumerates again, so the count is taken from its result and agrees with the lines
    // below it even if a fan has come or gone since.
    throw usageError(
        QStringLiteral("%1 fans are connected; choose one with --serial or --path:\n%2")
            .arg(scanned.size())
            .arg(fanLines(scanned)));
  }
  // Typing vt2a01 finds VT2A01. An unidentified fan cannot match, and the first match in
  // enumeration order is taken.
  for (const ScannedDevice& fan : scanned) {
    // Serials are upper case on the fan and in the dialog; people type them as they like.
    if (fan.identified && fan.sn.compare(call.serial, Qt::CaseInsensitive) == 0) {
      co_return ChosenFan{fan.device, fan.sn};
    }
  }
  // The list includes fans that did not identify, with the reason, since the wanted one may be
  // among them.
  throw deviceFailure(
      QStringLiteral("no fan with serial %1; fans:\n%2").arg(call.serial, fanLines(scanned)));
}

QCoro::Task<> openFan(const ChosenFan& fan) {
  if (fan.device.isOpen()) co_return;
  try {
    // Opens through a copy of the handle, while closeFan later asks fan.device.isOpen(): this
    // relies on copies of a handle sharing one open state.
    co_await DeviceHandle(fan.device).open();
  } catch (const DeviceOpenError& e) {
    // That message already names the device and the fix.
    if (e.kind() == OpenFailureKind::NoPermission) throw deviceFailure(e.message());
    throw deviceFailure(QStringLiteral("cannot open the %1: %2").arg(fan.describe(), e.message()));
  } catch (const DeviceError& e) {
    throw deviceFailure(QStringLiteral("cannot open the %1: %2").arg(fan.describe(), e.message()));
  }
}

// Catches every exception of the close, so a command's own result or error is not replaced by one
// from here.
QCoro::Task<> closeFan(const ChosenFan& fan) {
  if (!fan.device.isOpen()) co_return;
  try {
    co_await DeviceHandle(fan.device).close();
  } catch (...) {
    output::error(QStringLiteral("closing the %1: %2")
                      .arg(fan.describe(), describeError(std::current_exception())));
  }
}

}  // namespace aerolux::cli
