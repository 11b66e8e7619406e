#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "hid_data_comm.h"

namespace aerolux::test {
namespace {

// The three meter query frames, written out here byte by byte as the meters' protocol gives them,
// and not taken from hid_data_comm.h: the console and the simulator share that header, so a typo
// in it would pass every other test while real meters stay silent.
//
// The protocol leaves open bytes 2..7 and 62..63 of each frame ("fixed per frame") and the byte
// values of the serial digit table; no test can check those against a real meter, so they are not
// pinned here (-1 below).
struct QueryCase {
  const char* name;
  const HidDataComm::Frame* frame;
  std::array<int, 16> head;  // bytes 0..15; -1 = left open
};

class MeterQueryFrameTest : public ::testing::TestWithParam<QueryCase> {};

TEST_P(MeterQueryFrameTest, CarriesTheBytesTheProtocolGives) {
  const QueryCase& c = GetParam();
  const HidDataComm::Frame& frame = *c.frame;
  for (int i = 0; i < 16; ++i) {
    if (c.head[size_t(i)] >= 0) {
      EXPECT_EQ(int(frame[size_t(i)]), c.head[size_t(i)]) << "byte " << i;
    }
  }
  for (int i = 15; i <= 61; ++i) EXPECT_EQ(int(frame[size_t(i)]), 0) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, MeterQueryFrameTest,
    ::testing::Values(
        // Bytes 0 1 | 2..7 (open) | 8 9 | 10 11 (the query) | 12 13 | 14 (answer type) | 15
        QueryCase{
            "fwReport",
            &HidDataComm::fwReport,
            {0xFF, 0x55, -1, -1, -1, -1, -1, -1, 0x0A, 0x05, 0x00, 0x48, 0x00, 0x08, 0x01, 0x00}},
        QueryCase{
            "snReport",
            &HidDataComm::snReport,
            {0xFF, 0x55, -1, -1, -1, -1, -1, -1, 0x0A, 0x05, 0xFA, 0x38, 0x00, 0x08, 0x06, 0x00}},
        QueryCase{
            "snReportTypeA",
            &HidDataComm::snReportTypeA,
            {0xFF, 0x55, -1, -1, -1, -1, -1, -1, 0x0A, 0x05, 0xFA, 0x3C, 0x00, 0x08, 0x06, 0x00}}),
    [](const auto& info) { return std::string(info.param.name); });

// The answers: byte 8 0x0A, byte 9 the answer type, which the query carries in its byte 14.
TEST(MeterAnswerBytes, AnswerMarkAndTypes) {
  EXPECT_EQ(HidDataComm::kAnswerMark, 0x0A);
  EXPECT_EQ(HidDataComm::kFirmwareAnswer, 0x01);
  EXPECT_EQ(HidDataComm::kSerialAnswer, 0x06);
}

}  // namespace
}  // namespace aerolux::test
