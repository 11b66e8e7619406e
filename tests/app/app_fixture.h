#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTest>
#include <memory>
#include <regex>

#include "curve_page.h"
#include "hid_access.h"
#include "home_page.h"
#include "main_app.h"
#include "main_view.h"
#include "run_task.h"
#include "sim_library.h"
#include "snackbar.h"
#include "unhandled_error.h"

namespace aerolux::test {

// The real console window over the device simulator, loaded through the production path.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sim.reset(simConfig.c_str()), 0) << sim.lastError();
    QSettings().clear();  // every test starts as a first run (the settings are the test run's)
    HidAccess::registerWith(QString::fromStdString(sim.path));
    setUnhandledErrorHandler([this](const QString& message) {
      errors << message;
      if (window) window->home().showError(message);
    });
    window = std::make_unique<MainApp>();
    // The offscreen screen is small; the tests see the window at the size a usual screen gives.
    window->resize(MainApp::kDefaultSize);
    window->show();
    page = &window->home();
  }

  void TearDown() override {
    window.reset();
    spinFor(std::chrono::milliseconds(20));
    setUnhandledErrorHandler({});
    HidAccess::install(nullptr);
  }

  const HomeState& state() const { return page->state(); }

  // The fan as the dialog would hand it over (identified, closed); the simulator lists each fan
  // under the serial of its telemetry.
  DeviceEntry fanEntry(const QString& serial = QStringLiteral("VT2A01")) {
    for (const DeviceHandle& device : runTask(listDevices())) {
      if (device.productString() == QStringLiteral("Ventaro") &&
          device.info().serial_number == serial) {
        return DeviceEntry{device, serial, std::nullopt};
      }
    }
    ADD_FAILURE() << "no fan " << serial.toStdString() << " listed";
    return {};
  }

  void chooseFan() {
    page->applyDeviceChoice(fanEntry());
    ASSERT_TRUE(spinUntil([&] { return state().samples.size() > 0; }, std::chrono::seconds(3)));
  }

  // Command texts the simulator received, in order.
  QStringList writes() {
    QStringList texts;
    static const std::regex text(R"re(text="([^"]*)")re");
    for (const std::string& line : sim.logLines("write")) {
      std::smatch m;
      if (std::regex_search(line, m, text)) texts << QString::fromStdString(m[1]);
    }
    return texts;
  }

  // Until the state is idle and the screens show it: the refresh that renders the end of a send
  // (controls enabled again, the focus given back) runs in a later loop step than the change.
  bool waitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    return spinUntil([&] { return !state().busy && !page->store().refreshPending(); }, timeout);
  }

  aerolux_sim_fan_state_t fan() {
    aerolux_sim_fan_state_t s{};
    sim.fanState("VT2A01", &s);
    return s;
  }

  template <typename W = QWidget>
  W* widgetNamed(const QString& name) {
    for (W* w : window->findChildren<W*>()) {
      if (w->accessibleName() == name && w->isVisible()) return w;
    }
    return nullptr;
  }

  // The simulator's devices for the test (AEROLUX_SIM's text; empty: one fan, two meters).
  std::string simConfig;
  SimLibrary& sim = SimLibrary::get();
  std::unique_ptr<MainApp> window;
  HomePage* page = nullptr;
  QStringList errors;
};

}  // namespace aerolux::test
