#include "access_help.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>

#include "as_unprivileged_user.h"
#include "device_test_fixture.h"

namespace aerolux::test {
namespace {

struct ClassifyCase {
  const char* name;
  QByteArray path;
  int openErrno;
  OpenFailureKind expected;
  QString hidapiText = {};
};

class ClassifyOpenFailureTest : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyOpenFailureTest, TellsPermissionFromOtherFailures) {
  const ClassifyCase& c = GetParam();
  EXPECT_EQ(classifyOpenFailure(c.path, c.openErrno, c.hidapiText), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    ByErrno, ClassifyOpenFailureTest,
    ::testing::Values(
        ClassifyCase{"Eacces", "/dev/hidraw-none", EACCES, OpenFailureKind::NoPermission},
        ClassifyCase{"Eperm", "1-2:1.0", EPERM, OpenFailureKind::NoPermission},
        ClassifyCase{"NoSuchNode", "/dev/hidraw-none", ENOENT, OpenFailureKind::Other},
        ClassifyCase{"Busy", "1-2:1.0", EBUSY, OpenFailureKind::Other},
        // A path that is no node is never looked at, whatever is in the working folder.
        ClassifyCase{"NotANode", "sim:/dev/hidraw-sim0", 0, OpenFailureKind::Other},
        // An open node that this user may use is not a permission problem, errno or not.
        ClassifyCase{"ReadableNode", "/dev/null", 0, OpenFailureKind::Other},
        // Windows refuses the open itself when another program shares the device with nobody.
        ClassifyCase{"SharedAtOpen", "\\\\?\\hid#vid_0716&pid_0101#7&1&0000#{4d1e55b2}", 0,
                     OpenFailureKind::HeldByAnotherProgram,
                     "open_device: (0x00000020) The process cannot access the file because it "
                     "is being used by another process."}),
    [](const auto& info) { return std::string(info.param.name); });

// Both systems' rules run in every tree: the Windows one is checked here on Linux too.
struct WindowsCase {
  const char* name;
  QString hidapiText;
  OpenFailureKind expected;
};

class WindowsOpenFailureTest : public ::testing::TestWithParam<WindowsCase> {};

TEST_P(WindowsOpenFailureTest, TellsAHeldDeviceByTheCodeAlone) {
  EXPECT_EQ(classifyWindowsOpenFailure(GetParam().hidapiText), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    ByCode, WindowsOpenFailureTest,
    ::testing::Values(
        WindowsCase{"SharingViolation",
                    "open_device: (0x00000020) The process cannot access the file because it is "
                    "being used by another process.",
                    OpenFailureKind::HeldByAnotherProgram},
        // The text after the code is in the user's language; only the code is read.
        WindowsCase{"AccessDeniedInGerman", "hid_write/WriteFile: (0x00000005) Zugriff verweigert",
                    OpenFailureKind::HeldByAnotherProgram},
        WindowsCase{"NotConnected",
                    "hid_read_timeout/GetOverlappedResult: (0x0000048F) The device is not "
                    "connected.",
                    OpenFailureKind::Other},
        // Windows never tells of a missing permission, whatever the words say.
        WindowsCase{"WordsWithoutACode", "Access denied (permission)", OpenFailureKind::Other},
        WindowsCase{"LibusbSaysNothing", "hid_error is not implemented yet",
                    OpenFailureKind::Other},
        WindowsCase{"Empty", "", OpenFailureKind::Other}),
    [](const auto& info) { return std::string(info.param.name); });

struct LinuxCase {
  const char* name;
  int openErrno;
  bool nodeRefuses;
  OpenFailureKind expected;
};

class LinuxOpenFailureTest : public ::testing::TestWithParam<LinuxCase> {};

TEST_P(LinuxOpenFailureTest, TellsAMissingPermissionByErrnoOrByTheNode) {
  const LinuxCase& c = GetParam();
  EXPECT_EQ(classifyLinuxOpenFailure(c.openErrno, c.nodeRefuses), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    ByErrnoAndNode, LinuxOpenFailureTest,
    ::testing::Values(LinuxCase{"Eacces", EACCES, false, OpenFailureKind::NoPermission},
                      LinuxCase{"Eperm", EPERM, false, OpenFailureKind::NoPermission},
                      // errno changed after the open: the node still tells.
                      LinuxCase{"NodeRefuses", ENOENT, true, OpenFailureKind::NoPermission},
                      LinuxCase{"NoErrnoNodeRefuses", 0, true, OpenFailureKind::NoPermission},
                      LinuxCase{"Busy", EBUSY, false, OpenFailureKind::Other},
                      LinuxCase{"Nothing", 0, false, OpenFailureKind::Other}),
    [](const auto& info) { return std::string(info.param.name); });

// errno may have been changed by hidapi after its failed open(2); the node itself still tells.
TEST(ClassifyOpenFailure, ANodeThisUserMayNotOpenIsAPermissionProblemWhateverErrnoSays) {
  QTemporaryDir dir;
  // Root's child must reach the node: the folder may be searched by anyone, the node stays
  // closed to everyone but its owner, who may not read it either.
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0711), 0);
  const QByteArray node = QFile::encodeName(dir.filePath(QStringLiteral("hidraw7")));
  QFile file(dir.filePath(QStringLiteral("hidraw7")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  ASSERT_EQ(::chmod(node.constData(), 0600 & ~S_IRUSR), 0);
  const std::optional<bool> noPermission = asUnprivilegedUser(
      [&] { return classifyOpenFailure(node, 0) == OpenFailureKind::NoPermission; });
  if (!noPermission) GTEST_SKIP() << "root cannot become an unprivileged user here";
  EXPECT_TRUE(*noPermission);
}

TEST(AccessHelp, TheExplanationNamesTheRuleTheCommandsAndThatReplugging) {
  const QString text = linuxAccessHelpText();
  EXPECT_EQ(accessHelpText(), text);
  EXPECT_TRUE(text.contains("/usr/lib/udev/rules.d/71-aerolux.rules"));
  EXPECT_TRUE(text.contains("sudo cp packaging/71-aerolux.rules /etc/udev/rules.d/"));
  EXPECT_TRUE(text.contains("sudo udevadm control --reload-rules && sudo udevadm trigger"));
  EXPECT_TRUE(text.contains("unplugging the fan and plugging it in again is enough"));
}

TEST(AccessHelp, OnWindowsTheExplanationNamesTheOtherProgramsNotAnyRule) {
  const QString text = windowsAccessHelpText();
  EXPECT_TRUE(text.contains("Close the other programs that use the fan"));
  EXPECT_TRUE(text.contains("then choose the fan again"));
  EXPECT_FALSE(text.contains("udev"));
  EXPECT_FALSE(text.contains("sudo"));
}

class OpenFailureTest : public DeviceTest {};

// hidapi's text is kept where it says something the user can act on, replaced where the fix is
// ours to name.
TEST_F(OpenFailureTest, AnOpenFailureCarriesItsKindAndAPlainMessage) {
  fake.errorText = L"Keine Berechtigung";  // strerror under another locale
  auto device = listOne("/dev/hidraw5");
  fake.openErrno = {{"/dev/hidraw5", EACCES}};
  try {
    runTask(device.open());
    FAIL() << "the open succeeded";
  } catch (const DeviceOpenError& e) {
    EXPECT_EQ(e.kind(), OpenFailureKind::NoPermission);
    EXPECT_TRUE(e.message().startsWith("No permission to open Ventaro (/dev/hidraw5)."));
    EXPECT_TRUE(e.message().contains("71-aerolux.rules"));
    EXPECT_FALSE(e.message().contains("Keine"));
  }
  fake.openErrno = {{"/dev/hidraw5", EBUSY}};
  std::exception_ptr failure;
  try {
    runTask(device.open());
  } catch (...) {
    failure = std::current_exception();
  }
  const OpenFailure described = describeOpenFailure(failure);
  EXPECT_FALSE(described.noPermission());
  EXPECT_EQ(described.message, "Failed to open hid device. Error: Keine Berechtigung");
  EXPECT_EQ(described.reason, described.message);
  EXPECT_FALSE(device.isOpen());
}

}  // namespace
}  // namespace aerolux::test
