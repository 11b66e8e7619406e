#pragma once

#include <hidapi/hidapi.h>

#include <QString>
#include <array>
#include <functional>
#include <memory>

namespace aerolux {

// The hidapi entry points this program uses, each looked up by name the first time it is called
// and kept for later calls. The lookup is a function so that tests can hand in a table of fakes
// instead of a loaded shared library.
class HidLibrary {
 public:
  using Resolver = std::function<void*(const char* name)>;

  HidLibrary(Resolver resolver, QString description);

  // Loads hidapi. `fileName` may be a path or a bare file name; empty means the
  // AEROLUX_HIDAPI environment variable when set, else the platform's usual names in turn.
  // Throws HidError when nothing can be loaded.
  static std::shared_ptr<HidLibrary> load(const QString& fileName = {});

  // Library file names tried, in order, when neither an argument nor AEROLUX_HIDAPI names one.
  static QStringList defaultFileNames();

  const QString& description() const { return description_; }

  // Thin wrappers; each throws HidError when its function is missing from the library.
  int init();
  hid_device_info* enumerate(unsigned short vendorId, unsigned short productId);
  void freeEnumeration(hid_device_info* devices);
  int exit();
  hid_device* openPath(const char* path);
  int setNonblocking(hid_device* device, int nonblock);
  int read(hid_device* device, unsigned char* data, size_t length);
  int write(hid_device* device, const unsigned char* data, size_t length);
  void close(hid_device* device);
  // hid_error's text for a device, or for the library when `device` is null. Never throws: an
  // error message must not turn into a second error.
  QString errorText(hid_device* device);

 private:
  enum Slot {
    kInit,
    kEnumerate,
    kFreeEnumeration,
    kExit,
    kOpenPath,
    kSetNonblocking,
    kRead,
    kWrite,
    kClose,
    kError,
    kSlotCount
  };
  template <typename Fn>
  Fn bind(Slot slot, const char* name);

  Resolver resolver_;
  QString description_;
  std::array<void*, kSlotCount> slots_{};
};

}  // namespace aerolux
