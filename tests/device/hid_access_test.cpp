/*
 * Drives the hidapi access layer against the fake and checks how an enumeration becomes device
 * handles, when hid_exit follows, and which exception and text each fault produces. Tasks are run
 * by runTask, where their failures surface as exceptions. Three places show the outcome: the
 * counters and lists in fake tell what reached the library, access->openDeviceCount() what the
 * layer counts as open, and unhandled what was reported without going to a caller.
 */
#include <gtest/gtest.h>

#include "device_errors.h"
#include "device_test_fixture.h"

namespace aerolux::test {
namespace {

using HidAccessTest = DeviceTest;

TEST_F(HidAccessTest, EmptyEnumerationShutsHidapiDown) {
  auto devices = runTask(listDevices());
  EXPECT_TRUE(devices.isEmpty());
  // With no device open, the enumeration is the last user of hidapi, so the exit follows it
  // directly.
  EXPECT_EQ(fake.exitCalls, 1);
}

// hid_enumerate answers a start that failed with the empty list of a bus without devices; the
// text is hidapi 0.13.1's on a Windows whose cfgmgr32 lacks a function it needs.
TEST_F(HidAccessTest, AHidapiThatCannotStartIsAFailureNotAnEmptyBus) {
  fake.devices = {FakeDevice{"/dev/hidraw0", L"Ventaro", L"123456"}};
  // fakeEnumerate ignores this switch and would still list the fan, so the layer has to notice the
  // failed hid_init itself.
  fake.failInit = true;
  fake.errorText = L"resolve DLL functions: (0x0000007F) Procedure not found.";
  try {
    runTask(listDevices());
    ADD_FAILURE() << "a hidapi that cannot start listed devices";
  } catch (const HidError& e) {
    EXPECT_TRUE(e.message().startsWith("Failed to start hidapi")) << e.message().toStdString();
    EXPECT_TRUE(e.message().endsWith("resolve DLL functions: (0x0000007F) Procedure not found."))
        << e.message().toStdString();
  }
  // Every enumeration starts hidapi again: once it can start, the fan is there.
  fake.failInit = false;
  EXPECT_EQ(runTask(listDevices()).size(), 1);
}

TEST_F(HidAccessTest, TwoEnumerationsGiveEqualButDistinctHandles) {
  fake.devices = {FakeDevice{"/dev/hidraw3", L"Ventaro", L"123456"}};
  auto first = runTask(listDevices());
  auto second = runTask(listDevices());
  ASSERT_EQ(first.size(), 1);
  ASSERT_EQ(second.size(), 1);
  // Each enumeration makes its own handle object, yet both compare equal for the same device.
  // Equal handles must also hash alike, or a hash lookup with a handle from a later scan would
  // miss the earlier one.
  EXPECT_FALSE(first[0].sameObject(second[0]));
  EXPECT_EQ(first[0], second[0]);
  EXPECT_EQ(qHash(first[0]), qHash(second[0]));
  EXPECT_EQ(first[0].info().product_string, QStringLiteral("Ventaro"));
  EXPECT_EQ(first[0].info().serial_number, QStringLiteral("123456"));
  // The fake echoes the vendor it is asked for, so this checks the number the layer passes to
  // hid_enumerate.
  EXPECT_EQ(first[0].info().vendor_id, 0x0716);
}

TEST_F(HidAccessTest, MissingStringsReadAsEmpty) {
  FakeDevice bare{"/dev/hidraw1"};
  // An empty serial would still arrive as a valid pointer to a terminator; this switch makes all
  // three strings null pointers.
  bare.nullStrings = true;
  fake.devices = {bare};
  auto devices = runTask(listDevices());
  ASSERT_EQ(devices.size(), 1);
  EXPECT_TRUE(devices[0].info().product_string.isEmpty());
  EXPECT_TRUE(devices[0].info().serial_number.isEmpty());
}

TEST_F(HidAccessTest, TwoHandlesOnOnePathAreCountedApartAndExitFollowsTheLastClose) {
  fake.devices = {FakeDevice{"/dev/hidraw0"}};
  auto a = runTask(listDevices()).value(0);
  auto b = runTask(listDevices()).value(0);
  // Taken after both listings, which can cause exits of their own, so that the differences below
  // come from the closes alone.
  const int exitsBefore = fake.exitCalls;
  runTask(a.open());
  runTask(b.open());
  EXPECT_EQ(fake.openHandles(), 2);
  EXPECT_EQ(access->openDeviceCount(), 2);
  // handles is in order of opening, so index 0 belongs to a.
  EXPECT_TRUE(fake.handles[0]->nonblocking);

  runTask(a.close());
  EXPECT_EQ(access->openDeviceCount(), 1);
  // b is still open on the same path, and an exit now would pull hidapi from under it.
  EXPECT_EQ(fake.exitCalls, exitsBefore);
  runTask(b.close());
  EXPECT_EQ(access->openDeviceCount(), 0);
  EXPECT_EQ(fake.exitCalls, exitsBefore + 1);
  EXPECT_EQ(fake.openHandles(), 0);
}

// The end of the run shuts hidapi down once: not again when the last close already did, but with
// a handle still open (one that nobody closed), since nothing comes after it.
TEST_F(HidAccessTest, ShutdownAtTheEndExitsOnlyWhatWasUsedSince) {
  fake.devices = {FakeDevice{"/dev/hidraw0"}};
  auto device = runTask(listDevices()).value(0);
  runTask(device.open());
  runTask(device.close());
  const int exits = fake.exitCalls;
  access->shutdown();
  // The close above has already caused the exit, and nothing has used hidapi since.
  EXPECT_EQ(fake.exitCalls, exits);

  runTask(device.open());
  access->shutdown();
  // Here the device is still open, and shutdown does not wait for its close.
  EXPECT_EQ(fake.exitCalls, exits + 1);
  access->shutdown();
  EXPECT_EQ(fake.exitCalls, exits + 1);
  // The handle still counts as open after the shutdown, otherwise this close would end in "Device
  // is not open.".
  runTask(device.close());
}

TEST_F(HidAccessTest, CopiesShareOneOpenState) {
  auto device = listOne();
  DeviceHandle copy = device;
  // Opened through one copy and closed through the other, to show that the state passes both ways.
  runTask(copy.open());
  EXPECT_TRUE(device.isOpen());
  runTask(device.close());
  EXPECT_FALSE(copy.isOpen());
}

// One row of the failure table: arrange sets the fault, act starts the operation that must fail,
// message is the full expected text, and stateError tells whether a DeviceStateError or an
// HidError is due.
struct FailureCase {
  const char* name;
  std::function<void(FakeHid&)> arrange;
  std::function<QCoro::Task<>(DeviceHandle&)> act;
  QString message;
  bool stateError;
};

class HidAccessFailureTest : public DeviceTest,
                             public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HidAccessFailureTest, ReportsTheExactMessage) {
  const auto& c = GetParam();
  auto device = listOne();
  // Comes after the listing, so the fault hits only the operation under test.
  c.arrange(fake);
  try {
    runTask(c.act(device));
    FAIL() << "no failure";
  } catch (const DeviceStateError& e) {
    // The flag is checked in both handlers, so the right text in the wrong exception type still
    // fails the test.
    EXPECT_TRUE(c.stateError);
    EXPECT_EQ(e.message(), c.message);
  } catch (const HidError& e) {
    EXPECT_FALSE(c.stateError);
    EXPECT_EQ(e.message(), c.message);
  }
  // No failure leaves a hidapi handle behind that the layer does not count as open.
  EXPECT_EQ(fake.openHandles(), access->openDeviceCount());
}

// The last lambda makes each case's name part of the test name, so names must be unique and
// limited to letters, digits and underscores. Cases whose act is a single call return its task
// directly; those with two steps are coroutines. A coroutine keeps only a reference to the device,
// which the test body holds until runTask has finished.
INSTANTIATE_TEST_SUITE_P(
    Messages, HidAccessFailureTest,
    ::testing::Values(FailureCase{"OpenTwice", [](FakeHid&) {},
                                  [](DeviceHandle& d) -> QCoro::Task<> {
                                    co_await d.open();
                                    // The first open succeeds and stays in force: afterwards the
                                    // fake and the layer both count one open handle.
                                    co_await d.open();
                                  },
                                  "Device is already open.", true},
                      FailureCase{"OpenFails", [](FakeHid& f) { f.failOpen = true; },
                                  [](DeviceHandle& d) { return d.open(); },
                                  "Failed to open hid device. Error: fake failure", false},
                      FailureCase{"NonblockingFails", [](FakeHid& f) { f.failNonblocking = true; },
                                  [](DeviceHandle& d) { return d.open(); },
                                  "Failed to set non blocking mode. Error: fake failure", false},
                      FailureCase{"WriteClosed", [](FakeHid&) {},
                                  [](DeviceHandle& d) { return d.writeReport("GEAR=2,"); },
                                  "Device is not open.", true},
                      FailureCase{"WriteFails", [](FakeHid& f) { f.failWrites = 1; },
                                  [](DeviceHandle& d) -> QCoro::Task<> {
                                    co_await d.open();
                                    // The text has 7 bytes and the report number in front adds
                                    // one, hence the 8 in the expected message.
                                    co_await d.writeReport("GEAR=2,");
                                  },
                                  "Failed to write 8 bytes. Error: fake failure", false},
                      FailureCase{"CloseClosed", [](FakeHid&) {},
                                  [](DeviceHandle& d) { return d.close(); }, "Device is not open.",
                                  true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HidAccessTest, FailuresAreReportedThroughTheTaskNotAtTheCall) {
  auto device = listOne();
  fake.failOpen = true;
  // The failure has to stay inside the task until it is awaited; thrown here, it would end the
  // test before the EXPECT_THROW below.
  auto task = device.open();  // must not throw here
  EXPECT_THROW(runTask(std::move(task)), HidError);
  EXPECT_FALSE(device.isOpen());
}

TEST_F(HidAccessTest, WriteSendsReportNumberZeroThenTheBytes) {
  auto device = listOne();
  runTask(device.open());
  runTask(device.writeReport("GEAR=2,"));
  ASSERT_EQ(fake.writes.size(), 1u);
  // The explicit length is needed because the literal starts with a zero byte, at which a length
  // taken from the C string would stop, giving an empty array.
  EXPECT_EQ(fake.writes[0], QByteArray("\0GEAR=2,", 8));
  runTask(device.close());
}

TEST_F(HidAccessTest, FailedHidExitGoesToTheHandler) {
  fake.exitResult = -1;
  // The listing itself must succeed: an exit that fails afterwards does not turn its result into
  // an exception.
  runTask(listDevices());
  ASSERT_EQ(unhandled.size(), 1);
  EXPECT_TRUE(unhandled[0].contains("hid_exit")) << unhandled[0].toStdString();
}

TEST_F(HidAccessTest, MissingFunctionFailsTheOperationThatNeedsIt) {
  // Replaces the access object with one whose library lacks only hid_write. Listing, opening and
  // closing must still work, so a missing function may not fail the load or an unrelated call.
  HidAccess::install(std::make_shared<HidAccess>(fake.library("hid_write")));
  fake.devices = {FakeDevice{"/dev/hidraw0"}};
  auto device = runTask(listDevices()).value(0);
  runTask(device.open());
  try {
    runTask(device.writeReport("X"));
    FAIL();
  } catch (const HidError& e) {
    EXPECT_TRUE(e.message().contains("hid_write"));
  }
  runTask(device.close());
}

TEST_F(HidAccessTest, ListingWithoutALoadedLibraryFails) {
  // With no access object installed, the listing must fail rather than return an empty list.
  HidAccess::install(nullptr);
  EXPECT_THROW(runTask(listDevices()), HidError);
}

// Uses no fixture, since it tries a real load from a path that does not exist and needs no fake.
TEST(HidLibraryLoad, UnloadableLibraryIsAnHidError) {
  EXPECT_THROW(HidLibrary::load("/nonexistent/libhidapi-nothing.so"), HidError);
}

}  // namespace
}  // namespace aerolux::test
