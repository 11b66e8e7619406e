// The control channel as a FIFO (POSIX only: Windows has no FIFOs in its file system).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <chrono>
#include <cstring>
#include <thread>

#include "sim_fixture.h"

namespace aerolux::test {
namespace {

class SimFifoControlTest : public SimTest {
 protected:
  void TearDown() override {
    qunsetenv("AEROLUX_SIM_CONTROL");
    SimTest::TearDown();
  }
};

TEST_F(SimFifoControlTest, ControlFifoTakesCommandsFromAnyWriter) {
  const std::string path = ::testing::TempDir() + "aerolux_sim_control.fifo";
  ::unlink(path.c_str());
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  qputenv("AEROLUX_SIM_CONTROL", QByteArray::fromStdString(path));
  configure("fan; meter");
  EXPECT_EQ(list().size(), 2u);  // the simulator now holds the FIFO open for reading

  for (const char* text : {"unplug 250101\n", "unplug VT2A01\n"}) {
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, text, std::strlen(text)), ssize_t(std::strlen(text)));
    ::close(writer);  // a writer that goes away does not end the channel
    letThePollGapPass();
    list();
  }
  EXPECT_TRUE(list().empty());
  ::unlink(path.c_str());
}

}  // namespace
}  // namespace aerolux::test
