// What the console tells about a fan that hidapi's libusb backend lists without strings, found
// through a small fake sysfs tree: the simulator plays the backend, the tree the kernel's view.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "access_help.h"
#include "as_unprivileged_user.h"
#include "discovery.h"
#include "hid_access.h"
#include "run_task.h"
#include "sim_library.h"
#include "unhandled_error.h"
#include "usb_sysfs.h"

namespace aerolux::test {
namespace {

// sys/bus/usb/devices/1-1 (the fan, bus 1 device 7, its HID interface 1-1:1.0) and its node
// dev/bus/usb/001/007, which only root may open, as before the udev rule is installed.
class FakeUsbTree {
 public:
  FakeUsbTree() {
    // Root's child must reach the node: the folders may be searched by anyone.
    ::chmod(QFile::encodeName(dir_.path()).constData(), 0711);
    write("sys/bus/usb/devices/1-1/idVendor", "0716\n");
    write("sys/bus/usb/devices/1-1/busnum", "1\n");
    write("sys/bus/usb/devices/1-1/devnum", "7\n");
    write("sys/bus/usb/devices/1-1:1.0/bInterfaceClass", "03\n");
    write("dev/bus/usb/001/007", "");
    ::chmod(QFile::encodeName(path("dev/bus/usb/001/007")).constData(), 0200);
    setUsbSystemRoot(dir_.path());
  }
  ~FakeUsbTree() { setUsbSystemRoot({}); }

  QString path(const QString& relative) const { return dir_.filePath(relative); }
  void addHidrawNode() {
    QDir().mkpath(path("sys/bus/usb/devices/1-1:1.0/0003:0716:0101.0001/hidraw/hidraw0"));
  }

 private:
  void write(const QString& relative, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path(relative)).path());
    QFile file(path(relative));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }

  QTemporaryDir dir_;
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
  FakeUsbTree tree;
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
  FakeUsbTree tree;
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
