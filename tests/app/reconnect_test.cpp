#include "app_fixture.h"
#include "device_dialog.h"
#include "fan_search.h"

namespace aerolux::test {
namespace {

using namespace std::chrono_literals;

const char* const kFan = "VT2A01";

class ReconnectTest : public AppTest {
 protected:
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

}  // namespace
}  // namespace aerolux::test
