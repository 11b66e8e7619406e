#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Linux's view of the USB bus in sysfs, for what hidapi does not tell: the libusb backend gives a
// device it may not open no strings at all, and while it holds a device there is no hidraw node
// for it. Elsewhere there is no sysfs and every answer is empty.

namespace aerolux {

// The folder under which sys/ and dev/ are looked up: "/", or a fake tree in tests (set here, or
// for a whole program through the environment variable AEROLUX_USB_SYSTEM_ROOT).
QString usbSystemRoot();
void setUsbSystemRoot(const QString& root);

// The sysfs name of the USB device ("1-1.4") of a path of hidapi's libusb backend
// ("1-1.4:1.0": bus, ports, configuration, interface); empty for any other path.
QString libusbDeviceName(const QByteArray& path);

// The device's node under dev/bus/usb, from its busnum and devnum in sysfs; empty when sysfs does
// not know the device.
QString usbNodeOf(const QString& deviceName);

// The maker's USB devices (vendor 0716) that have a HID interface without a hidraw node: a program
// on the libusb backend holds them (libusb detached the kernel's driver), so hidraw lists nothing.
QStringList makerDevicesWithoutHidraw();

}  // namespace aerolux
