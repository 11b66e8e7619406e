/*
 * Checks the fan's commands as the exact text they become, and that arguments out of range throw
 * FanCommandRefused while the command is being built. A curve takes two steps: curveHeader fixes
 * the number of samples and the cycle, then curveSamples takes that header with the ten points and
 * makes one WIND_IDX command per sample. The expansion from points to samples and the decimal text
 * of a curve are tested separately at the end.
 */
#include "fan_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "decimal_text.h"
#include "fan_limits.h"

namespace aerolux::test {
namespace {

// One command of the set, as a builder call makes it.
struct BuildCase {
  const char* call;
  // A function and not a finished command, so that a refusal is thrown inside the loop's
  // EXPECT_THROW and not while the table is being filled.
  std::function<FanCommand()> build;
  // Passed to text(), which then adds "GEAR=0," after the command.
  bool safe;
  const char* wire;  // null: the builder refuses the call
};

const QList<double> kFlat(FanLimits::kCurvePoints, 40.0);

// The index counts from 0, while refusals name points from 1, so index 4 is point 5.
QList<double> flatWith(qsizetype index, double value) {
  QList<double> points = kFlat;
  points[index] = value;
  return points;
}

TEST(FanCommandSet, BuildsWhatTheFanAcceptsAndRefusesTheRest) {
  // Every ordered comparison with NaN is false, so a check for below the minimum or above the
  // maximum would let it through; the last row requires it to be refused.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A WIND_IDX value is index * 256 + sample, so sample 3 of a flat 40 is 3 * 256 + 40 = 808.
  // Going from 40 to 45 in thirds gives 41.67 for sample 1, and the expected 297 is 256 + 41: the
  // fraction is cut off, not rounded. In the longest curve, sample 199 is 19 twentieths of the way
  // from 100 to 40, and 199 * 256 + 43 = 50987.
  const BuildCase cases[] = {
      {"selectGear(2)", [] { return selectGear(2); }, false, "GEAR=2,"},
      {"selectGear(2), safe", [] { return selectGear(2); }, true, "GEAR=2,GEAR=0,"},
      {"selectGear(0)", [] { return selectGear(0); }, false, "GEAR=0,"},
      {"selectGear(4)", [] { return selectGear(4); }, false, "GEAR=4,"},
      {"selectGear(-1)", [] { return selectGear(-1); }, false, nullptr},
      {"selectGear(5)", [] { return selectGear(5); }, false, nullptr},
      {"setGearPwm(1, 60), safe", [] { return setGearPwm(1, 60); }, true, "GSET1=60,GEAR=0,"},
      {"setGearPwm(4, 20)", [] { return setGearPwm(4, 20); }, false, "GSET4=20,"},
      {"setGearPwm(3, 100)", [] { return setGearPwm(3, 100); }, false, "GSET3=100,"},
      {"setGearPwm(0, 60)", [] { return setGearPwm(0, 60); }, false, nullptr},
      {"setGearPwm(5, 60)", [] { return setGearPwm(5, 60); }, false, nullptr},
      {"setGearPwm(2, 19)", [] { return setGearPwm(2, 19); }, false, nullptr},
      {"setGearPwm(2, 101)", [] { return setGearPwm(2, 101); }, false, nullptr},
      {"restoreGears()", [] { return restoreGears(); }, false, "GCLR=0,"},
      {"restoreGears(), safe", [] { return restoreGears(); }, true, "GCLR=0,GEAR=0,"},
      {"restoreCurve()", [] { return restoreCurve(); }, false, "WIND_CLR=0,"},
      {"curveHeader(1, 3600).sampleCount", [] { return curveHeader(1, 3600).sampleCount; }, false,
       "WIND_SUM=10,"},
      {"curveHeader(20, 1).sampleCount", [] { return curveHeader(20, 1).sampleCount; }, false,
       "WIND_SUM=200,"},
      {"curveHeader(20, 1).cycle, safe", [] { return curveHeader(20, 1).cycle; }, true,
       "WIND_TIM=1,GEAR=0,"},
      {"curveHeader(0, 60)", [] { return curveHeader(0, 60).sampleCount; }, false, nullptr},
      {"curveHeader(21, 60)", [] { return curveHeader(21, 60).sampleCount; }, false, nullptr},
      {"curveHeader(1, 0)", [] { return curveHeader(1, 0).cycle; }, false, nullptr},
      {"curveHeader(1, 3601)", [] { return curveHeader(1, 3601).cycle; }, false, nullptr},
      // Sample 3 of 40.0 is the hexadecimal text 0328.
      {"curveSamples(1 per group, flat 40).indices[3]",
       [] { return curveSamples(curveHeader(1, 60), kFlat).indices[3]; }, false, "WIND_IDX=808,"},
      {"curveSamples(3 per group, 40 then 45).indices[1]",
       [] { return curveSamples(curveHeader(3, 60), flatWith(1, 45)).indices[1]; }, false,
       "WIND_IDX=297,"},
      // Sample 199 runs from point 9 (100) back towards point 0 (40): 43.
      {"curveSamples(20 per group, point 9 at 100).indices[199], safe",
       [] { return curveSamples(curveHeader(20, 60), flatWith(9, 100)).indices[199]; }, true,
       "WIND_IDX=50987,GEAR=0,"},
      {"curveSamples(...).save", [] { return curveSamples(curveHeader(2, 60), kFlat).save; }, false,
       "WIND_SAVE=0,"},
      {"curveSamples(nine points)",
       [] { return curveSamples(curveHeader(1, 60), kFlat.mid(1)).save; }, false, nullptr},
      {"curveSamples(eleven points)",
       [] { return curveSamples(curveHeader(1, 60), kFlat + QList<double>{40}).save; }, false,
       nullptr},
      {"curveSamples(a point at 19.5)",
       [] { return curveSamples(curveHeader(1, 60), flatWith(4, 19.5)).save; }, false, nullptr},
      {"curveSamples(a point at 100.5)",
       [] { return curveSamples(curveHeader(1, 60), flatWith(0, 100.5)).save; }, false, nullptr},
      {"curveSamples(a point that is no number)",
       [nan] { return curveSamples(curveHeader(1, 60), flatWith(9, nan)).save; }, false, nullptr},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.call);
    if (c.wire) {
      EXPECT_EQ(c.build().text(c.safe), QString::fromLatin1(c.wire));
    } else {
      EXPECT_THROW(c.build(), FanCommandRefused);
    }
  }
}

TEST(FanCommandSet, ARefusalNamesTheValueAndWhatTheFanTakes) {
  // Returns an empty string when nothing was refused, so a command that is wrongly built shows up
  // as a mismatch.
  const auto refusal = [](const std::function<FanCommand()>& build) {
    try {
      build();
    } catch (const FanCommandRefused& e) {
      return e.message();
    }
    return QString();
  };
  EXPECT_EQ(refusal([] { return setGearPwm(2, 101); }),
            "the PWM duty must be 20 to 100 %, not 101");
  EXPECT_EQ(refusal([] { return selectGear(5); }), "the gear must be 1 to 4, or 0 for none, not 5");
  EXPECT_EQ(refusal([] { return curveSamples(curveHeader(1, 60), flatWith(4, 19.5)).save; }),
            "point 5 must be 20 to 100, not 19.5");
}

// The fan is told the number of samples that follow: whatever the points per group, the header's
// count is the number of WIND_IDX commands, and their index bytes run 0..n-1 in order.
TEST(FanCommandSet, TheHeaderCountsTheSamplesThatFollow) {
  const QList<double> points{20, 100, 35, 35, 60, 95, 20, 45, 80, 55};
  for (int perGroup = FanLimits::kPointsPerGroup.min; perGroup <= FanLimits::kPointsPerGroup.max;
       ++perGroup) {
    SCOPED_TRACE(perGroup);
    const CurveHeader header = curveHeader(perGroup, 60);
    const CurveSamples samples = curveSamples(header, points);
    ASSERT_EQ(header.sampleCount.value(), int(samples.indices.size()));
    ASSERT_EQ(samples.values.size(), samples.indices.size());
    for (size_t j = 0; j < samples.indices.size(); ++j) {
      EXPECT_EQ(samples.indices[j].key(), "WIND_IDX");
      // Undoes the packing: the quotient is the index and the remainder the value cut to a whole
      // number. This works because a value is at most 100, below 256.
      EXPECT_EQ(samples.indices[j].value() / 256, int(j));
      EXPECT_EQ(samples.indices[j].value() % 256, int(samples.values[j]));
    }
  }
}

TEST(FanCommandSet, GearKeysAreThoseThePwmCommandsWrite) {
  EXPECT_EQ(gearPwmKeys(), (QStringList{"GSET1", "GSET2", "GSET3", "GSET4"}));
}

// The prefix is compared with the first samples and the suffix with the last ones. An empty list
// checks nothing, so a case can name just the end it is about.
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

// The curve is a ring. With 2 samples per group, point 9 at 60 is sample 18, and sample 19 is 50,
// halfway back to point 0 at 40. Values are compared as exact doubles, so even reordered
// arithmetic can fail ThreeSteps. The names become part of the test names, so GoogleTest needs
// them unique and made of letters and digits.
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

TEST(CurveConsoleLine, UsesShortestRoundTripDecimals) {
  EXPECT_EQ(curveConsoleLine({40.0, 41.666666666666664, 42.5}), "[40.0, 41.666666666666664, 42.5]");
  // A whole number keeps one decimal. The sum 0.1 + 0.2 is not the double nearest to 0.3, so it
  // needs 17 digits to read back as the same value.
  EXPECT_EQ(shortestDecimal(60), "60.0");
  EXPECT_EQ(shortestDecimal(0.1 + 0.2), "0.30000000000000004");
}

}  // namespace
}  // namespace aerolux::test
