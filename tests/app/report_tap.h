#pragma once

// hidapi as the console sees it through the simulator, with two hooks the simulator does not
// offer: input reports of any length and content queued for a device (read before the simulated
// device's own), and a text of the test's choosing from hid_error. Every other call goes to the
// simulator unchanged, so its misuse and handle accounting still sees everything.

#include <hidapi/hidapi.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "hid_library.h"
#include "sim_library.h"

namespace aerolux::test {

class ReportTap {
 public:
  static ReportTap& get() {
    static ReportTap tap;
    return tap;
  }

  // A library whose functions are the simulator's but for the hooked ones.
  std::shared_ptr<HidLibrary> library(SimLibrary& sim) {
    reset();
    sim_ = &sim;
    return std::make_shared<HidLibrary>(
        [&sim](const char* name) -> void* {
          const std::string n = name;
          if (n == "hid_open_path") return reinterpret_cast<void*>(&ReportTap::openPath);
          if (n == "hid_read") return reinterpret_cast<void*>(&ReportTap::read);
          if (n == "hid_close") return reinterpret_cast<void*>(&ReportTap::close);
          if (n == "hid_error") return reinterpret_cast<void*>(&ReportTap::error);
          return sim.library->symbol(name, nullptr);
        },
        QStringLiteral("simulator with report tap"));
  }

  void reset() {
    paths_.clear();
    pending_.clear();
    errorText_.reset();
  }

  // Queues `report` on every handle now open on `path`, as a device's report reaches every reader.
  // Returns how many handles got it.
  int inject(const QByteArray& path, const QByteArray& report) {
    int handles = 0;
    for (auto it = paths_.cbegin(); it != paths_.cend(); ++it) {
      if (it.value() != path) continue;
      pending_[it.key()].push_back(report);
      ++handles;
    }
    return handles;
  }

  int openHandlesOn(const QByteArray& path) const { return int(paths_.keys(path).size()); }

  // From now on hid_error answers `text` for every handle and for the library.
  void setErrorText(const std::wstring& text) { errorText_ = text; }

 private:
  static hid_device* openPath(const char* path) {
    ReportTap& tap = get();
    hid_device* device = tap.sim_->openPath(path);
    if (device) tap.paths_.insert(device, QByteArray(path));
    return device;
  }

  static int read(hid_device* device, unsigned char* data, size_t length) {
    ReportTap& tap = get();
    auto it = tap.pending_.find(device);
    if (it != tap.pending_.end() && !it->empty()) {
      const QByteArray report = it->front();
      it->pop_front();
      const size_t n = std::min(length, size_t(report.size()));
      std::memcpy(data, report.constData(), n);
      return int(n);
    }
    return tap.sim_->read(device, data, length);
  }

  static void close(hid_device* device) {
    ReportTap& tap = get();
    tap.paths_.remove(device);
    tap.pending_.remove(device);
    tap.sim_->close(device);
  }

  static const wchar_t* error(hid_device* device) {
    ReportTap& tap = get();
    if (tap.errorText_) return tap.errorText_->c_str();
    return tap.sim_->error(device);
  }

  SimLibrary* sim_ = nullptr;
  QHash<hid_device*, QByteArray> paths_;
  QHash<hid_device*, std::deque<QByteArray>> pending_;
  std::optional<std::wstring> errorText_;
};

// A 64-byte report: `text` followed by zero bytes (or cut to 64).
inline QByteArray report64(const QByteArray& text) {
  QByteArray report = text.left(64);
  report.append(64 - report.size(), '\0');
  return report;
}

}  // namespace aerolux::test
