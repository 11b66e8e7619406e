/*
 * Checks how a telemetry frame is split into text fields, how those texts become numbers, and what
 * the history keeps of them. The test texts are padded to 64 bytes and handed to the parser as raw
 * bytes, as a report would be. The shared number cases run both through telemetryNumber and
 * through TelemetryHistory, so a rule changed in one but not in the other fails here. The last
 * test fixes the history's limit and its order.
 */
#include "telemetry_frame.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <cmath>
#include <span>

#include "number_rule_cases.h"
#include "telemetry_history.h"

namespace aerolux::test {
namespace {

// The text, cut or padded with zero bytes to one 64-byte frame.
QByteArray frame64(const QByteArray& text) {
  QByteArray frame = text.left(64);
  frame.append(QByteArray(64 - frame.size(), '\0'));
  return frame;
}

std::optional<TelemetrySample> parse(const QByteArray& text) {
  // The span only points into this array, so the array needs a name to live until the parser
  // returns.
  const QByteArray frame = frame64(text);
  return parseTelemetryFrame(
      std::span(reinterpret_cast<const uint8_t*>(frame.constData()), size_t(frame.size())));
}

struct ParseCase {
  const char* name;
  QByteArray frame;
  std::optional<TelemetrySample> expected;
};

class TelemetryParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(TelemetryParseTest, Parses) {
  const auto& c = GetParam();
  EXPECT_EQ(parse(c.frame), c.expected);
}

// Fields count by position, not by key: the first is skipped and the next five fill the sample. In
// LastEqualsWinsAndBareField "P=4=5" gives "5", "45" without an equals sign is taken whole, and
// "d=" gives an empty value without making the frame invalid.
INSTANTIATE_TEST_SUITE_P(
    Frames, TelemetryParseTest,
    ::testing::Values(ParseCase{"Typical", "a=123456,b=2,c=45,d=12.1,e=8.35,f=0.52,",
                                TelemetrySample{"2", "45", "12.1", "8.35", "0.52"}},
                      ParseCase{"LastEqualsWinsAndBareField", "a=1,P=4=5,45,d=,e=1,f=2,",
                                TelemetrySample{"5", "45", "", "1", "2"}},
                      ParseCase{"LaterFieldsIgnored", "s=1,g=1,p=2,v=3,b=4,i=5,x=9,y=8,",
                                TelemetrySample{"1", "2", "3", "4", "5"}},
                      ParseCase{"FewerThanSixFields", "a=1,b=2,c=3,d=4,e=5", std::nullopt},
                      ParseCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TelemetryParse, SixthFieldWithoutCommaRunsToTheEndOfTheFrame) {
  auto sample = parse("s=1,g=1,p=2,v=3,b=4,i=5");
  ASSERT_TRUE(sample);
  // Five fields of four characters and "i=" take 22 bytes, so the value is the "5" and 41 zeros.
  EXPECT_EQ(sample->ibat.size(), 64 - 22);
  EXPECT_TRUE(sample->ibat.startsWith("5"));
  EXPECT_EQ(sample->ibat.at(1), QChar(0));  // the zero filler stays in the value
}

TEST(TelemetryParse, BytesAboveAsciiAreKeptOneCharacterEach) {
  QByteArray text("s=1,g=\xff,p=2,v=3,b=4,i=5,");
  auto sample = parse(text);
  ASSERT_TRUE(sample);
  // Decoding the text as UTF-8 would lose this byte, which is no valid sequence there.
  EXPECT_EQ(sample->gear, QString(QChar(0xFF)));
}

TEST(TelemetrySerial, IsTheValueOfTheFirstField) {
  const QByteArray frame = frame64("SN=VT2A01,GEAR=1,");
  EXPECT_EQ(telemetrySerial(std::span(reinterpret_cast<const uint8_t*>(frame.constData()), 64)),
            "VT2A01");
}

class NumberRuleTest : public ::testing::TestWithParam<NumberRuleCase> {};

TEST_P(NumberRuleTest, TheRuleAndTheChartsHistoryAgree) {
  const auto& c = GetParam();
  const auto number = telemetryNumber(c.text);
  ASSERT_EQ(number.has_value(), c.number.has_value());
  if (number) {
    EXPECT_EQ(*number, *c.number);
    // 0.0 and -0.0 compare equal, so the sign needs its own check.
    EXPECT_EQ(std::signbit(*number), std::signbit(*c.number));
  }
  // The chart plots what the history holds: the number, or a gap (NaN) where there is none.
  TelemetryHistory history;
  history.append(TelemetrySample{"1", "50", c.text, c.text, c.text});
  for (const double value : {history.back().vbus, history.back().vbat, history.back().ibat}) {
    if (c.number) {
      EXPECT_EQ(value, *c.number);
    } else {
      EXPECT_TRUE(std::isnan(value));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, NumberRuleTest, ::testing::ValuesIn(numberRuleCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TelemetryHistoryTest, KeepsTheNewest3000OldestFirst) {
  TelemetryHistory history;
  // Gears 0 to 3000 are one sample too many: gear 0 falls out and index 0 then holds gear 1.
  for (int i = 0; i < 3001; ++i) {
    history.append(TelemetrySample{QString::number(i), "", "1.5", "x", ""});
  }
  EXPECT_EQ(history.size(), 3000);
  EXPECT_EQ(history.at(0).sample.gear, "1");
  EXPECT_EQ(history.back().sample.gear, "3000");
  EXPECT_EQ(history.back().vbus, 1.5);
  EXPECT_TRUE(std::isnan(history.back().vbat));
  history.clear();
  EXPECT_TRUE(history.isEmpty());
}

}  // namespace
}  // namespace aerolux::test
