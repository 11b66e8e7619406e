#include "sample_format.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <algorithm>

#include "number_rule_cases.h"

namespace aerolux::cli {
namespace {

class JsonNumberRuleTest : public ::testing::TestWithParam<test::NumberRuleCase> {};

// A value is a JSON number exactly where it is a number by the one rule, and then that number.
TEST_P(JsonNumberRuleTest, NumbersAreJsonNumbersAndTheRestStrings) {
  const auto& c = GetParam();
  const QByteArray text =
      ("SN=VT2A01,GEAR=1,PWM=50,VBUS=" + c.text + ",VBAT=3.9,IBAT=0.4").toLatin1();
  std::array<uint8_t, kReportFrameSize> bytes{};
  std::copy(text.begin(), text.end(), bytes.begin());
  const TelemetryFrame frame = TelemetryFrame::parse(
      bytes, QDateTime(QDate(2026, 12, 15), QTime(6, 1, 2, 45), QTimeZone(3600)));
  ASSERT_TRUE(frame.sample);
  const QByteArray line = sampleLine(Format::Json, frame);
  QJsonParseError error{};
  const QJsonObject object = QJsonDocument::fromJson(line, &error).object();
  ASSERT_EQ(error.error, QJsonParseError::NoError) << line.constData();
  const QJsonValue vbus = object.value("vbus");
  if (c.number) {
    ASSERT_TRUE(vbus.isDouble()) << line.constData();
    EXPECT_EQ(vbus.toDouble(), *c.number);
  } else {
    ASSERT_TRUE(vbus.isString()) << line.constData();
    EXPECT_EQ(vbus.toString(), telemetryValueText(c.text));
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, JsonNumberRuleTest, ::testing::ValuesIn(test::numberRuleCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace aerolux::cli
