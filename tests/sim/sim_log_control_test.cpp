// The log file (AEROLUX_SIM_LOG) and the control channel (AEROLUX_SIM_CONTROL) of a running
// simulator.

#include <QByteArray>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "sim_fixture.h"

namespace aerolux::test {
namespace {

class SimLogControlTest : public SimTest {
 protected:
  void TearDown() override {
    // The environment belongs to the whole process, so the variables go before the base class
    // resets the simulator; neither that reset nor a later test then sees this test's files.
    qunsetenv("AEROLUX_SIM_LOG");
    qunsetenv("AEROLUX_SIM_CONTROL");
    SimTest::TearDown();
  }

  // Lines come back without their newline. A file that cannot be opened gives an empty vector, not
  // an error.
  static std::vector<std::string> fileLines(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(SimLogControlTest, LogFileHasOneStampedLinePerEvent) {
  const std::string path = ::testing::TempDir() + "aerolux_sim_log.txt";
  qputenv("AEROLUX_SIM_LOG", QByteArray::fromStdString(path));
  configure("fan; meter");
  const int64_t start = sim.nowUs();
  hid_device_info* devices = sim.enumerate(0x0716, 0);
  sim.freeEnumeration(devices);
  hid_device* fan = open(0);
  // 8 is the report number byte plus the 7 characters of the text.
  ASSERT_EQ(writeText(fan, "GEAR=2,"), 8);
  sim.close(fan);
  sim.exit();

  // The file holds the whole run; the in-memory log starts at the last reset.
  auto lines = fileLines(path);
  // Stops the test when the file is shorter than the in-memory log, since the erase below would
  // then step back past begin(). With 11 lines in the file and 8 logged, the erase drops the first
  // 3.
  ASSERT_GE(lines.size(), sim.logCount());
  lines.erase(lines.begin(), lines.end() - ptrdiff_t(sim.logCount()));
  EXPECT_EQ(sim.logText(), [&] {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
  }());
  std::vector<std::string> events;
  int64_t previous = 0;
  for (const auto& line : lines) {
    std::istringstream fields(line);
    int64_t stamp = 0;
    std::string event;
    fields >> stamp >> event;
    // Stamps may repeat but must not go back.
    EXPECT_GE(stamp, previous) << line;
    previous = stamp;
    events.push_back(event);
  }
  EXPECT_GE(previous, start);
  // init is expected although the test does not call it, and nonblock comes from the fixture's
  // open(). The write is the sixth event, hence lines[5] below.
  EXPECT_EQ(events, (std::vector<std::string>{"reset", "init", "enumerate", "open", "nonblock",
                                              "write", "close", "exit"}));
  // The hex starts with the report number 00, which the text leaves out; the 7 characters follow,
  // from 47 for G to 2c for the comma.
  EXPECT_NE(lines[5].find(" text=\"GEAR=2,\" hex=00474541523d322c"), std::string::npos) << lines[5];
  EXPECT_NE(lines[5].find("sn=\"VT2A01\""), std::string::npos) << lines[5];
}

TEST_F(SimLogControlTest, ControlFileLinesRunAsTheyAreAppended) {
  const std::string path = ::testing::TempDir() + "aerolux_sim_control.txt";
  // The temporary stream closes at the end of the statement, so both lines are in the file before
  // the simulator is configured.
  std::ofstream(path, std::ios::trunc) << "# faults for the demo\nunplug VT2A01\n";
  qputenv("AEROLUX_SIM_CONTROL", QByteArray::fromStdString(path));
  configure("fan; meter");
  EXPECT_EQ(list().size(), 1u);

  std::ofstream(path, std::ios::app) << "replug VT2A01\nfail_writes VT2A01 1\nbogus VT2A01\n"
                                        "log phase two\nrate VT2A01 ";  // unfinished line waits
  letThePollGapPass();
  EXPECT_EQ(list().size(), 2u);
  hid_device* fan = open(0);
  // The count of 1 given to fail_writes is used up by this write, so the next one goes through.
  EXPECT_EQ(writeText(fan, "GEAR=1,"), -1);
  EXPECT_EQ(writeText(fan, "GEAR=1,"), 8);
  EXPECT_EQ(sim.logLines("control-error", "bogus").size(), 1u);
  EXPECT_EQ(sim.logLines("note", "phase two").size(), 1u);
  EXPECT_TRUE(sim.logLines("control", "rate").empty());

  std::ofstream(path, std::ios::app) << "0\n";
  letThePollGapPass();
  // The list itself is not needed; the call gives the simulator an occasion to read the completed
  // line now that the gap has passed.
  list();
  EXPECT_EQ(sim.logLines("control", "rate VT2A01 0").size(), 1u) << sim.logText();
  sim.close(fan);
}

TEST_F(SimLogControlTest, CommandApiSharesTheControlLanguage) {
  configure("fan; meter");
  // The meter is unplugged by its path and replugged by its serial number; both name the same
  // device.
  EXPECT_EQ(sim.command("unplug sim:/dev/hidraw-sim1"), 0);
  EXPECT_EQ(list().size(), 1u);
  EXPECT_EQ(sim.command("replug 250101"), 0);
  EXPECT_EQ(sim.command("gear VT2A01 3"), 0);
  // fanState() asks for VT2A01 by default, so this check has to come before the reset, which
  // replaces both devices with a single fan named VT0000.
  EXPECT_EQ(fanState().gear, 3);
  EXPECT_EQ(sim.command("reset fan sn=VT0000"), 0);
  EXPECT_EQ(list().size(), 1u);
  EXPECT_EQ(sim.command("answer VT0000 all"), -1);
  EXPECT_EQ(std::string(sim.lastError()), "answer: not a meter");
  EXPECT_EQ(sim.command("unplug nobody"), -1);
  EXPECT_EQ(sim.command("frobnicate VT0000"), -1);
}

// A refused line says why, changes nothing and is not logged as run.
TEST_F(SimLogControlTest, RefusedControlLinesSayWhy) {
  configure("fan; meter");
  const char* refused[][2] = {
      {"unplug", "usage: unplug DEVICE [ARGUMENT]"},
      {"gear VT2A01 1 2", "usage: gear DEVICE [ARGUMENT]"},
      {"fail_exit", "usage: fail_exit N|always"},
      {"fail_exit often", "fail_exit: expected a count or \"always\""},
      {"unplug nobody", "no device nobody"},
      {"frobnicate VT2A01", "unknown command frobnicate"},
      {"unplug VT2A01 now", "unplug takes no argument"},
      {"deny VT2A01 1", "deny takes no argument"},
      {"fail_writes VT2A01 -3", "fail_writes: expected a count or \"always\""},
      {"inject VT2A01 noise", "inject: expected short, garbage or frame"},
      {"rate VT2A01 201", "rate: expected 0..200"},
      {"rate 250101 5", "rate: not a fan"},
      {"gear VT2A01 5", "gear: expected 0..4"},
      {"answer 250101 sometimes", "answer: expected all, none, fw or sn"},
      {"reset blower", "unknown statement"},
  };
  for (const auto& [line, why] : refused) {
    EXPECT_EQ(sim.command(line), -1) << line;
    EXPECT_NE(std::string(sim.lastError()).find(why), std::string::npos)
        << line << ": " << sim.lastError();
  }
  // These checks come before the accepted commands below, because "fail_exit always" does log a
  // control line. Two devices and gear 0 show that refused lines such as "unplug VT2A01 now" had
  // no partial effect.
  EXPECT_TRUE(sim.logLines("control").empty()) << sim.logText();
  EXPECT_TRUE(sim.logLines("fault").empty()) << sim.logText();
  EXPECT_EQ(list().size(), 2u);
  EXPECT_EQ(fanState().gear, 0);

  // Comment lines and empty lines count as success, not as unknown commands.
  EXPECT_EQ(sim.command("  # a comment"), 0);
  EXPECT_EQ(sim.command(""), 0);
  EXPECT_EQ(sim.command("fail_exit always"), 0);
  EXPECT_EQ(sim.exit(), -1);
  EXPECT_EQ(sim.logLines("control", "fail_exit always").size(), 1u) << sim.logText();
}

}  // namespace
}  // namespace aerolux::test
