#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "byte_stream.h"

struct hid_device_;
typedef struct hid_device_ hid_device;

namespace aerolux {

class HidLibrary;
struct DeviceCore;

// What hidapi told about one device when it was enumerated.
struct DeviceInfo {
  QByteArray path;  // byte for byte as hidapi gave it; the identity of the device
  uint16_t vendor_id = 0;
  uint16_t product_id = 0;
  QString serial_number;
  uint16_t release_number = 0;
  QString manufacturer_string;
  QString product_string;
  uint16_t usage_page = 0;
  uint16_t usage = 0;
  int32_t interface_number = 0;
};

// One listed device and its hidapi handle, if open. Copies share one device: whoever keeps a copy
// sees the same open state. Two handles are equal when their paths are equal, so a device listed
// by two enumerations compares equal although the objects differ. Dropping the last copy does not
// close the device; only close() does.
class DeviceHandle {
 public:
  DeviceHandle() = default;
  DeviceHandle(DeviceInfo info, std::shared_ptr<HidLibrary> library);

  bool isNull() const { return !d_; }
  explicit operator bool() const { return bool(d_); }
  bool sameObject(const DeviceHandle& other) const { return d_ == other.d_; }

  const DeviceInfo& info() const;
  const QByteArray& path() const { return info().path; }
  const QString& productString() const { return info().product_string; }

  bool isOpen() const;
  // Opens the device and switches it to non-blocking mode. Work is done inside the call; the
  // outcome is reported only through the task.
  QCoro::Task<> open();
  // Writes report number 0 followed by `bytes` as one output report.
  QCoro::Task<> writeReport(const QByteArray& bytes);
  QCoro::Task<> close();
  // A new, independent, lazy stream of the bytes of this device's input reports.
  ByteStream byteStream() const;

  void addOpenListener(std::function<void()> listener);
  void addCloseListener(std::function<void()> listener);

  friend bool operator==(const DeviceHandle& a, const DeviceHandle& b);
  // Hidden friend: found for DeviceHandle arguments only, so it never hides other qHash overloads.
  friend size_t qHash(const DeviceHandle& device, size_t seed = 0) {
    return ::qHash(device.path(), seed);
  }

 private:
  std::shared_ptr<DeviceCore> d_;
};

// State shared by all copies of one DeviceHandle; stream readers hold on to it too.
struct DeviceCore {
  DeviceInfo info;
  std::shared_ptr<HidLibrary> library;
  hid_device* handle = nullptr;
  std::vector<std::function<void()>> openListeners;
  std::vector<std::function<void()>> closeListeners;
};

// Whether an enumeration of the device's vendor still lists its path, for telling an unplugged
// device from a refused one. True when hidapi cannot even enumerate: nothing is known then.
bool stillListed(const DeviceCore& device);

}  // namespace aerolux
