#include "app_fixture.h"
#include "device_dialog.h"
#include "fan_search.h"
#include "test_platform.h"

namespace aerolux::test {
namespace {

using namespace std::chrono_literals;

const char* const kFan = "VT2A01";

class ReconnectTest : public AppTest {
 protected:
  // Returns once the page has noticed the loss, not merely once the simulator has dropped the fan.
  void unplugAndWait() {
    sim.unplug(kFan);
    ASSERT_TRUE(spinUntil([&] { return state().waitingForFan; }, 3s));
  }
};

TEST_F(ReconnectTest, ARepluggedFanStreamsOnIntoTheSameHistory) {
  chooseFan();
  page->tapGear(1);
  ASSERT_TRUE(waitIdle());
  ASSERT_TRUE(spinUntil([&] { return state().samples.size() >= 6; }, 3s));
  const QStringList log = state().sendLog;
  const CurveOptionsList curve = state().curveOptions;

  unplugAndWait();
  ASSERT_TRUE(state().pageStatus.has_value());
  EXPECT_TRUE(state().pageStatus->message.startsWith("Waiting for the fan VT2A01"));
  spinFor(50ms);
  auto* status = widgetNamed("Status");
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->accessibleDescription(), state().pageStatus->message);
  // The dead handle is closed at once: while it is open the kernel keeps the fan's old node.
  EXPECT_TRUE(spinUntil([&] { return sim.openHandlesOf(kFan) == 0; }, 1s));
  EXPECT_FALSE(state().device.isOpen());
  EXPECT_TRUE(page->search().isScanning());
  const qsizetype kept = state().samples.size();
  const TelemetrySample first = state().samples.at(0).sample;
  EXPECT_GE(kept, 6);
  EXPECT_EQ(state().sendLog, log);
  EXPECT_EQ(state().curveOptions, curve);

  spinFor(2500ms);  // a scan or more without the fan
  EXPECT_TRUE(state().waitingForFan);
  EXPECT_EQ(state().samples.size(), kept);

  sim.replug(kFan);
  ASSERT_TRUE(spinUntil([&] { return !state().waitingForFan; }, 6s));
  EXPECT_FALSE(page->search().isScanning());
  ASSERT_TRUE(state().pageStatus.has_value());
  EXPECT_EQ(state().pageStatus->message, "The fan VT2A01 is back; its telemetry goes on.");
  ASSERT_TRUE(spinUntil([&] { return state().samples.size() > kept + 2; }, 3s));
  EXPECT_EQ(state().samples.at(0).sample, first);  // the history went on, not anew
  EXPECT_EQ(state().deviceSn, kFan);
  EXPECT_TRUE(state().notifyOn);
  // One handle: the one the page streams from.
  EXPECT_EQ(sim.openHandlesOf(kFan), 1);
  spinFor(2500ms);
  EXPECT_EQ(sim.openHandlesOf(kFan), 1);
  ASSERT_TRUE(spinUntil([&] { return !state().pageStatus; }, 5s));

  // And it obeys commands again.
  page->tapGear(2);
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(fan().gear, 3);
}

TEST_F(ReconnectTest, WithTelemetryOffAFailedWriteStartsTheWait) {
  chooseFan();
  emit page->view().notifyToggled(false);
  spinFor(100ms);
  sim.unplug(kFan);
  // With the telemetry switched off, this tap supplies the write that fails.
  page->tapGear(0);
  ASSERT_TRUE(spinUntil([&] { return state().waitingForFan; }, 3s));
  EXPECT_TRUE(spinUntil([&] { return sim.openHandlesOf(kFan) == 0; }, 1s));
  sim.replug(kFan);
  ASSERT_TRUE(spinUntil([&] { return !state().waitingForFan; }, 6s));
  ASSERT_TRUE(spinUntil([&] { return state().device.isOpen(); }, 1s));
  EXPECT_FALSE(state().notifyOn);  // the switch stays as it was
  EXPECT_EQ(sim.openHandlesOf(kFan), 1);
}

TEST_F(ReconnectTest, TheDialogPausesTheWaitAndAChoiceEndsIt) {
  chooseFan();
  unplugAndWait();
  page->openDeviceDialog();
  MyDialog* dialog = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (dialog = window->findChild<MyDialog*>()) != nullptr; }));
  EXPECT_FALSE(page->search().isScanning());
  dialog->reject();
  ASSERT_TRUE(spinUntil([&] { return page->search().isScanning(); }));
  EXPECT_TRUE(state().waitingForFan);

  // Choosing a device (here the fan, back again) starts over and ends the wait.
  sim.replug(kFan);
  page->search().setPaused(true);
  page->applyDeviceChoice(fanEntry());
  EXPECT_FALSE(state().waitingForFan);
  EXPECT_FALSE(page->search().isWaiting());
  ASSERT_TRUE(spinUntil([&] { return state().samples.size() > 0; }, 3s));
  spinFor(2500ms);
  EXPECT_EQ(sim.openHandlesOf(kFan), 1);
}

