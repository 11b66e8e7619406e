// Misuse of the hidapi interface is detected, refused where it would do harm, logged and counted.

#include "sim_fixture.h"

namespace aerolux::test {
namespace {

class SimMisuseTest : public SimTest {};

TEST_F(SimMisuseTest, EachMisuseIsLoggedAndCounted) {
  struct Case {
    const char* name;
    // Commits a single misuse and closes what it opened, so that the count afterwards is exactly
    // 1.
    std::function<void(SimTest&, SimLibrary&)> act;
    const char* logged;
  };
  const Case cases[] = {
      {"hid_exit with a handle open",
       [](SimTest&, SimLibrary& sim) {
         hid_device* d = sim.openPath("sim:/dev/hidraw-sim0");
         // The exit is counted as misuse but still reports success, and the handle can still be
         // closed: the close below must not add a second misuse.
         EXPECT_EQ(sim.exit(), 0);
         sim.close(d);
       },
       "hid_exit while 1 handle(s) are open"},
      {"read after close",
       [](SimTest&, SimLibrary& sim) {
         hid_device* d = sim.openPath("sim:/dev/hidraw-sim0");
         sim.close(d);
         unsigned char buffer[64];
         EXPECT_EQ(sim.read(d, buffer, sizeof buffer), -1);
       },
       "hid_read on handle="},
      {"write after close",
       [](SimTest&, SimLibrary& sim) {
         hid_device* d = sim.openPath("sim:/dev/hidraw-sim0");
         sim.close(d);
         // The report itself is well formed, so the closed handle is the one thing wrong.
         const unsigned char report[] = {0, 'G', 'E', 'A', 'R', '=', '1', ','};
         EXPECT_EQ(sim.write(d, report, sizeof report), -1);
       },
       "hid_write on handle="},
      {"close twice",
       [](SimTest&, SimLibrary& sim) {
         hid_device* d = sim.openPath("sim:/dev/hidraw-sim0");
         sim.close(d);
         sim.close(d);
       },
       "hid_close on handle="},
      {"write without report number 0",
       [](SimTest&, SimLibrary& sim) {
         hid_device* d = sim.openPath("sim:/dev/hidraw-sim0");
         // The handle is open here; what is wrong is the first byte, 'G' where the report number 0
         // belongs.
         const unsigned char report[] = {'G', 'E', 'A', 'R', '=', '1', ','};
         EXPECT_EQ(sim.write(d, report, sizeof report), -1);
         sim.close(d);
       },
       "without report number 0"},
      {"a handle that was never given out",
       [](SimTest&, SimLibrary& sim) {
         int notAHandle = 0;
         // The address of a local variable is a valid pointer, but not one that openPath()
         // returned.
         EXPECT_EQ(sim.setNonblocking(reinterpret_cast<hid_device*>(&notAHandle), 1), -1);
       },
       "never gave out"},
      {"free an enumeration twice",
       [](SimTest&, SimLibrary& sim) {
         hid_device_info* list = sim.enumerate(0x0716, 0);
         sim.freeEnumeration(list);
         sim.freeEnumeration(list);
       },
       "hid_free_enumeration of a list that is not outstanding"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset starts the misuse count and the log afresh, so each case is measured by itself;
    // otherwise the second case would find a count of 2.
    configure("fan");
    c.act(*this, sim);
    EXPECT_EQ(sim.misuseCount(), 1);
    const auto lines = sim.logLines("misuse", c.logged);
    EXPECT_EQ(lines.size(), 1u) << sim.logText();
  }
}

// Whatever text the stack gives, asking for the error of a closed handle is misuse.
TEST_F(SimMisuseTest, ErrorOfAClosedHandleIsMisuseOnEveryStack) {
  for (const char* config : {"fan", "fan; stack=libusb", "fan; stack=windows"}) {
    SCOPED_TRACE(config);
    configure(config);
    // open() builds the path for the stack that configure() found in the text: "1-1:1.0" on
    // libusb, "sim:/dev/hidraw-sim0" on the other two.
    hid_device* d = open(0);
    sim.close(d);
    (void)sim.error(d);
    EXPECT_EQ(sim.misuseCount(), 1);
    EXPECT_EQ(sim.logLines("misuse", "hid_error on handle=").size(), 1u) << sim.logText();
  }
}

TEST_F(SimMisuseTest, CorrectUseIsNotMisuse) {
  configure("fan; meter");
  hid_device_info* list = sim.enumerate(0x0716, 0);
  sim.freeEnumeration(list);
  EXPECT_EQ(sim.exit(), 0);
  // Opening again after hid_exit is accepted without an explicit hid_init, and an exit with no
  // handle open is no misuse.
  hid_device* fan = open(0);
  EXPECT_EQ(writeText(fan, "GEAR=1,"), 8);
  sim.close(fan);
  EXPECT_EQ(sim.exit(), 0);
  EXPECT_EQ(sim.misuseCount(), 0) << sim.logText();
}

TEST_F(SimMisuseTest, OpenHandlesNowAndAtMost) {
  configure("fan; meter");
  hid_device* a = open(0);
  hid_device* b = open(0);
  hid_device* c = open(1);
  EXPECT_EQ(sim.openHandles(), 3);
  // One device may have several handles at once. It can be named by serial number or by path, and
  // an unknown name gives -1, not 0.
  EXPECT_EQ(sim.openHandlesOf("VT2A01"), 2);
  EXPECT_EQ(sim.openHandlesOf(pathOf(1).c_str()), 1);
  EXPECT_EQ(sim.openHandlesOf("nobody"), -1);
  sim.close(b);
  sim.close(a);
  EXPECT_EQ(sim.openHandles(), 1);
  EXPECT_EQ(sim.maxOpenHandles(), 3);
  hid_device* d = open(0);
  EXPECT_NE(d, a) << "a new handle never looks like a closed one";
  EXPECT_NE(d, b);
  sim.close(c);
  sim.close(d);
  EXPECT_EQ(sim.openHandles(), 0);
  // The peak stays at 3: closing b and a left one handle, and opening d raised that to just 2.
  EXPECT_EQ(sim.maxOpenHandles(), 3);
}

TEST_F(SimMisuseTest, HandleFromBeforeAResetCountsAsClosed) {
  configure("fan");
  hid_device* old = open(0);
  configure("fan");
  // The reset takes away the handle that was still open, and the count of 1 below comes from the
  // read alone.
  EXPECT_EQ(sim.openHandles(), 0);
  unsigned char buffer[64];
  EXPECT_EQ(sim.read(old, buffer, sizeof buffer), -1);
  EXPECT_EQ(sim.misuseCount(), 1);
}

}  // namespace
}  // namespace aerolux::test
