#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace aerolux::test {

// A small fake of the kernel's view of the USB bus, under root(): sys/bus/usb/devices/1-1 (the
// fan, bus 1 device 7, its HID interface 1-1:1.0, no hidraw node) and its node
// dev/bus/usb/001/007, which only root may open, as before the udev rule is installed. The device
// layer reads it through setUsbSystemRoot, a program through AEROLUX_USB_SYSTEM_ROOT.
class FakeUsbTree {
 public:
  FakeUsbTree() {
    write("sys/bus/usb/devices/1-1/idVendor", "0716\n");
    write("sys/bus/usb/devices/1-1/busnum", "1\n");
    write("sys/bus/usb/devices/1-1/devnum", "7\n");
    write("sys/bus/usb/devices/1-1:1.0/bInterfaceClass", "03\n");
    write("dev/bus/usb/001/007", "");
#if !defined(_WIN32)
    // A user that root became must reach the node: the folders may be searched by anyone.
    ::chmod(QFile::encodeName(root()).constData(), 0711);
    ::chmod(QFile::encodeName(path("dev/bus/usb/001/007")).constData(), 0200);
#endif
  }

  QString root() const { return dir_.path(); }
  QString path(const QString& relative) const { return dir_.filePath(relative); }
  // usbhid has the interface again: the node that hidraw lists.
  void addHidrawNode() {
    QDir().mkpath(path("sys/bus/usb/devices/1-1:1.0/0003:0716:0101.0001/hidraw/hidraw0"));
  }

 private:
  void write(const QString& relative, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path(relative)).path());
    QFile file(path(relative));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }

  QTemporaryDir dir_;
};

}  // namespace aerolux::test
