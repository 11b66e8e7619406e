#pragma once

#include <QPushButton>
#include <QToolButton>

#include "app_fixture.h"
#include "basic_page.h"
#include "device_dialog.h"
#include "report_tap.h"

namespace aerolux::test {

using namespace std::chrono_literals;

// The console under a fault: what every row checks afterwards (the window still works, busy is
// back to false, the error reached the handler and the window, the simulator saw no misuse and
// nothing is left open), and the steps the rows share.
class FaultTest : public AppTest {
 protected:
  void TearDown() override {
    AppTest::TearDown();
    ReportTap::get().reset();
  }

  void reconfigure(const std::string& config) {
    ASSERT_EQ(sim.reset(config.c_str()), 0) << config << ": " << sim.lastError();
  }

  // The console reads through the report tap from now on (over the same simulator).
  ReportTap& useTap() {
    HidAccess::install(std::make_shared<HidAccess>(ReportTap::get().library(sim)));
    return ReportTap::get();
  }

  Snackbar* snackbar() { return window->findChild<Snackbar*>(); }

  MyDialog* openDialog() {
    page->openDeviceDialog();
    MyDialog* dialog = nullptr;
    spinUntil([&] { return (dialog = window->findChild<MyDialog*>()) != nullptr; }, 1s);
    return dialog;
  }

  // Waits until `pred(entries)` holds for the dialog's list.
  template <typename Pred>
  bool waitEntries(MyDialog* dialog, Pred pred, std::chrono::milliseconds timeout = 6s) {
    QPointer<MyDialog> d(dialog);
    return spinUntil([&] { return d && pred(d->discovery().entries()); }, timeout);
  }
  bool waitEntryCount(MyDialog* dialog, int n, std::chrono::milliseconds timeout = 6s) {
    return waitEntries(
        dialog, [n](const QList<DeviceEntry>& e) { return e.size() == n; }, timeout);
  }
  static bool listsFan(const QList<DeviceEntry>& entries) {
    for (const auto& e : entries) {
      if (e.isFan()) return true;
    }
    return false;
  }

  // Presses the chip action the way the user does.
  bool pressInDialog(MyDialog* dialog, const QString& accessibleName) {
    for (auto* button : dialog->findChildren<QToolButton*>()) {
      if (button->accessibleName() == accessibleName) {
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
      }
    }
    return false;
  }

  bool cancelDialog(MyDialog* dialog) {
    QPointer<MyDialog> d(dialog);
    for (auto* button : dialog->findChildren<QPushButton*>()) {
      if (button->text() == QStringLiteral("Cancle")) QTest::mouseClick(button, Qt::LeftButton);
    }
    return spinUntil([&] { return d.isNull(); }, 1s);
  }

  bool hasErrorStartingWith(const QString& prefix) const {
    for (const QString& e : errors) {
      if (e.startsWith(prefix)) return true;
    }
    return false;
  }

  // The failure reached the unhandled-error handler, and the window shows the latest message.
  void expectReported(const QString& prefix, std::chrono::milliseconds timeout = 5s) {
    EXPECT_TRUE(spinUntil([&] { return hasErrorStartingWith(prefix); }, timeout))
        << "expected \"" << prefix.toStdString() << "...\", got:\n"
        << errors.join(u'\n').toStdString();
    ASSERT_NE(snackbar(), nullptr);
    if (!errors.isEmpty()) {
      EXPECT_EQ(snackbar()->message(), errors.last());
    }
  }

  // The window is still usable: busy is off and drawn so, the dialog opens and closes, and with a
  // device a command runs to its end.
  void expectWorking() {
    ASSERT_TRUE(waitIdle()) << "busy stuck";
    spinFor(20ms);
    if (!state().device.isNull()) {
      EXPECT_TRUE(page->view().basicPage()->resetButton()->isEnabled());
      const qsizetype lines = state().sendLog.size();
      page->view().basicPage()->resetButton()->click();
      EXPECT_EQ(state().sendLog.size(), lines + 1);  // the command started
      EXPECT_TRUE(waitIdle()) << "busy stuck after a command";
    }
    auto* select = widgetNamed(QStringLiteral("Select Device"));
    ASSERT_NE(select, nullptr);
    QTest::mouseClick(select, Qt::LeftButton);
    MyDialog* dialog = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (dialog = window->findChild<MyDialog*>()) != nullptr; }));
    EXPECT_TRUE(cancelDialog(dialog));
  }

  // Ends the run as the program does, then closes the page's device (which the page keeps open by
  // design): nothing may be left open and the simulator must have seen no misuse.
  void expectCleanEnd() {
    DeviceHandle chosen = state().device;
    window.reset();
    spinFor(50ms);
    if (chosen.isOpen()) runTask(chosen.close());
    spinFor(20ms);
    EXPECT_EQ(sim.openHandles(), 0);
    EXPECT_EQ(sim.misuseCount(), 0) << joined(sim.logLines("misuse"));
    EXPECT_EQ(sim.outstandingEnumerations(), 0);
  }

  static std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    return all;
  }

  // The fan chosen the way the dialog hands it over, without waiting for telemetry.
  DeviceHandle chooseFanQuietly() {
    const DeviceEntry entry = fanEntry();
    page->applyDeviceChoice(entry);
    return entry.device;
  }
};

}  // namespace aerolux::test
