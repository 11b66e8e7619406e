#include "hid_access.h"

#include "device_errors.h"
#include "hid_failure_text.h"
#include "hid_library.h"
#include "unhandled_error.h"

namespace aerolux {
namespace {

std::shared_ptr<HidAccess>& installed() {
  static std::shared_ptr<HidAccess> access;
  return access;
}

// Why the start-up registration failed, so that a scan can say why it cannot list anything.
QString& registrationFailure() {
  static QString failure;
  return failure;
}

QString fromWide(const wchar_t* text) {
  // Linux's hidraw and the libusb backend leave strings out for many devices; an absent string
  // reads as empty rather than failing the whole enumeration.
  return text ? QString::fromWCharArray(text) : QString();
}

}  // namespace

HidAccess::HidAccess(std::shared_ptr<HidLibrary> library) : library_(std::move(library)) {}

void HidAccess::registerWith(const QString& fileName) {
  try {
    install(std::make_shared<HidAccess>(HidLibrary::load(fileName)));
    registrationFailure().clear();
  } catch (const DeviceError& e) {
    registrationFailure() = e.message();
    throw;
  }
}

void HidAccess::install(std::shared_ptr<HidAccess> access) { installed() = std::move(access); }

std::shared_ptr<HidAccess> HidAccess::instance() { return installed(); }

QCoro::Task<QList<DeviceHandle>> HidAccess::enumerate() {
  QList<DeviceHandle> devices;
  inUse_ = true;
  // hid_enumerate starts hidapi itself when it has to, but answers a start that failed with the
  // same empty list as a bus without devices: a hidapi that cannot start (a Windows whose
  // cfgmgr32 lacks a function hidapi needs) would read as "no device". hidapi is started
  // explicitly so that the failure is told, in hidapi's words.
  if (library_->init() != 0) {
    throw HidError(QStringLiteral("Failed to start hidapi (hid_init failed). Error: ") +
                   library_->errorText(nullptr));
  }
  hid_device_info* list = library_->enumerate(kVendorId, 0);
  try {
    for (hid_device_info* entry = list; entry; entry = entry->next) {
      DeviceInfo info;
      info.path = QByteArray(entry->path ? entry->path : "");
      info.vendor_id = entry->vendor_id;
      info.product_id = entry->product_id;
      info.serial_number = fromWide(entry->serial_number);
      info.release_number = entry->release_number;
      info.manufacturer_string = fromWide(entry->manufacturer_string);
      info.product_string = fromWide(entry->product_string);
      info.usage_page = entry->usage_page;
      info.usage = entry->usage;
      info.interface_number = entry->interface_number;
      DeviceHandle device(std::move(info), library_);
      std::weak_ptr<HidAccess> weak = weak_from_this();
      // The listeners keep the path, not the handle: a handle in its own listeners would never be
      // freed.
      const QByteArray path = device.path();
      device.addOpenListener([weak, path] {
        if (auto self = weak.lock()) self->deviceOpened(path);
      });
      device.addCloseListener([weak, path] {
        if (auto self = weak.lock()) self->deviceClosed(path);
      });
      devices.append(device);
    }
  } catch (...) {
    if (list) library_->freeEnumeration(list);
    throw;
  }
  if (list) library_->freeEnumeration(list);
  shutdownCheck();
  co_return devices;
}

void HidAccess::deviceOpened(const QByteArray& path) {
  inUse_ = true;
  openDevices_.append(path);
}

void HidAccess::deviceClosed(const QByteArray& path) {
  const qsizetype at = openDevices_.indexOf(path);
  if (at >= 0) openDevices_.removeAt(at);
  shutdownCheck();
}

void HidAccess::shutdownCheck() {
  if (openDevices_.isEmpty()) exitLibrary();
}

void HidAccess::shutdown() {
  if (inUse_) exitLibrary();
}

void HidAccess::exitLibrary() {
  inUse_ = false;
  try {
    if (library_->exit() == -1) {
      throw HidError(QStringLiteral("Failed to shut down hidapi (hid_exit returned -1). Error: ") +
                     hidFailureReason(HidOperation::Exit, library_->errorText(nullptr)));
    }
  } catch (...) {
    // Nobody waits for this result.
    reportUnhandledError(std::current_exception());
  }
}

QCoro::Task<QList<DeviceHandle>> listDevices() {
  auto access = HidAccess::instance();
  if (!access) {
    const QString why = registrationFailure();
    throw HidError(QStringLiteral("The hidapi library is not loaded; no device can be listed.") +
                   (why.isEmpty() ? QString() : u' ' + why));
  }
  co_return co_await access->enumerate();
}

}  // namespace aerolux
