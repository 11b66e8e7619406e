// The fan's supply and battery voltages as its telemetry shows them, steered by the control
// language and the configuration.

#include <QString>
#include <cmath>

#include "sim_fixture.h"
#include "telemetry_frame.h"

namespace aerolux::test {
namespace {

struct Volts {
  double vbus = 0;
  double vbat = 0;
  QString vbusText;
  QString vbatText;
};

class SimSupplyTest : public SimTest {
 protected:
  // Every frame of the next `ms` milliseconds.
  std::vector<Volts> framesOver(hid_device* fan, int64_t ms) {
    std::vector<Volts> out;
    for (int64_t t = 0; t < ms; t += 50) {
      advanceMs(50);
      for (const Bytes& frame : readAll(fan)) {
        const auto sample = parseTelemetryFrame(frame);
        EXPECT_TRUE(sample) << textOf(frame);
        if (!sample) continue;
        out.push_back(
            {sample->vbus.toDouble(), sample->vbat.toDouble(), sample->vbus, sample->vbat});
      }
    }
    EXPECT_FALSE(out.empty());
    return out;
  }

  void command(const std::string& line) {
    ASSERT_EQ(sim.command(line.c_str()), 0) << line << ": " << sim.lastError();
  }
};

// What each way of steering the readings gives in every frame. Empty texts: the reading is
// modelled (about 5 V on USB, 3.3..4.2 V for the battery); "=battery-0.05": the supply follows
// the battery, less the drop of the power path.
TEST_F(SimSupplyTest, FramesCarryTheSteeredVoltages) {
  struct Case {
    const char* config;
    std::vector<std::string> commands;
    const char* vbus;
    const char* vbat;
  };
  const Case cases[] = {
      {"fan", {}, "", ""},
      {"fan", {"vbus VT2A01 4.2"}, "4.20", ""},
      {"fan", {"vbat VT2A01 3.45"}, "", "3.45"},
      {"fan", {"vbus VT2A01 0"}, "0.00", ""},
      {"fan", {"supply VT2A01 battery"}, "=battery-0.05", ""},
      {"fan", {"supply VT2A01 battery", "vbat VT2A01 3.45"}, "3.40", "3.45"},
      {"fan", {"vbat VT2A01 0.02", "supply VT2A01 battery"}, "0.00", "0.02"},
      // A held supply wins over where the power comes from.
      {"fan", {"supply VT2A01 battery", "vbus VT2A01 4.75"}, "4.75", ""},
      {"fan supply=battery vbat=3.6", {}, "3.55", "3.60"},
      {"fan vbus=5.25 vbat=4", {}, "5.25", "4.00"},
      {"fan supply=battery vbat=3.6", {"supply VT2A01 usb", "vbat VT2A01 auto"}, "", ""},
      {"fan vbus=4.4", {"vbus VT2A01 auto"}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.config) + " then " + std::to_string(c.commands.size()) +
                 " commands, the first " + (c.commands.empty() ? "" : c.commands[0]));
    configure((std::string(c.config) + "; clock=manual").c_str());
    hid_device* fan = open(0);
    // Under load the modelled battery sags; a held one does not.
    ASSERT_EQ(writeText(fan, "GEAR=4,"), 8);
    for (const std::string& line : c.commands) command(line);
    const std::vector<Volts> frames = framesOver(fan, 3000);
    bool batteryVaries = false;
    for (const Volts& v : frames) {
      if (std::string_view(c.vbat).empty()) {
        EXPECT_GE(v.vbat, 3.3);
        EXPECT_LE(v.vbat, 4.2);
        batteryVaries = batteryVaries || v.vbatText != frames.front().vbatText;
      } else {
        EXPECT_EQ(v.vbatText, QLatin1String(c.vbat));
      }
      if (std::string_view(c.vbus).empty()) {
        EXPECT_NEAR(v.vbus, 5.0, 0.1) << v.vbusText.toStdString();
      } else if (std::string_view(c.vbus) == "=battery-0.05") {
        EXPECT_NEAR(v.vbus, v.vbat - 0.05, 0.006) << v.vbusText.toStdString();
      } else {
        EXPECT_EQ(v.vbusText, QLatin1String(c.vbus));
      }
    }
    if (std::string_view(c.vbat).empty()) {
      EXPECT_TRUE(batteryVaries) << "a modelled battery has noise";
    }
    sim.close(fan);
  }
}

// A frame that fell due before the change shows the voltages before it, even when read later;
// the frames after it show the new ones. Unplugging USB power and plugging it in again.
TEST_F(SimSupplyTest, AChangeShowsFromTheNextFrame) {
  configure("fan vbat=3.9; clock=manual");
  hid_device* fan = open(0);
  advanceMs(100);
  command("supply VT2A01 battery");
  advanceMs(50);
  command("supply VT2A01 usb");
  advanceMs(50);
  const std::vector<Bytes> frames = readAll(fan);
  ASSERT_EQ(frames.size(), 4u);
  std::vector<double> supply;
  for (const Bytes& frame : frames) supply.push_back(parseTelemetryFrame(frame)->vbus.toDouble());
  EXPECT_NEAR(supply[0], 5.0, 0.1);
  EXPECT_NEAR(supply[1], 5.0, 0.1);
  EXPECT_EQ(parseTelemetryFrame(frames[2])->vbus, QStringLiteral("3.85"));
  EXPECT_NEAR(supply[3], 5.0, 0.1);
  sim.close(fan);
}

TEST_F(SimSupplyTest, RefusesWhatIsNotAVoltageOrNotAFan) {
  struct Case {
    const char* line;
    const char* error;
  };
  const Case cases[] = {
      {"vbus VT2A01 -1", "vbus: expected auto or volts from 0 to 25 with at most two decimals"},
      {"vbus VT2A01 25.01", "vbus: expected auto"},
      {"vbus VT2A01 4.205", "vbus: expected auto"},
      {"vbus VT2A01 1e1", "vbus: expected auto"},
      {"vbus VT2A01 .5", "vbus: expected auto"},
      {"vbus VT2A01 5.", "vbus: expected auto"},
      {"vbus VT2A01 +5", "vbus: expected auto"},
      {"vbus VT2A01", "vbus: expected auto"},
      {"vbat VT2A01 5.01", "vbat: expected auto or volts from 0 to 5 with at most two decimals"},
      {"vbat VT2A01 nan", "vbat: expected auto"},
      {"vbat 250101 3.5", "vbat: not a fan"},
      {"supply VT2A01 mains", "supply: expected usb or battery"},
      {"supply 250101 battery", "supply: not a fan"},
      {"supply VT9999 battery", ""},
  };
  configure("fan; meter sn=250101; clock=manual");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(sim.command(c.line), -1);
    EXPECT_TRUE(std::string(sim.lastError()).starts_with(c.error)) << sim.lastError();
  }
  // Nothing refused changed the readings.
  hid_device* fan = open(0);
  for (const Volts& v : framesOver(fan, 500)) EXPECT_NEAR(v.vbus, 5.0, 0.1);
  sim.close(fan);

  for (const char* config :
       {"fan vbat=5.5", "fan vbus=4,2", "fan supply=mains", "fan supply", "meter vbat=3.5"}) {
    SCOPED_TRACE(config);
    EXPECT_EQ(sim.reset(config), -1);
  }
}

}  // namespace
}  // namespace aerolux::test
