#include "fan_commands.h"

#include <gtest/gtest.h>

#include "decimal_text.h"

namespace aerolux::test {
namespace {

TEST(CommandText, AppendsSafeGearWhenAsked) {
  EXPECT_EQ(commandText("GEAR", 2, false), "GEAR=2,");
  EXPECT_EQ(commandText("GSET1", 60, true), "GSET1=60,GEAR=0,");
  EXPECT_EQ(commandText("X", -3, false), "X=-3,");
}

struct ExpandCase {
  const char* name;
  QList<double> points;
  int perGroup;
  std::vector<double> expectedPrefix;
  std::vector<double> expectedSuffix;
};

class ExpandTest : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandTest, Expands) {
  const auto& c = GetParam();
  const auto samples = expandCurve(c.points, c.perGroup);
  ASSERT_EQ(samples.size(), size_t(10 * c.perGroup));
  for (size_t i = 0; i < c.expectedPrefix.size(); ++i) EXPECT_EQ(samples[i], c.expectedPrefix[i]);
  for (size_t i = 0; i < c.expectedSuffix.size(); ++i) {
    EXPECT_EQ(samples[samples.size() - c.expectedSuffix.size() + i], c.expectedSuffix[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Curves, ExpandTest,
    ::testing::Values(
        ExpandCase{"Flat", QList<double>(10, 40.0), 1, std::vector<double>(10, 40.0), {}},
        ExpandCase{"ThreeSteps",
                   {40, 45, 40, 40, 40, 40, 40, 40, 40, 40},
                   3,
                   {40.0, 41.666666666666664, 43.333333333333336, 45.0},
                   {}},
        ExpandCase{"ClosesBackToTheFirstPoint",
                   {40, 40, 40, 40, 40, 40, 40, 40, 40, 60},
                   2,
                   {},
                   {60.0, 50.0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CurvePacking, IndexHighByteTruncatedValueLowByte) {
  EXPECT_EQ(packCurveSample(3, 40.0), 808);
  EXPECT_EQ(packCurveSample(1, 41.666666666666664), 297);
  EXPECT_EQ(packCurveSample(2, 43.333333333333336), 555);
  EXPECT_EQ(packCurveSample(199, 100.0), 199 * 256 + 100);
  // Out-of-range values never corrupt the index byte.
  EXPECT_EQ(packCurveSample(5, 300.0), 5 * 256 + 255);
  EXPECT_EQ(packCurveSample(5, -1.5), 5 * 256);
}

TEST(CurveConsoleLine, UsesShortestRoundTripDecimals) {
  EXPECT_EQ(curveConsoleLine({40.0, 41.666666666666664, 42.5}), "[40.0, 41.666666666666664, 42.5]");
  EXPECT_EQ(shortestDecimal(60), "60.0");
  EXPECT_EQ(shortestDecimal(0.1 + 0.2), "0.30000000000000004");
}

}  // namespace
}  // namespace aerolux::test
