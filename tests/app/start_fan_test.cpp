// The window's start with the fan chosen in an earlier run, against the simulator: the window is
// made again over the same settings, as the next run makes it.
#include <QSettings>

#include "app_fixture.h"
#include "fan_search.h"
#include "remembered_settings.h"

namespace aerolux::test {
namespace {

using namespace std::chrono_literals;

enum class Start { Opened, Waits, AsToday };

class StartFanTest : public AppTest {
 protected:
  void SetUp() override {
    simConfig = "fan count=2";
    AppTest::SetUp();
  }
  // The next run's window over this run's settings, and its start.
  void restart() {
    // As the run's end does: the fan is let go.
    if (state().device.isOpen()) runTask(DeviceHandle(state().device).close());
    window.reset();
    spinFor(50ms);
    window = std::make_unique<MainApp>();
    window->resize(MainApp::kDefaultSize);
    window->show();
    page = &window->home();
    page->openEarlierFan();
  }
  bool streams(const char* serial) {
    return spinUntil(
        [&] {
          return state().deviceSn == serial && !state().waitingForFan && state().notifyOn &&
                 state().samples.size() > 1;
        },
        8s);
  }
};

TEST_F(StartFanTest, TheWindowStartsWithTheFanChosenInAnEarlierRun) {
  const struct {
    const char* name;
    std::function<void()> before;  // what the earlier run and the bus leave
    Start start;
  } cases[] = {
      {"the fan is there", [this] { chooseFan(); }, Start::Opened},
      {"the fan is not there",
       [this] {
         chooseFan();
         sim.unplug("VT2A01");
       },
       Start::Waits},
      {"turned off in the settings",
       [this] {
         chooseFan();
         QSettings().setValue("start/openLastFan", false);
       },
       Start::AsToday},
      {"no fan chosen before", [] {}, Start::AsToday},
      {"a damaged setting",
       [this] {
         chooseFan();
         QSettings().setValue("lastFan/vendorId", "not a number");
       },
       Start::AsToday},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QSettings().clear();
    sim.replug("VT2A01");
    c.before();
    restart();
    switch (c.start) {
      case Start::Opened:
        ASSERT_TRUE(streams("VT2A01"));
        EXPECT_EQ(sim.openHandlesOf("VT2A01"), 1);
        EXPECT_FALSE(page->search().isWaiting());
        EXPECT_TRUE(state().enableCtrl);
        EXPECT_FALSE(state().safelyCtrl);
        break;
      case Start::Waits: {
        // Waited for as a lost fan, with the page that says so and Select Device at hand.
        ASSERT_TRUE(spinUntil([&] { return state().waitingForFan; }, 8s));
        EXPECT_EQ(state().deviceSn, "VT2A01");
        ASSERT_TRUE(state().pageStatus.has_value());
        EXPECT_TRUE(
            state().pageStatus->message.startsWith("Waiting for the fan VT2A01: it is gone"))
            << state().pageStatus->message.toStdString();
        spinFor(50ms);
        auto* status = widgetNamed("Status");
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->accessibleDescription(), state().pageStatus->message);
        EXPECT_NE(widgetNamed("Select Device"), nullptr);
        EXPECT_TRUE(page->search().isScanning());
        // Commands wait for the fan too; nothing reaches the bus.
        page->tapGear(1);
        EXPECT_TRUE(waitIdle());
        // Back on the bus: opened as a choice is.
        sim.replug("VT2A01");
        ASSERT_TRUE(streams("VT2A01"));
        EXPECT_EQ(sim.openHandlesOf("VT2A01"), 1);
        break;
      }
      case Start::AsToday:
        spinFor(2500ms);  // more than a scan
        EXPECT_TRUE(state().device.isNull());
        EXPECT_FALSE(state().waitingForFan);
        EXPECT_FALSE(page->search().isScanning());
        EXPECT_EQ(sim.openHandlesOf("VT2A01"), 0);
        break;
    }
    EXPECT_TRUE(writes().isEmpty()) << "a start writes nothing to the fan";
  }
}

// The user chooses another fan before the search found the earlier one: the choice stays.
TEST_F(StartFanTest, AChoiceInTheDialogWinsOverTheSearch) {
  chooseFan();
  for (const bool waiting : {false, true}) {
    SCOPED_TRACE(waiting ? "while the page waits" : "while the search runs");
    page->applyDeviceChoice(fanEntry("VT2A01"));
    if (waiting) sim.unplug("VT2A01");
    restart();
    if (waiting) {
      ASSERT_TRUE(spinUntil([&] { return state().waitingForFan; }, 8s));
    }
    page->applyDeviceChoice(fanEntry("VT2A02"));
    if (waiting) sim.replug("VT2A01");
    spinFor(4500ms);  // two scans: time for the search to have found the earlier fan
    EXPECT_EQ(state().deviceSn, "VT2A02");
    EXPECT_FALSE(state().waitingForFan);
    EXPECT_FALSE(page->search().isWaiting());
    EXPECT_EQ(sim.openHandlesOf("VT2A01"), 0);
    EXPECT_EQ(sim.openHandlesOf("VT2A02"), 1);
    // That choice is the next start's.
    EXPECT_EQ(rememberedFan(QSettings())->serial, "VT2A02");
  }
}

}  // namespace
}  // namespace aerolux::test
