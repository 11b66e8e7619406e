#pragma once

#include <gtest/gtest.h>

#include <QStringList>

#include "fake_hidapi.h"
#include "hid_access.h"
#include "run_task.h"
#include "steady_wait.h"
#include "unhandled_error.h"

namespace aerolux::test {

// Plays timers that fire other than asked (early, late, out of order) while it lives.
class ScopedTimerArming {
 public:
  explicit ScopedTimerArming(TimerArming arm) { setTimerArmingForTesting(std::move(arm)); }
  ~ScopedTimerArming() { setTimerArmingForTesting({}); }
  ScopedTimerArming(const ScopedTimerArming&) = delete;
  ScopedTimerArming& operator=(const ScopedTimerArming&) = delete;
};

// Every timer fires 5 % and a millisecond before it was asked to, as coarse and Windows timers do.
inline std::chrono::milliseconds armEarly(std::chrono::milliseconds wanted) {
  return wanted - wanted / 20 - std::chrono::milliseconds(1);
}

// Installs a device layer over a fresh fake hidapi and collects what reaches the unhandled-error
// handler.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setUnhandledErrorHandler([this](const QString& message) { unhandled << message; });
    access = std::make_shared<HidAccess>(fake.library());
    HidAccess::install(access);
  }
  void TearDown() override {
    HidAccess::install(nullptr);
    setUnhandledErrorHandler({});
  }

  DeviceHandle listOne(const std::string& path = "/dev/hidraw0") {
    fake.devices = {FakeDevice{path}};
    auto devices = runTask(listDevices());
    EXPECT_EQ(devices.size(), 1);
    return devices.value(0);
  }

  FakeHid fake;
  std::shared_ptr<HidAccess> access;
  QStringList unhandled;
};

}  // namespace aerolux::test
