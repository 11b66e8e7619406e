/*
 * Scans the connected devices, gives them a limited time to identify, and writes one record for
 * each as JSON, CSV or aligned text. runList() drives it: the scan finishes first, then lineOf()
 * turns each result into a finished line, and remarks about held or absent devices come last. A
 * device that did not identify is still listed, with its problem.
 */
#include "access_help.h"
#include "cli_error.h"
#include "command.h"
#include "device_errors.h"
#include "device_scan.h"
#include "output.h"
#include "sample_format.h"
#include "telemetry_csv.h"

namespace aerolux::cli {
namespace {

// A meter is asked a second after its open and answers within tens of milliseconds, a fan sends
// several frames a second, and the discovery gives an attempt up after two scan periods: a
// device that has no outcome by then is listed as not identified.
constexpr std::chrono::milliseconds kIdentifyCap{5000};

// There is no default label, so a compiler can warn when a new Kind is not handled here.
QString kindName(ScannedDevice::Kind kind) {
  switch (kind) {
    case ScannedDevice::Kind::Fan:
      return QStringLiteral("fan");
    case ScannedDevice::Kind::Meter:
      return QStringLiteral("meter");
    case ScannedDevice::Kind::Other:
      break;
  }
  return QStringLiteral("other");
}

QByteArray lineOf(Format format, const ScannedDevice& d) {
  const QString kind = kindName(d.kind);
  const QString path = QString::fromUtf8(d.device.path());
  const QString product = d.device.productString();
  const QString fw = d.fw.value_or(QString());
  switch (format) {
    case Format::Json: {
      // The serial is null for a device that was not identified, the firmware field is left out
      // when there is none, and "problem" appears only without an identification.
      QByteArray line = "{\"kind\":" + jsonString(kind) + ",\"path\":" + jsonString(path) +
                        ",\"product\":" + jsonString(product) +
                        ",\"serial\":" + (d.identified ? jsonString(d.sn) : QByteArray("null"));
      if (d.fw) line += ",\"firmware\":" + jsonString(fw);
      if (!d.identified) line += ",\"problem\":" + jsonString(d.problem);
      return line + "}\n";
    }
    case Format::Csv: {
      QByteArray line;
      // The order must match the header row in runList(). The comma test looks at the line so far,
      // which works because the first field, the kind, is never empty; an empty first field would
      // lose its comma and shift the columns.
      for (const QString& field : {kind, d.sn, fw, product, path, d.problem}) {
        if (!line.isEmpty()) line += ',';
        line += csvField(field);
      }
      return line + "\r\n";
    }
    case Format::Human:
      break;
  }
  // Negative widths pad on the right, so "fan" takes five columns; longer texts are not cut. Path
  // and product go in with one arg() call, so a "%5" within the path is not taken for a marker.
  QString text = QStringLiteral("%1  %2  %3  %4  %5")
                     .arg(kind, -5)
                     .arg(d.identified ? d.sn : QStringLiteral("-"), -6)
                     .arg(d.fw ? QStringLiteral("fw ") + fw : QString(), -6)
                     .arg(path, product);
  if (!d.identified) text += QStringLiteral("  (%1)").arg(d.problem);
  return text.toUtf8() + '\n';
}

QList<DeviceHandle> enumerated(const QList<ScannedDevice>& devices) {
  QList<DeviceHandle> handles;
  for (const ScannedDevice& d : devices) handles.append(d.device);
  return handles;
}

QCoro::Task<int> runList(const Invocation& call) {
  if (!call.arguments.isEmpty()) throw usageError(QStringLiteral("list takes no arguments"));
  if (!call.serial.isEmpty() || !call.path.isEmpty()) {
    throw usageError(QStringLiteral("list shows every device; --serial and --path do not apply"));
  }
  QList<ScannedDevice> devices;
  try {
    devices = co_await scanDevices(kIdentifyCap, false, call.verbose);
  } catch (const DeviceError& e) {
    throw deviceFailure(QStringLiteral("cannot list the USB devices: %1").arg(e.message()));
  }
  // Written before the loop and without looking at the list, so a scan that finds nothing still
  // gives a CSV reader its header.
  if (call.format == Format::Csv) {
    output::write(QByteArrayLiteral("kind,serial,firmware,product,path,problem\r\n"));
  }
  for (const ScannedDevice& device : devices) {
    // A failed write ends the listing, but the exit status stays 0.
    if (!output::write(lineOf(call.format, device))) break;
  }
  // The message about held devices takes precedence over the one about an empty list, which only
  // the human format gets. Neither changes the exit status.
  if (const QStringList held = heldThroughLibusb(enumerated(devices)); !held.isEmpty()) {
    output::error(heldThroughLibusbMessage(held));
  } else if (devices.isEmpty() && call.format == Format::Human) {
    output::error(QStringLiteral("no device of vendor 0x0716 is connected"));
  }
  co_return kExitOk;
}

}  // namespace

const Command& listCommand() {
  static const Command command{
      .name = "list",
      .summary = QStringLiteral("the fans and meters, identified"),
      .description = QStringLiteral(
          "Lists the devices of vendor 0x0716 as the device dialog does after identifying them: "
          "fans\nwith their serial, meters with serial and firmware, and devices that could not "
          "be opened or\ndid not identify, with the reason."),
      .run = runList};
  return command;
}

}  // namespace aerolux::cli
