// What the console tells about a fan that hidapi's libusb backend lists without strings, found
// through a small fake sysfs tree: the simulator plays the backend, the tree the kernel's view.

#include <gtest/gtest.h>

#include "access_help.h"
#include "as_unprivileged_user.h"
#include "discovery.h"
#include "fake_usb_tree.h"
#include "hid_access.h"
#include "run_task.h"
#include "sim_library.h"
#include "unhandled_error.h"
#include "usb_sysfs.h"

namespace aerolux::test {
namespace {

// The device layer reads the fake tree while it lives.
class FakeUsbSystem : public FakeUsbTree {
 public:
  FakeUsbSystem() { setUsbSystemRoot(root()); }
  ~FakeUsbSystem() { setUsbSystemRoot({}); }
};

class SimAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setUnhandledErrorHandler([this](const QString& message) { unhandled << message; });
  }
  void TearDown() override {
    HidAccess::install(nullptr);
    setUnhandledErrorHandler({});
    sim.reset("");
  }
  void configure(const char* config) {
    ASSERT_EQ(sim.reset(config), 0) << sim.lastError();
    HidAccess::registerWith(QString::fromStdString(sim.path));
  }

  SimLibrary& sim = SimLibrary::get();
  QStringList unhandled;
};

TEST_F(SimAccessTest, AFanLibusbListsWithoutStringsIsShownAsNoPermission) {
  FakeUsbSystem tree;
  configure("fan denied; stack=libusb");
  const std::optional<bool> told = asUnprivilegedUser([&] {
    const QList<DeviceHandle> devices = runTask(listDevices());
    if (devices.size() != 1 || !devices[0].productString().isEmpty()) return false;
    if (!listedWithoutAccess(devices[0].info())) return false;
    Discovery discovery(nullptr, Discovery::Scanning::OnRequest);
    runTask(discovery.scanNow());
    runTask(discovery.untilSettled());
    if (discovery.unopened().size() != 1) return false;
    const OpenFailure& failure = discovery.unopened()[0].failure;
    // The same words as for a hidraw node, with the libusb path in them.
    return failure.noPermission() && failure.reason == noPermissionReason() &&
           unhandled.value(0).startsWith("No permission to open the device (1-1:1.0).") &&
           unhandled.value(0).contains("71-aerolux.rules") &&
           !unhandled.value(0).contains("not implemented");
  });
  if (!told) GTEST_SKIP() << "root cannot become an unprivileged user here";
  EXPECT_TRUE(*told);
  if (::geteuid() == 0) {
    // Root may open the node: the entry is then no permission problem, whatever its strings.
    const QList<DeviceHandle> devices = runTask(listDevices());
    ASSERT_EQ(devices.size(), 1);
    EXPECT_FALSE(listedWithoutAccess(devices[0].info()));
  }
}

TEST_F(SimAccessTest, TheMakersDeviceWithoutAHidrawNodeIsHeldThroughLibusb) {
  FakeUsbSystem tree;
  configure("none");  // hidraw lists nothing while libusb holds the fan
  EXPECT_EQ(heldThroughLibusb(runTask(listDevices())), QStringList{"1-1"});
  EXPECT_TRUE(heldThroughLibusbMessage({"1-1"}).contains("another program holds it"));

  configure("fan; stack=libusb");  // the program that holds it lists it itself
  EXPECT_TRUE(heldThroughLibusb(runTask(listDevices())).isEmpty());

  configure("none");
  tree.addHidrawNode();  // usbhid has it again
  EXPECT_TRUE(heldThroughLibusb(runTask(listDevices())).isEmpty());
}

}  // namespace
}  // namespace aerolux::test
