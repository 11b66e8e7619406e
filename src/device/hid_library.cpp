#include "hid_library.h"

#include <QStringList>
#include <memory>

#include "device_errors.h"
#include "shared_library.h"

namespace aerolux {

HidLibrary::HidLibrary(Resolver resolver, QString description)
    : resolver_(std::move(resolver)), description_(std::move(description)) {}

QStringList HidLibrary::defaultFileNames() {
  const auto file = [](std::string_view name, std::optional<int> version = {}) {
    return QString::fromStdString(SharedLibrary::fileName(name, version));
  };
#if defined(__linux__)
  // hidapi's Linux builds are one library per backend, hidraw first.
  return {file("hidapi-hidraw", 0), file("hidapi-libusb", 0)};
#else
  return {file("hidapi")};
#endif
}

std::shared_ptr<HidLibrary> HidLibrary::load(const QString& fileName) {
  QStringList candidates;
  if (!fileName.isEmpty()) {
    candidates << fileName;
  } else if (qEnvironmentVariableIsSet("AEROLUX_HIDAPI") &&
             !qEnvironmentVariable("AEROLUX_HIDAPI").isEmpty()) {
    candidates << qEnvironmentVariable("AEROLUX_HIDAPI");
  } else {
    candidates = defaultFileNames();
  }
  QStringList failures;
  for (const QString& candidate : candidates) {
    // A bare file name is looked up where the platform keeps this program's libraries (on
    // Windows the application's own folder only); a path is used as given.
    std::string why;
    const std::filesystem::path file(candidate.toStdU16String());
    // Handles and bound functions point into it for the rest of the run, and so may hidapi's
    // own state at exit.
    if (SharedLibrary* library = SharedLibrary::openForRun(file, &why)) {
      auto resolver = [library](const char* name) { return library->symbol(name, nullptr); };
      return std::make_shared<HidLibrary>(resolver, candidate);
    }
    failures << (why.empty() ? candidate : QString::fromStdString(why));
  }
  throw HidError(QStringLiteral("Failed to load the hidapi library. Error: ") +
                 failures.join(QStringLiteral("; ")));
}

template <typename Fn>
Fn HidLibrary::bind(Slot slot, const char* name) {
  // A reference into slots_, so the assignment below also fills the cache. A failed lookup leaves
  // the slot null, and the next call looks again.
  void*& bound = slots_[slot];
  if (!bound) {
    bound = resolver_ ? resolver_(name) : nullptr;
    if (!bound) {
      throw HidError(
          QStringLiteral("Failed to find %1 in %2.").arg(QString::fromLatin1(name), description_));
    }
  }
  // The cast is unchecked: Fn must be the type of the function that `name` names.
  return reinterpret_cast<Fn>(bound);
}

int HidLibrary::init() { return bind<decltype(&hid_init)>(kInit, "hid_init")(); }

hid_device_info* HidLibrary::enumerate(unsigned short vendorId, unsigned short productId) {
  return bind<decltype(&hid_enumerate)>(kEnumerate, "hid_enumerate")(vendorId, productId);
}

void HidLibrary::freeEnumeration(hid_device_info* devices) {
  bind<decltype(&hid_free_enumeration)>(kFreeEnumeration, "hid_free_enumeration")(devices);
}

int HidLibrary::exit() { return bind<decltype(&hid_exit)>(kExit, "hid_exit")(); }

hid_device* HidLibrary::openPath(const char* path) {
  return bind<decltype(&hid_open_path)>(kOpenPath, "hid_open_path")(path);
}

int HidLibrary::setNonblocking(hid_device* device, int nonblock) {
  return bind<decltype(&hid_set_nonblocking)>(kSetNonblocking, "hid_set_nonblocking")(device,
                                                                                      nonblock);
}

int HidLibrary::read(hid_device* device, unsigned char* data, size_t length) {
  return bind<decltype(&hid_read)>(kRead, "hid_read")(device, data, length);
}

int HidLibrary::write(hid_device* device, const unsigned char* data, size_t length) {
  return bind<decltype(&hid_write)>(kWrite, "hid_write")(device, data, length);
}

void HidLibrary::close(hid_device* device) {
  bind<decltype(&hid_close)>(kClose, "hid_close")(device);
}

QString HidLibrary::errorText(hid_device* device) {
  const wchar_t* text = nullptr;
  try {
    text = bind<decltype(&hid_error)>(kError, "hid_error")(device);
  } catch (const HidError& e) {
    // With hid_error itself missing, the lookup's own message serves as the text.
    return e.message();
  }
  if (!text || !*text) return QStringLiteral("(no error text from hidapi)");
  return QString::fromWCharArray(text);
}

}  // namespace aerolux
