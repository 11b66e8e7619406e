/*
 * Checks how the error text that hidapi leaves behind becomes a cause, then a reason in plain
 * words, and last the kind and message of a described failure. The first tests call the
 * classifying and wording functions directly. The later ones open a device over a fake backend,
 * set the fake's error text and failure flag, and provoke the failure. A refused write throws out
 * of runTask, while a refused read reaches the error callback of the byte stream's subscription,
 * so the two are caught in different ways.
 */
#include "hid_failure_text.h"

#include <gtest/gtest.h>

#include "access_help.h"
#include "device_test_fixture.h"

namespace aerolux::test {
namespace {

// The name becomes the suffix of the test's name, so it must be unique in the suite and hold only
// letters, digits and underscores.
struct TextCase {
  const char* name;
  const wchar_t* text;
  HidTextCause cause;
};

class HidapiTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(HidapiTextTest, TellsTheCauseFromTheTextAlone) {
  const TextCase& c = GetParam();
  EXPECT_EQ(classifyHidapiText(QString::fromWCharArray(c.text)), c.cause);
}

// The Windows texts are written as hidapi 0.13.1's windows/hid.c formats them: the call, the code
// in hex, then FormatMessageW's text in the user's language.
INSTANTIATE_TEST_SUITE_P(
    Backends, HidapiTextTest,
    ::testing::Values(
        TextCase{"LibusbHasNoErrorText", L"hid_error is not implemented yet",
                 HidTextCause::NoReason},
        TextCase{"ReadDenied", L"ReadFile: (0x00000005) Access is denied.",
                 HidTextCause::AccessDenied},
        TextCase{"WriteDeniedInGerman", L"WriteFile: (0x00000005) Zugriff verweigert",
                 HidTextCause::AccessDenied},
        TextCase{"OpenShared",
                 L"open_device: (0x00000020) The process cannot access the file because it is "
                 L"being used by another process.",
                 HidTextCause::SharingViolation},
        TextCase{"OverlappedReadShared",
                 L"hid_read_timeout/GetOverlappedResult: (0x00000020) Der Prozess kann nicht",
                 HidTextCause::SharingViolation},
        TextCase{"WindowsUnplugged",
                 L"hid_read_timeout/GetOverlappedResult: (0x0000048F) The device is not "
                 L"connected.",
                 HidTextCause::Other},
        TextCase{"HidrawPermission", L"Permission denied", HidTextCause::Other},
        TextCase{"HidrawUnplugged",
                 L"hid_read_timeout: unexpected poll error (device disconnected)",
                 HidTextCause::Other},
        // A number that is not in hidapi's place is not a Windows code.
        TextCase{"CodeElsewhere", L"error 0x00000005", HidTextCause::Other},
        TextCase{"Empty", L"", HidTextCause::Other}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HidFailureReason, KeepsHidapisTextAndReplacesOnlyTheOneThatSaysNothing) {
  const QString none = QStringLiteral("hid_error is not implemented yet");
  EXPECT_EQ(hidFailureReason(HidOperation::Read, none),
            "the device stopped answering (the libusb backend gives no reason)");
  // For these operations only the closing remark is pinned, not the words before it. The
  // placeholder text itself must not show through.
  for (HidOperation op : {HidOperation::Open, HidOperation::SetNonblocking, HidOperation::Write,
                          HidOperation::Exit}) {
    EXPECT_FALSE(hidFailureReason(op, none).contains(none));
    EXPECT_TRUE(hidFailureReason(op, none).endsWith("(the libusb backend gives no reason)"));
  }
  // A text that does give a reason passes through unchanged.
  EXPECT_EQ(hidFailureReason(HidOperation::Read, QStringLiteral("No such device")),
            "No such device");
  const QString shared = QStringLiteral(
      "WriteFile: (0x00000020) The process cannot access the file because it is being used by "
      "another process.");
  // Code 0x20 is a sharing violation: the reason leads with the plain explanation and still
  // carries hidapi's full text, code included.
  const QString reason = hidFailureReason(HidOperation::Write, shared);
  EXPECT_TRUE(reason.startsWith("another program holds the device")) << reason.toStdString();
  EXPECT_TRUE(reason.contains(shared));
}

class HidFailureTest : public DeviceTest {};

// Windows' open hands out a handle without rights when another program holds the device: the
// refusal comes at the first write or read, and is told as that program's doing.
TEST_F(HidFailureTest, AWriteThatWindowsRefusesNamesTheOtherProgram) {
  auto device = listOne("\\\\?\\hid#vid_0716&pid_0101#7&1&0000#{4d1e55b2}");
  runTask(device.open());
  // Set after the open, which has to succeed here: the refusal belongs to the write.
  fake.errorText = L"WriteFile: (0x00000005) Access is denied.";
  fake.failWrites = 1;
  try {
    runTask(device.writeReport("GEAR=1,"));
    // FAIL records the failure and returns from the test, so the catch below sees only what the
    // write threw.
    FAIL() << "the write succeeded";
  } catch (...) {
    const OpenFailure failure = describeOpenFailure(std::current_exception());
    EXPECT_EQ(failure.kind, OpenFailureKind::HeldByAnotherProgram);
    EXPECT_EQ(failure.reason, heldElsewhereReason());
    // "GEAR=1," is 7 characters, yet the message counts 8 bytes, which fits the report number byte
    // that hidapi's write expects in front of the data.
    EXPECT_TRUE(failure.message.startsWith("Failed to write 8 bytes. Error: Windows denies"));
    EXPECT_TRUE(failure.message.endsWith("(WriteFile: (0x00000005) Access is denied.)"));
  }
  runTask(device.close());
}

// Windows' HID class driver refuses the reads and writes of an unplugged device with the code of
// a refused one (seen under Wine): the device's absence from a new enumeration tells them apart.
struct RefusalCase {
  const char* name;
  // Chooses the path of the failure: true for an exception from writeReport, false for an error on
  // the byte stream.
  bool write;
  bool stillConnected;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name. Without it a
// failure would print the struct as raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// The fixture already brings GoogleTest's Test base, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class RefusalTest : public DeviceTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, IsAnotherProgramsHoldOnlyWhileTheDeviceIsStillConnected) {
  const RefusalCase c = GetParam();
  const std::string path = "\\\\?\\hid#vid_0716&pid_0101#7&1&0000#{4d1e55b2}";
  auto device = listOne(path);
  runTask(device.open());
  // Must follow the open: the handle stays in use while a new enumeration no longer finds the
  // device.
  if (!c.stillConnected) fake.devices.clear();
  std::exception_ptr failure;
  // Declared outside the branch so that the read case's subscription lives until it is cancelled
  // at the end. It stays null in the write cases.
  std::shared_ptr<Subscription> subscription;
  if (c.write) {
    fake.errorText = L"WriteFile: (0x00000005) Access denied.";
    fake.failWrites = 1;
    try {
      runTask(device.writeReport("GEAR=1,"));
    } catch (...) {
      failure = std::current_exception();
    }
  } else {
    fake.errorText = L"ReadFile: (0x00000005) Access denied.";
    fake.failRead = true;
    // The failure is armed before subscribing, so no read made for this subscription can succeed
    // first. The error arrives in the second callback, not as an exception here.
    subscription = device.byteStream().subscribe(
        StreamCallbacks{[](uint8_t) {}, [&](std::exception_ptr e) { failure = e; }, {}});
    spinUntil([&] { return bool(failure); });
  }
  // Catches both a write that did not throw and a wait that ended without a read error, as the
  // result of spinUntil is not checked above.
  ASSERT_TRUE(failure);
  const OpenFailure told = describeOpenFailure(failure);
  const QString what = c.write ? "Failed to write 8 bytes" : "Failed to receive input report";
  if (c.stillConnected) {
    EXPECT_EQ(told.kind, OpenFailureKind::HeldByAnotherProgram);
    EXPECT_TRUE(told.message.startsWith(what + ". Error: Windows denies"))
        << told.message.toStdString();
  } else {
    EXPECT_EQ(told.kind, OpenFailureKind::Other);
    // The whole message is compared, for a write: "Failed to write 8 bytes. Error: the device was
    // disconnected (WriteFile: (0x00000005) Access denied.)". The error code is the same as in the
    // connected case, so only the missing device can change the outcome.
    EXPECT_EQ(told.message, what + ". Error: the device was disconnected (" +
                                (c.write ? "WriteFile" : "ReadFile") +
                                ": (0x00000005) Access denied.)");
  }
  if (subscription) subscription->cancel();
  runTask(device.close());
}

INSTANTIATE_TEST_SUITE_P(HidFailure, RefusalTest,
                         ::testing::Values(RefusalCase{"ReadOfAConnectedDevice", false, true},
                                           RefusalCase{"ReadOfAnUnpluggedDevice", false, false},
                                           RefusalCase{"WriteOfAConnectedDevice", true, true},
                                           RefusalCase{"WriteOfAnUnpluggedDevice", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The libusb backend says nothing about a failed read: the message says it in our words.
TEST_F(HidFailureTest, AReadThatFailsWithoutAReasonSaysTheDeviceStoppedAnswering) {
  auto device = listOne("1-2:1.0");
  runTask(device.open());
  fake.errorText = L"hid_error is not implemented yet";
  fake.failRead = true;
  std::exception_ptr readFailure;
  // The callback writes to readFailure by reference, so that variable is declared first and
  // outlives the subscription.
  auto subscription = device.byteStream().subscribe(
      StreamCallbacks{[](uint8_t) {}, [&](std::exception_ptr e) { readFailure = e; }, {}});
  spinUntil([&] { return bool(readFailure); });
  ASSERT_TRUE(readFailure);
  EXPECT_EQ(describeError(readFailure),
            "Failed to receive input report. Error: the device stopped answering (the libusb "
            "backend gives no reason)");
  subscription->cancel();
  runTask(device.close());
}

}  // namespace
}  // namespace aerolux::test
