#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim_library.h"

namespace aerolux::test {

using Bytes = std::vector<uint8_t>;

struct Listed {
  std::string path;
  unsigned short vendorId = 0;
  unsigned short productId = 0;
  const wchar_t* rawSerial = nullptr;  // only valid until the list is freed; kept for NULL tests
  std::wstring serial;
  std::wstring manufacturer;
  std::wstring product;
  bool nullSerial = false;
  bool nullManufacturer = false;
  bool nullProduct = false;
};

// Talks to the simulator through the hidapi functions as the console would, with the control
// API at hand. Devices are addressed as configured: the i-th gets "sim:/dev/hidraw-sim<i>", or
// on the libusb stack "1-<i+1>:1.0".
class SimTest : public ::testing::Test {
 protected:
  SimLibrary& sim = SimLibrary::get();

  void TearDown() override { sim.reset(""); }

  void configure(const char* config) {
    libusb_ = std::string_view(config).find("stack=libusb") != std::string_view::npos;
    ASSERT_EQ(sim.reset(config), 0) << sim.lastError();
  }

  std::string pathOf(int index) const {
    return libusb_ ? "1-" + std::to_string(index + 1) + ":1.0"
                   : "sim:/dev/hidraw-sim" + std::to_string(index);
  }

  std::vector<Listed> list(unsigned short vendorId = 0x0716, unsigned short productId = 0) {
    std::vector<Listed> devices;
    hid_device_info* head = sim.enumerate(vendorId, productId);
    for (hid_device_info* e = head; e; e = e->next) {
      Listed d;
      d.path = e->path;
      d.vendorId = e->vendor_id;
      d.productId = e->product_id;
      d.nullSerial = !e->serial_number;
      d.nullManufacturer = !e->manufacturer_string;
      d.nullProduct = !e->product_string;
      if (e->serial_number) d.serial = e->serial_number;
      if (e->manufacturer_string) d.manufacturer = e->manufacturer_string;
      if (e->product_string) d.product = e->product_string;
      devices.push_back(std::move(d));
    }
    sim.freeEnumeration(head);
    return devices;
  }

  // Opens and switches to non-blocking reads, as the console does.
  hid_device* open(int index) {
    hid_device* device = sim.openPath(pathOf(index).c_str());
    EXPECT_NE(device, nullptr) << "open " << pathOf(index);
    if (device) {
      EXPECT_EQ(sim.setNonblocking(device, 1), 0);
    }
    return device;
  }

  bool libusb_ = false;

  // One report; empty when none is waiting. A failed read fails the test.
  Bytes read(hid_device* device) {
    unsigned char buffer[1024];
    const int n = sim.read(device, buffer, sizeof buffer);
    EXPECT_GE(n, 0) << "hid_read failed";
    return n > 0 ? Bytes(buffer, buffer + n) : Bytes();
  }

  std::vector<Bytes> readAll(hid_device* device) {
    std::vector<Bytes> reports;
    for (Bytes report = read(device); !report.empty(); report = read(device)) {
      reports.push_back(std::move(report));
    }
    return reports;
  }

  // Report number 0, then the text's bytes.
  int writeText(hid_device* device, std::string_view text) {
    Bytes report{0};
    report.insert(report.end(), text.begin(), text.end());
    return sim.write(device, report.data(), report.size());
  }

  int writeFrame(hid_device* device, const std::array<uint8_t, 64>& frame) {
    Bytes report{0};
    report.insert(report.end(), frame.begin(), frame.end());
    return sim.write(device, report.data(), report.size());
  }

  aerolux_sim_fan_state_t fanState(const char* device = "VT2A01") {
    aerolux_sim_fan_state_t state{};
    EXPECT_EQ(sim.fanState(device, &state), 0) << sim.lastError();
    return state;
  }

  void advanceMs(int64_t ms) { sim.advanceUs(ms * 1000); }

  // The simulator looks at its control channel at most every 20 ms.
  static void letThePollGapPass() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }
};

inline std::string textOf(const Bytes& report) {
  return std::string(report.begin(), report.end()).c_str();  // up to the zero filler
}

}  // namespace aerolux::test