// A fan chosen while it cannot be opened is waited for as a lost one, and opened by itself once
// it can be.
TEST_F(ReconnectTest, AChosenFanThatDoesNotOpenIsOpenedByItselfOnceItCanBe) {
  const QString gone = QStringLiteral(
      "Waiting for the fan VT2A01: it is gone (unplugged?). It is opened again as soon as it is "
      "back.");
  struct Case {
    const char* name;
    std::function<void()> breakIt;
    std::function<void()> mendIt;
    QString afterAScan;  // what the status says once the search has looked
  };
  const Case cases[] = {
      {"unplugged between the scan and the choice", [&] { sim.unplug(kFan); },
       [&] { sim.replug(kFan); }, gone},
      {"an open that fails", [&] { sim.failOpens(kFan, AEROLUX_SIM_ALWAYS); },
       [&] { sim.failOpens(kFan, 0); },
       QStringLiteral("Waiting for the fan VT2A01: Failed to open hid device. Error: ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case chooses the fan anew, as listed now; the page leaves the handle it held.
    const DeviceEntry entry = fanEntry();
    c.breakIt();
    page->applyDeviceChoice(entry);
    ASSERT_TRUE(state().waitingForFan);
    ASSERT_TRUE(state().pageStatus.has_value());
    EXPECT_TRUE(
        state().pageStatus->message.startsWith("Waiting for the fan VT2A01: Failed to open"))
        << state().pageStatus->message.toStdString();
    EXPECT_TRUE(page->search().isScanning());
    // Two scans that find it as it was: the page goes on waiting and says why.
    const size_t scans = sim.logLines("enumerate").size();
    ASSERT_TRUE(spinUntil([&] { return sim.logLines("enumerate").size() >= scans + 2; }, 10s));
    EXPECT_TRUE(state().waitingForFan);
    EXPECT_EQ(state().samples.size(), 0);
    ASSERT_TRUE(state().pageStatus.has_value());
    EXPECT_TRUE(state().pageStatus->message.startsWith(c.afterAScan))
        << state().pageStatus->message.toStdString();
    EXPECT_EQ(sim.openHandlesOf(kFan), 0);

    c.mendIt();
    ASSERT_TRUE(spinUntil([&] { return !state().waitingForFan; }, 8s));
    ASSERT_TRUE(spinUntil([&] { return state().samples.size() > 2; }, 3s));
    EXPECT_TRUE(state().device.isOpen());
    EXPECT_EQ(sim.openHandlesOf(kFan), 1);
    page->tapGear(1);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(fan().gear, 2);
  }
}

// The status says what the latest look at the bus found: gone, then back but refused, then gone
// again, and the fan is opened by itself once it may be.
TEST_F(ReconnectTest, TheReasonShownFollowsTheLatestFailure) {
  const QString gone = QStringLiteral(
      "Waiting for the fan VT2A01: it is gone (unplugged?). It is opened again as soon as it is "
      "back.");
  auto statusSays = [&](const QString& prefix, const QString& name) {
    return spinUntil(
        [&] {
          auto* status = widgetNamed(name);
          return status && status->accessibleDescription().startsWith(prefix) &&
                 state().pageStatus && state().pageStatus->message.startsWith(prefix);
        },
        8s);
  };
  chooseFan();
  unplugAndWait();
  EXPECT_EQ(state().pageStatus->message, gone);

  // Only a POSIX system refuses a device node for lack of permission; Windows reports the open's
  // failure as it is.
  const QString refused =
      kPosix ? QStringLiteral("Waiting for the fan VT2A01: No permission to open Ventaro")
             : QStringLiteral("Waiting for the fan VT2A01: Failed to open hid device.");
  ASSERT_EQ(sim.command("deny VT2A01"), 0) << sim.lastError();
  sim.replug(kFan);
  ASSERT_TRUE(statusSays(refused, "Error"))
      << (state().pageStatus ? state().pageStatus->message.toStdString() : "no status");
  if (kPosix) {
    EXPECT_TRUE(state().pageStatus->message.contains("udev rule"));
  }
  EXPECT_TRUE(state().waitingForFan);

  sim.unplug(kFan);
  ASSERT_TRUE(statusSays(gone, "Status"));

  sim.replug(kFan);
  ASSERT_TRUE(statusSays(refused, "Error"));
  ASSERT_EQ(sim.command("allow VT2A01"), 0) << sim.lastError();
  ASSERT_TRUE(spinUntil([&] { return !state().waitingForFan; }, 8s));
  const qsizetype kept = state().samples.size();
  ASSERT_TRUE(spinUntil([&] { return state().samples.size() > kept + 2; }, 3s));
  EXPECT_EQ(sim.openHandlesOf(kFan), 1);
}

}  // namespace
}  // namespace aerolux::test
