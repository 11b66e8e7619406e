// The simulated meters: answers to the stored query frames, decoded as the console decodes them.

#include <span>

#include "hid_data_comm.h"
#include "sim_fixture.h"

namespace aerolux::test {
namespace {

using aerolux::HidDataComm;

// Each test here configures clock=manual, so an answer becomes readable only after advanceMs has
// moved simulated time up to it, and a delay can be checked to the millisecond.
class SimMeterTest : public SimTest {
 protected:
  // The first answer that arrives within `ms` of simulated time, empty if none.
  Bytes answerWithin(hid_device* meter, int64_t ms) {
    // Reads before each step, so a report already due is returned without moving the clock. If
    // none comes, ms = 25 means 26 reads and 26 steps of 1 ms; a report that falls due on the last
    // step is left for the next read.
    for (int64_t t = 0; t <= ms; ++t) {
      Bytes report = read(meter);
      if (!report.empty()) return report;
      advanceMs(1);
    }
    return {};
  }
};

TEST_F(SimMeterTest, AnswersDecodeToTheConfiguredValues) {
  struct Case {
    const char* config;
    // The serial query this product answers; sending it the other one counts as misuse.
    HidDataComm::Frame serialQuery;
    const char* firmware;
    const char* serial;
  };
  // The firmware byte shows as its two hex digits with a dot between: 0x12 gives 1.2, and fw=10,
  // which is decimal, is 0x0a and gives 0.a. MAVEK.M2.Alpha takes snReportTypeA, while X.MAVEK.a7
  // with its small a takes snReport.
  const Case cases[] = {
      {"meter product=MAVEK.A100 sn=250101 fw=0x12", HidDataComm::snReportTypeA, "1.2", "250101"},
      {"meter product=MAVEK.M200 sn=987650 fw=0x05", HidDataComm::snReport, "0.5", "987650"},
      {"meter product=MAVEK sn=135790 fw=0xab", HidDataComm::snReport, "a.b", "135790"},
      {"meter product=X.MAVEK.a7 sn=200001 fw=0", HidDataComm::snReport, "0.0", "200001"},
      {"meter product=MAVEK.M2.Alpha sn=300003 fw=10", HidDataComm::snReportTypeA, "0.a", "300003"},
      // Digit 4 has no code: it goes out as its own byte, which the console shows as such.
      {"meter product=MAVEK.A1 sn=123456 fw=1", HidDataComm::snReportTypeA, "0.1", "123<52,4>56"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    configure((std::string(c.config) + "; clock=manual").c_str());
    hid_device* meter = open(0);

    // 65 is the 64-byte frame plus the report number byte in front of it; answers are read without
    // that byte, as 64.
    ASSERT_EQ(writeFrame(meter, HidDataComm::fwReport), 65);
    advanceMs(19);
    EXPECT_TRUE(read(meter).empty()) << "the answer comes about 20 ms after the query";
    advanceMs(1);
    const Bytes fw = read(meter);
    ASSERT_EQ(fw.size(), 64u);
    // Byte 8 marks an answer, byte 9 tells which kind, and the payload starts at byte 10: one byte
    // of firmware version or six of serial number.
    EXPECT_EQ(fw[8], HidDataComm::kAnswerMark);
    EXPECT_EQ(fw[9], HidDataComm::kFirmwareAnswer);
    EXPECT_EQ(HidDataComm::firmwareText(fw[10]), c.firmware);

    ASSERT_EQ(writeFrame(meter, c.serialQuery), 65);
    const Bytes sn = answerWithin(meter, 25);
    ASSERT_EQ(sn.size(), 64u);
    EXPECT_EQ(sn[8], HidDataComm::kAnswerMark);
    EXPECT_EQ(sn[9], HidDataComm::kSerialAnswer);
    EXPECT_EQ(HidDataComm::serialText(std::span<const uint8_t, 6>(sn.data() + 10, 6)), c.serial);
    EXPECT_EQ(sim.misuseCount(), 0);
    EXPECT_EQ(sim.logLines("query", "frame=fwReport").size(), 1u);
    sim.close(meter);
  }
}

TEST_F(SimMeterTest, WrongSerialQueryIsMisuseAndUnanswered) {
  struct Case {
    const char* product;
    HidDataComm::Frame wrongQuery;
    const char* expects;
  };
  for (const Case& c : {Case{"MAVEK.A100", HidDataComm::snReport, "answers snReportTypeA"},
                        Case{"MAVEK.M200", HidDataComm::snReportTypeA, "answers snReport"}}) {
    SCOPED_TRACE(c.product);
    configure(("meter product=" + std::string(c.product) + "; clock=manual").c_str());
    hid_device* meter = open(0);
    ASSERT_EQ(writeFrame(meter, c.wrongQuery), 65);
    // 100 ms is five times the usual answer delay, so silence this long cannot be a late answer.
    EXPECT_TRUE(answerWithin(meter, 100).empty());
    EXPECT_EQ(sim.misuseCount(), 1);
    EXPECT_EQ(sim.logLines("misuse", c.expects).size(), 1u) << sim.logText();
    sim.close(meter);
  }
}

TEST_F(SimMeterTest, AnswerModesLeaveQueriesUnanswered) {
  struct Case {
    const char* mode;
    bool firmware;
    bool serial;
  };
  for (const Case& c : {Case{"none", false, false}, Case{"fw", true, false},
                        Case{"sn", false, true}, Case{"all", true, true}}) {
    SCOPED_TRACE(c.mode);
    // This product answers snReport, so silence after the serial query below comes from the mode
    // and not from a wrong frame.
    configure("meter product=MAVEK.M200; clock=manual");
    ASSERT_EQ(sim.setAnswer("250101", c.mode), 0) << sim.lastError();
    hid_device* meter = open(0);
    ASSERT_EQ(writeFrame(meter, HidDataComm::fwReport), 65);
    // The wait also takes the firmware answer off the handle, so the wait after the serial query
    // cannot mistake it for the serial answer.
    EXPECT_EQ(!answerWithin(meter, 100).empty(), c.firmware);
    ASSERT_EQ(writeFrame(meter, HidDataComm::snReport), 65);
    EXPECT_EQ(!answerWithin(meter, 100).empty(), c.serial);
    sim.close(meter);
  }
}

TEST_F(SimMeterTest, NonQueryFramesAreLoggedAndIgnored) {
  configure("meter; clock=manual");
  hid_device* meter = open(0);
  ASSERT_EQ(writeText(meter, "GEAR=2,"), 8);
  HidDataComm::Frame almost = HidDataComm::fwReport;
  // One flipped bit in the last byte is enough: matching the start of a stored query does not make
  // a frame a query.
  almost[63] ^= 1;
  ASSERT_EQ(writeFrame(meter, almost), 65);
  EXPECT_TRUE(answerWithin(meter, 100).empty());
  EXPECT_EQ(sim.logLines("reject", "not a query frame").size(), 2u);
  EXPECT_EQ(sim.misuseCount(), 0);
  sim.close(meter);
}

// Answers are input reports of the device: every handle open when one arrives gets it, as each
// reader of a hidraw node does.
TEST_F(SimMeterTest, EveryOpenHandleGetsTheAnswer) {
  configure("meter; meter; clock=manual");
  hid_device* first = open(0);
  hid_device* second = open(0);
  hid_device* other = open(1);
  ASSERT_EQ(writeFrame(first, HidDataComm::fwReport), 65);
  advanceMs(20);
  EXPECT_EQ(read(first).size(), 64u);
  EXPECT_EQ(read(second).size(), 64u);
  EXPECT_TRUE(read(other).empty());
  for (hid_device* d : {first, second, other}) sim.close(d);
}

}  // namespace
}  // namespace aerolux::test
