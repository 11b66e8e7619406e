#include "sample_format.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <algorithm>

#include "number_rule_cases.h"

namespace aerolux::cli {
namespace {

TelemetryFrame frameOf(const QByteArray& text) {
  std::array<uint8_t, kReportFrameSize> bytes{};
  std::copy(text.begin(), text.end(), bytes.begin());
  return TelemetryFrame::parse(bytes,
                               QDateTime(QDate(2026, 12, 15), QTime(6, 1, 2, 45), QTimeZone(3600)));
}

QJsonObject jsonOf(const TelemetryFrame& frame) {
  const QByteArray line = sampleLine(Format::Json, frame);
  QJsonParseError error{};
  const QJsonObject object = QJsonDocument::fromJson(line, &error).object();
  EXPECT_EQ(error.error, QJsonParseError::NoError) << line.constData();
  EXPECT_TRUE(line.endsWith("}\n")) << line.constData();
  return object;
}

class JsonNumberRuleTest : public ::testing::TestWithParam<test::NumberRuleCase> {};

// A value is a JSON number exactly where it is a number by the one rule, and then that number;
// any other is null, and the object then carries the frame's text.
TEST_P(JsonNumberRuleTest, NumbersAreJsonNumbersAndTheRestNullWithTheFrame) {
  const auto& c = GetParam();
  const QByteArray text =
      ("SN=VT2A01,GEAR=1,PWM=50,VBUS=" + c.text + ",VBAT=3.9,IBAT=0.4").toLatin1();
  const TelemetryFrame frame = frameOf(text);
  ASSERT_TRUE(frame.sample);
  const QJsonObject object = jsonOf(frame);
  const QJsonValue vbus = object.value("vbus");
  if (c.number) {
    ASSERT_TRUE(vbus.isDouble()) << vbus.toString().toStdString();
    EXPECT_EQ(vbus.toDouble(), *c.number);
    EXPECT_FALSE(object.contains("raw"));
  } else {
    EXPECT_TRUE(vbus.isNull()) << vbus.toString().toStdString();
    EXPECT_EQ(object.value("raw").toString(), telemetryFrameText(frame.bytes));
  }
  EXPECT_EQ(object.value("pwm").toDouble(), 50.0) << "the other values keep their numbers";
}

INSTANTIATE_TEST_SUITE_P(Texts, JsonNumberRuleTest, ::testing::ValuesIn(test::numberRuleCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The frame's text goes into "raw" whatever bytes it holds, and reads back as it was: quotes,
// backslashes and control bytes escaped, bytes 128 to 255 as their characters, the zero bytes
// that pad the frame left out.
TEST(JsonRaw, HoldsTheFrameTextSafelyEscaped) {
  const QByteArray text = QByteArray("SN=VT\"2\\A,GEAR=\x01,PWM=5\n0,VBUS=\xb5,VBAT=\x7f,IBAT=\t");
  const TelemetryFrame frame = frameOf(text);
  ASSERT_TRUE(frame.sample);
  const QByteArray line = sampleLine(Format::Json, frame);
  EXPECT_EQ(line.count('\n'), 1) << "one line: " << line.constData();
  const QJsonObject object = jsonOf(frame);
  EXPECT_EQ(object.value("raw").toString(), QString::fromLatin1(text));
  for (const char* key : {"gear", "pwm", "vbus", "vbat", "ibat"}) {
    EXPECT_TRUE(object.value(key).isNull()) << key;
  }
}

}  // namespace
}  // namespace aerolux::cli
