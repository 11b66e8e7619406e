#include "discovery.h"

#include <gtest/gtest.h>

#include "device_test_fixture.h"
#include "hid_data_comm.h"

namespace aerolux::test {
namespace {

using namespace std::chrono_literals;

QByteArray answer(uint8_t type, std::initializer_list<uint8_t> payload) {
  QByteArray frame(64, '\0');
  frame[8] = char(HidDataComm::kAnswerMark);
  frame[9] = char(type);
  int i = 10;
  for (uint8_t b : payload) frame[i++] = char(b);
  return frame;
}

// Codes for the serial "123567", byte 15 carrying the first digit.
QByteArray serialAnswer() {
  auto code = [](char d) { return *HidDataComm::codeOf(d); };
  return answer(HidDataComm::kSerialAnswer,
                {code('7'), code('6'), code('5'), code('3'), code('2'), code('1')});
}

class DiscoveryTest : public DeviceTest {
 protected:
  // Answers every query written to a meter handle once, firmware 0x12 and serial 123567.
  void answerQueries(const std::string& path) {
    for (const auto& w : fake.writes) {
      if (w.size() != 65) continue;
      const QByteArray query = w.mid(1);
      if (query == QByteArray(reinterpret_cast<const char*>(HidDataComm::fwReport.data()), 64)) {
        fake.queueReport(path, answer(HidDataComm::kFirmwareAnswer, {0x12}));
      } else {
        fake.queueReport(path, serialAnswer());
      }
    }
    fake.writes.clear();
  }
};

TEST_F(DiscoveryTest, FanIsListedByItsTelemetrySerialAfterTheFirstScan) {
  fake.devices = {FakeDevice{"/dev/hidraw0", L"Ventaro"}};
  Discovery discovery;
  spinFor(1500ms);
  EXPECT_TRUE(discovery.entries().isEmpty());  // nothing before the first scan
  ASSERT_TRUE(spinUntil([&] { return fake.handleFor("/dev/hidraw0") != nullptr; }, 3s));
  fake.queueReport("/dev/hidraw0", frame64("SN=12345,G=1,P=2,V=3,B=4,I=5,"));  // 5 characters
  fake.queueReport("/dev/hidraw0", frame64("SN=VT2A01,G=1,P=2,V=3,B=4,I=5,"));
  ASSERT_TRUE(spinUntil([&] { return discovery.entries().size() == 1; }, 3s));
  const DeviceEntry& entry = discovery.entries()[0];
  EXPECT_EQ(entry.sn, "VT2A01");
  EXPECT_FALSE(entry.fw.has_value());
  EXPECT_TRUE(entry.isFan());
  EXPECT_FALSE(entry.device.isOpen());  // closed once identified
  EXPECT_EQ(fake.openHandles(), 0);
  EXPECT_TRUE(fake.writes.empty());  // nothing is ever sent to a fan
}

TEST_F(DiscoveryTest, MeterIsAskedFirmwareThenTheSerialOfItsType) {
  fake.devices = {FakeDevice{"/dev/hidraw1", L"MAVEK.A100"}, FakeDevice{"/dev/hidraw2", L"MAVEK"}};
  Discovery discovery;
  ASSERT_TRUE(spinUntil([&] { return fake.writes.size() == 4; }, 5s));
  auto sent = [&](int i) { return fake.writes[size_t(i)].mid(1); };
  auto frame = [](const HidDataComm::Frame& f) {
    return QByteArray(reinterpret_cast<const char*>(f.data()), 64);
  };
  EXPECT_EQ(fake.writes[0].at(0), '\0');
  EXPECT_EQ(sent(0), frame(HidDataComm::fwReport));
  EXPECT_EQ(sent(1), frame(HidDataComm::snReportTypeA));
  EXPECT_EQ(sent(2), frame(HidDataComm::fwReport));
  EXPECT_EQ(sent(3), frame(HidDataComm::snReport));  // "MAVEK" is its own last piece
  answerQueries("/dev/hidraw1");
  ASSERT_TRUE(spinUntil([&] { return discovery.entries().size() == 1; }, 2s));
  EXPECT_EQ(discovery.entries()[0].sn, "123567");
  EXPECT_EQ(discovery.entries()[0].fw, QString("1.2"));
  EXPECT_FALSE(discovery.entries()[0].isFan());
}

TEST_F(DiscoveryTest, OnlyOneAnswerMakesNoEntryAndTheAttemptIsRestartedNotDoubled) {
  fake.devices = {FakeDevice{"/dev/hidraw1", L"MAVEK.M1"}};
  Discovery discovery;
  ASSERT_TRUE(spinUntil([&] { return fake.writes.size() == 2; }, 5s));
  fake.queueReport("/dev/hidraw1", answer(HidDataComm::kFirmwareAnswer, {0x0A}));
  fake.queueReport("/dev/hidraw1", answer(0x07, {1, 2, 3}));  // unknown answer type
  spinFor(2500ms);
  EXPECT_TRUE(discovery.entries().isEmpty());
  EXPECT_LE(fake.openHandles(), 1);    // never more than one handle per unanswered device
  EXPECT_GE(fake.handles.size(), 2u);  // the next scan tried again
}

TEST_F(DiscoveryTest, SerialBytesWithoutTableEntryAreSpelledOut) {
  fake.devices = {FakeDevice{"/dev/hidraw1", L"MAVEK"}};
  Discovery discovery;
  ASSERT_TRUE(spinUntil([&] { return fake.writes.size() == 2; }, 5s));
  fake.queueReport("/dev/hidraw1",
                   answer(HidDataComm::kSerialAnswer, {0x11, 0x11, 0x11, 0x11, 0x11, 0x05}));
  fake.queueReport("/dev/hidraw1", answer(HidDataComm::kFirmwareAnswer, {0x00}));
  ASSERT_TRUE(spinUntil([&] { return discovery.entries().size() == 1; }, 2s));
  EXPECT_EQ(discovery.entries()[0].sn, "<5,4>00000");
  EXPECT_EQ(discovery.entries()[0].fw, QString("0.0"));
}

TEST_F(DiscoveryTest, UnpluggedDeviceLeavesTheListAtTheNextScan) {
  fake.devices = {FakeDevice{"/dev/hidraw0", L"Ventaro"}};
  Discovery discovery;
  ASSERT_TRUE(spinUntil([&] { return fake.handleFor("/dev/hidraw0") != nullptr; }, 3s));
  fake.queueReport("/dev/hidraw0", frame64("SN=VT2A01,G=1,P=2,V=3,B=4,I=5,"));
  ASSERT_TRUE(spinUntil([&] { return discovery.entries().size() == 1; }, 2s));
  fake.devices.clear();
  ASSERT_TRUE(spinUntil([&] { return discovery.entries().isEmpty(); }, 3s));
}

TEST_F(DiscoveryTest, ClosingEndsEveryRunningAttempt) {
  fake.devices = {FakeDevice{"/dev/hidraw0", L"Unknown thing"},
                  FakeDevice{"/dev/hidraw1", L"MAVEK"}};
  {
    Discovery discovery;
    ASSERT_TRUE(spinUntil([&] { return fake.openHandles() == 2; }, 3s));
  }
  spinFor(20ms);
  EXPECT_EQ(fake.openHandles(), 0);
  EXPECT_EQ(access->openDeviceCount(), 0);
}

TEST_F(DiscoveryTest, FailedScansAreReportedAndScanningGoesOn) {
  HidAccess::install(nullptr);
  Discovery discovery;
  ASSERT_TRUE(spinUntil([&] { return unhandled.size() >= 2; }, 5s));
  EXPECT_TRUE(discovery.entries().isEmpty());
}

}  // namespace
}  // namespace aerolux::test
