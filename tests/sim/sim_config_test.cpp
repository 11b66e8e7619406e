// AEROLUX_SIM: the default bus, the syntax, and mistakes in it.

#include <QByteArray>
#include <cstdlib>
#include <fstream>

#include "sim_fixture.h"

namespace aerolux::test {
namespace {

class SimConfigTest : public SimTest {};

TEST_F(SimConfigTest, DefaultsAreOneFanAndTwoMeters) {
  configure("");
  const auto devices = list();
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0].path, "sim:/dev/hidraw-sim0");
  EXPECT_EQ(devices[0].product, L"Ventaro");
  EXPECT_EQ(devices[0].serial, L"VT2A01");
  EXPECT_EQ(devices[1].product, L"MAVEK.A100");
  EXPECT_EQ(devices[2].product, L"MAVEK.M200");
  for (const auto& d : devices) EXPECT_EQ(d.vendorId, 0x0716);
  // A text without a device statement leaves the default bus in place, so an empty bus has to be
  // asked for with "none".
  configure("queue=8");  // options alone keep the default devices
  EXPECT_EQ(list().size(), 3u);
  configure("none");
  EXPECT_TRUE(list().empty());
}

TEST_F(SimConfigTest, CountsSerialsAndFilters) {
  // A newline ends a statement as a semicolon does, and a comment runs to the end of its line.
  // Serials count up from the one given: 100198, 100199, 100200.
  configure("fan count=2 # two fans\n meter count=3 sn=100198; device vid=0x1234 pid=7");
  const auto devices = list();
  ASSERT_EQ(devices.size(), 5u);
  EXPECT_EQ(devices[0].serial, L"VT2A01");
  EXPECT_EQ(devices[1].serial, L"VT2A02");
  EXPECT_EQ(devices[2].serial, L"100198");
  EXPECT_EQ(devices[3].serial, L"100199");
  EXPECT_EQ(devices[4].serial, L"100200");
  EXPECT_EQ(devices[2].product, L"MAVEK.A100");
  EXPECT_EQ(devices[3].product, L"MAVEK.M200");
  EXPECT_EQ(devices[4].product, L"MAVEK.A100");
  // Vendor 0 lets the sixth device through, which the default filter hides. Its path index counts
  // all configured devices from zero, so after two fans and three meters it is 5.
  EXPECT_EQ(list(0).size(), 6u);
  ASSERT_EQ(list(0x1234, 7).size(), 1u);
  EXPECT_EQ(list(0x1234, 7)[0].path, pathOf(5));
}

TEST_F(SimConfigTest, MistakesAreReportedAndChangeNothing) {
  // Each refused text below must leave this one fan in place, so no part of a faulty text may take
  // effect.
  configure("fan sn=KEEP01");
  // In "fan; fan sn=VT2A01" the clash is with the default serial, which the first fan already has.
  const char* mistakes[][2] = {
      {"fan rate=201", "rate=201"},
      {"fan rate=fast", "rate=fast"},
      {"meter sn=12345", "6 characters"},
      {"meter rate=5", "unknown option \"rate\" for meter"},
      {"fan colour=red", "unknown option \"colour\""},
      {"blower", "unknown statement"},
      {"fan product=\"open", "unterminated quote"},
      {"fan; fan sn=VT2A01", "used twice"},
      {"fan count=65", "count=65"},
      {"none; fan", "cannot be combined"},
      {"meter answer=sometimes", "answer:"},
      {"fan null=colour", "null:"},
      {"fan fail_open=-2", "fail_open"},
      {"fan; stack=usb", "stack: expected \"hidraw\", \"libusb\" or \"windows\""},
  };
  for (const auto& [config, message] : mistakes) {
    SCOPED_TRACE(config);
    EXPECT_EQ(sim.reset(config), -1);
    EXPECT_NE(std::string(sim.lastError()).find(message), std::string::npos) << sim.lastError();
    ASSERT_EQ(list().size(), 1u);
    EXPECT_EQ(list()[0].serial, L"KEEP01");
  }
}

TEST_F(SimConfigTest, ReadsAConfigurationFileNamedByTheVariable) {
  const std::string path = ::testing::TempDir() + "aerolux_sim_config.txt";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the simulator reads it.
  std::ofstream(path) << "# bench rig\nfan sn=VT9Z99 rate=50\n\nmeter product=MAVEK.A300 fw=0x21\n";
  qputenv("AEROLUX_SIM", QByteArray::fromStdString(path));
  // A null text sends the simulator to the variable. The result is stored first so that the
  // variable is unset before a failing ASSERT can leave the test.
  const int result = sim.reset(nullptr);
  qunsetenv("AEROLUX_SIM");
  ASSERT_EQ(result, 0) << sim.lastError();
  const auto devices = list();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].serial, L"VT9Z99");
  EXPECT_EQ(devices[1].product, L"MAVEK.A300");

  // Every way of naming a file, on either platform, is read as a file name, not as statements.
  for (const char* missing : {"./no/such/file", "../no/such/file", "/no/such/file",
                              ".\\no\\such\\file", "C:\\no\\such\\file", "C:/no/such/file"}) {
    qputenv("AEROLUX_SIM", missing);
    EXPECT_EQ(sim.reset(nullptr), -1) << missing;
    qunsetenv("AEROLUX_SIM");
    // A file that cannot be read and a bad statement both return -1, so only the message tells
    // them apart.
    EXPECT_NE(std::string(sim.lastError()).find("cannot read"), std::string::npos) << missing;
  }
}

}  // namespace
}  // namespace aerolux::test
