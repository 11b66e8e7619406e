#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <memory>

#include "device_handle.h"

namespace aerolux {

class HidLibrary;

constexpr unsigned short kVendorId = 0x0716;

// The one device layer object: the loaded hidapi library and the list of open devices. hidapi is
// shut down (hid_exit) whenever an enumeration or a close leaves no device of this layer open, and
// at the end of the run (shutdown).
class HidAccess : public std::enable_shared_from_this<HidAccess> {
 public:
  explicit HidAccess(std::shared_ptr<HidLibrary> library);

  // Start-up registration: loads hidapi (see HidLibrary::load) and installs the layer. Throws
  // HidError when the library cannot be loaded; the layer then stays missing.
  static void registerWith(const QString& fileName = {});
  // Installs a layer (tests hand in one over a fake library); null removes it.
  static void install(std::shared_ptr<HidAccess> access);
  static std::shared_ptr<HidAccess> instance();

  // Devices of vendor 0x0716, any product, as new handles in hidapi's order.
  QCoro::Task<QList<DeviceHandle>> enumerate();

  // The run ends: hid_exit, after the devices were closed, unless hidapi was not used since it
  // was last shut down. A failure goes to the unhandled-error handler.
  void shutdown();

  int openDeviceCount() const { return openDevices_.size(); }
  // Paths of the devices opened through this layer and not closed since, once per open handle.
  const QList<QByteArray>& openDevices() const { return openDevices_; }
  const std::shared_ptr<HidLibrary>& library() const { return library_; }

 private:
  void deviceOpened(const QByteArray& path);
  void deviceClosed(const QByteArray& path);
  void shutdownCheck();
  void exitLibrary();

  std::shared_ptr<HidLibrary> library_;
  QList<QByteArray> openDevices_;
  bool inUse_ = false;  // hidapi was used since its last hid_exit
};

// Lists the devices through the installed layer; fails when none is installed (hidapi missing).
QCoro::Task<QList<DeviceHandle>> listDevices();

}  // namespace aerolux
