#include "sample_format.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <cmath>

#include "number_rule_cases.h"

namespace aerolux::cli {
namespace {

class JsonNumberRuleTest : public ::testing::TestWithParam<test::NumberRuleCase> {};

// A value is a JSON number exactly where it is a number by the one rule, and then that number.
TEST_P(JsonNumberRuleTest, NumbersAreJsonNumbersAndTheRestStrings) {
  const auto& c = GetParam();
  TimedSample timed;
  timed.at = QDateTime(QDate(2026, 12, 15), QTime(6, 1, 2, 45), QTimeZone(3600));
  timed.sample = TelemetrySample{"1", "50", c.text, "3.9", "0.4"};
  const QByteArray line = sampleLine(Format::Json, timed);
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
