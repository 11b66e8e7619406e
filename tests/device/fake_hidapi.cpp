/*
 * Free functions with hidapi's C signatures work on the one FakeHid that g_current points to,
 * since hidapi's calls carry no context argument. A test sets up devices and fault switches,
 * library() hands the functions out by name, and a successful open creates a FakeHandle whose
 * address travels as the opaque hid_device pointer. Input goes from queueReport through the
 * handle's queue to fakeRead, while output is recorded in three parallel lists. A FakeHid has to
 * exist before functions such as fakeEnumerate run, because they find their state through it.
 */
#include "fake_hidapi.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace aerolux::test {
namespace {

FakeHid* g_current = nullptr;

FakeHandle* asFake(hid_device* device) { return reinterpret_cast<FakeHandle*>(device); }

// Copies the terminator too, so an empty string becomes a one-element array and stays distinct
// from a null pointer. The caller owns the array, and fakeFreeEnumeration releases it with
// delete[].
wchar_t* dupWide(const std::wstring& text) {
  auto* copy = new wchar_t[text.size() + 1];
  std::wmemcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

hid_device_info* fakeEnumerate(unsigned short vendor, unsigned short) {
  hid_device_info* head = nullptr;
  // Points at the link to fill next: first head, then the next field of the last node. The list
  // thus keeps the order of devices, and no devices leave head null.
  hid_device_info** tail = &head;
  for (const auto& d : g_current->devices) {
    auto* info = new hid_device_info{};
    info->path = new char[d.path.size() + 1];
    std::memcpy(info->path, d.path.c_str(), d.path.size() + 1);
    // Echoes the requested vendor, so a listing finds the devices under whatever vendor it asks
    // for.
    info->vendor_id = vendor;
    info->product_id = 0x5750;
    info->serial_number = d.nullStrings ? nullptr : dupWide(d.serial);
    info->manufacturer_string = d.nullStrings ? nullptr : dupWide(d.manufacturer);
    info->product_string = d.nullStrings ? nullptr : dupWide(d.product);
    info->interface_number = 0;
    *tail = info;
    tail = &info->next;
  }
  return head;
}

void fakeFreeEnumeration(hid_device_info* list) {
  while (list) {
    // Must be read before the node is deleted.
    hid_device_info* next = list->next;
    delete[] list->path;
    delete[] list->serial_number;
    delete[] list->manufacturer_string;
    delete[] list->product_string;
    delete list;
    list = next;
  }
}

int fakeInit() {
  ++g_current->initCalls;
  return g_current->failInit ? -1 : 0;
}

int fakeExit() {
  ++g_current->exitCalls;
  return g_current->exitResult;
}

hid_device* fakeOpenPath(const char* path) {
  // This switch wins over openErrno. Neither failure creates a FakeHandle, so handles lists
  // successful opens only.
  if (g_current->failOpen) {
    errno = EIO;
    return nullptr;
  }
  if (auto it = g_current->openErrno.find(path); it != g_current->openErrno.end()) {
    errno = it->second;
    return nullptr;
  }
  auto handle = std::make_unique<FakeHandle>();
  handle->path = path;
  auto* raw = handle.get();
  // The vector keeps the handle after its close, so a late read or second close still finds the
  // closed flag. Growth moves only the unique_ptr, so raw stays valid.
  g_current->handles.push_back(std::move(handle));
  return reinterpret_cast<hid_device*>(raw);
}

int fakeSetNonblocking(hid_device* device, int nonblock) {
  if (g_current->failNonblocking) return -1;
  asFake(device)->nonblocking = nonblock != 0;
  return 0;
}

int fakeRead(hid_device* device, unsigned char* data, size_t length) {
  FakeHandle* h = asFake(device);
  if (h->closed) throw std::logic_error("read after close");
  ++g_current->reads;
  if (g_current->failRead) return -1;
  if (h->reports.empty()) return 0;
  QByteArray report = h->reports.front();
  h->reports.pop_front();
  // One read takes one report; bytes beyond length are dropped with it.
  const size_t n = std::min(length, size_t(report.size()));
  std::memcpy(data, report.constData(), n);
  return int(n);
}

int fakeWrite(hid_device* device, const unsigned char* data, size_t length) {
  if (asFake(device)->closed) throw std::logic_error("write after close");
  // A failed write uses up one count and is not recorded.
  if (g_current->failWrites > 0) {
    --g_current->failWrites;
    return -1;
  }
  g_current->writes.emplace_back(reinterpret_cast<const char*>(data), qsizetype(length));
  g_current->writePaths.push_back(asFake(device)->path);
  g_current->writeTimes.push_back(std::chrono::steady_clock::now());
  return int(length);
}

void fakeClose(hid_device* device) {
  if (asFake(device)->closed) throw std::logic_error("double close");
  asFake(device)->closed = true;
}

const wchar_t* fakeError(hid_device*) { return g_current->errorText.c_str(); }

}  // namespace

FakeHid::FakeHid() { g_current = this; }
FakeHid::~FakeHid() {
  // A FakeHid created later has taken over g_current and must stay registered when an older one
  // goes.
  if (g_current == this) g_current = nullptr;
}

FakeHid* FakeHid::current() { return g_current; }

int FakeHid::openHandles() const {
  int n = 0;
  for (const auto& h : handles) n += h->closed ? 0 : 1;
  return n;
}

FakeHandle* FakeHid::handleFor(const std::string& path, int nth) {
  for (const auto& h : handles) {
    // Only open handles of the path count down: with nth 1 the first match lowers it to 0 and the
    // second is returned.
    if (h->path == path && !h->closed && nth-- == 0) return h.get();
  }
  return nullptr;
}

void FakeHid::queueReport(const std::string& path, const QByteArray& report) {
  for (const auto& h : handles) {
    if (h->path == path && !h->closed) h->reports.push_back(report);
  }
}

std::shared_ptr<HidLibrary> FakeHid::library(const std::string& missing) {
  static const std::map<std::string, void*> table = {
      {"hid_init", reinterpret_cast<void*>(&fakeInit)},
      {"hid_enumerate", reinterpret_cast<void*>(&fakeEnumerate)},
      {"hid_free_enumeration", reinterpret_cast<void*>(&fakeFreeEnumeration)},
      {"hid_exit", reinterpret_cast<void*>(&fakeExit)},
      {"hid_open_path", reinterpret_cast<void*>(&fakeOpenPath)},
      {"hid_set_nonblocking", reinterpret_cast<void*>(&fakeSetNonblocking)},
      {"hid_read", reinterpret_cast<void*>(&fakeRead)},
      {"hid_write", reinterpret_cast<void*>(&fakeWrite)},
      {"hid_close", reinterpret_cast<void*>(&fakeClose)},
      {"hid_error", reinterpret_cast<void*>(&fakeError)},
  };
  // The missing name is copied into the resolver, which can outlive this call. The functions look
  // up g_current when called, not when resolved.
  return std::make_shared<HidLibrary>(
      [missing](const char* name) -> void* {
        if (name == missing) return nullptr;
        auto it = table.find(name);
        return it == table.end() ? nullptr : it->second;
      },
      QStringLiteral("fake hidapi"));
}

QByteArray frame64(const QByteArray& text) {
  // Cutting first keeps the fill count from going negative: 7 characters get 57 zero bytes, 70 are
  // cut to 64 and get none.
  QByteArray frame = text.left(64);
  frame.append(QByteArray(64 - frame.size(), '\0'));
  return frame;
}

}  // namespace aerolux::test
