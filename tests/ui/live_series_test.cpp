/*
 * Checks each step that turns telemetry samples into what the live chart draws. Samples put in a
 * TelemetryHistory are grouped by three into the points of a SeriesSet, and later tests feed such
 * sets to the axis labels, the pixel mapping, the column reduction, the polylines, the animation
 * and the texts. Most derived values are compared exactly, because the rounding is part of what is
 * promised. Tests share only small builders and no data, so they can run in any order; the
 * rounding test changes the process locale and puts it back.
 */
#include "live_series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>

#include "telemetry_history.h"

namespace aerolux::live {
namespace {

// One sample's three plotted readings as the text the history takes, so a case can also hold text
// that is not a number.
struct Triple {
  const char* vbus;
  const char* vbat;
  const char* ibat;
};

// The first two fields stay constant because the series expected here come only from the last
// three.
TelemetryHistory historyOf(const std::vector<Triple>& samples) {
  TelemetryHistory history;
  for (const auto& s : samples) history.append({"1", "20", s.vbus, s.vbat, s.ibat});
  return history;
}

// The expected series hold values as plotted: a mean of three samples per point, with ibat
// doubled. An entry is absent where the group gave no usable mean. The name becomes part of the
// test's name, so it must be unique and free of spaces and punctuation.
struct DeriveCase {
  const char* name;
  std::vector<Triple> samples;
  Series vbus;
  Series vbat;
  Series ibat;
};

class DeriveSeriesTest : public ::testing::TestWithParam<DeriveCase> {};

// The comparison is exact, with no tolerance: a mean rounded in another way fails even when it
// differs only in the last bit.
TEST_P(DeriveSeriesTest, Derives) {
  const auto& c = GetParam();
  const SeriesSet set = deriveSeries(historyOf(c.samples));
  EXPECT_EQ(set.series[0], c.vbus);
  EXPECT_EQ(set.series[1], c.vbat);
  EXPECT_EQ(set.series[2], c.ibat);
}

constexpr auto kNone = std::nullopt;

// A point needs three samples, so five samples give one point and two that wait. In the case with
// bad text, nine samples make three groups: the fifth sample spoils vbus and ibat of the middle
// point, the eighth spoils vbat of the last, and the other series keep their values there. Three
// times 1e308 exceeds the largest double, so that mean is absent rather than infinite.
INSTANTIATE_TEST_SUITE_P(
    Groups, DeriveSeriesTest,
    ::testing::Values(
        DeriveCase{"NoSamples", {}, {}, {}, {}},
        DeriveCase{"OneSampleWaits", {{"5", "4", "1"}}, {}, {}, {}},
        DeriveCase{"TwoSamplesWait", {{"5", "4", "1"}, {"5", "4", "1"}}, {}, {}, {}},
        DeriveCase{"VbusMeanToOneDecimal",
                   {{"5.01", "4.0", "0.5"}, {"5.02", "4.0", "0.5"}, {"5.04", "4.0", "0.5"}},
                   {5.0},
                   {4.0},
                   {1.0}},
        DeriveCase{"IbatMeanToTwoDecimalsThenDoubled",
                   {{"5", "4", "0.72"}, {"5", "4", "0.73"}, {"5", "4", "0.74"}},
                   {5.0},
                   {4.0},
                   {1.46}},
        // 4.05 is stored just below 4.05, so printing gives 4.0 where rounding 40.5 would give
        // 4.1; 1.25 and 0.125 are exact ties, which printing breaks to the even digit.
        DeriveCase{
            "RoundsAsPrinting",
            {{"1.25", "4.05", "0.125"}, {"1.25", "4.05", "0.125"}, {"1.25", "4.05", "0.125"}},
            {1.2},
            {4.0},
            {0.24}},
        DeriveCase{
            "LeftoverSamplesWait",
            {{"1", "1", "1"}, {"2", "2", "2"}, {"3", "3", "3"}, {"6", "6", "6"}, {"6", "6", "6"}},
            {2.0},
            {2.0},
            {4.0}},
        DeriveCase{"NotANumberSkipsOnlyItsSeriesPoint",
                   {{"5", "4", "1"},
                    {"5", "4", "1"},
                    {"5", "4", "1"},
                    {"5", "4", "1"},
                    {"abc", "4", "1\x01\x01"},
                    {"5", "4", "1"},
                    {"5", "4", "1"},
                    {"5", "", "1"},
                    {"5", "4", "1"}},
                   {5.0, kNone, 5.0},
                   {4.0, 4.0, kNone},
                   {2.0, kNone, 2.0}},
        DeriveCase{"OverflowingMeanSkipped",
                   {{"1e308", "4", "1"}, {"1e308", "4", "1"}, {"1e308", "4", "1"}},
                   {kNone},
                   {4.0},
                   {2.0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeriveFullHistoryTest, ThousandPointsThatShiftWithEachSample) {
  TelemetryHistory history;
  // Values repeat every seven samples, and seven is no multiple of three, so moving the groups by
  // one sample changes the means. A derivation that kept its old points would show.
  auto append = [&](int i) {
    const QString v = QString::number(i % 7);
    history.append({"1", "20", v, v, v});
  };
  for (int i = 0; i < TelemetryHistory::kCapacity; ++i) append(i);
  SeriesSet set = deriveSeries(history);
  ASSERT_EQ(set.pointCount(), 1000);
  EXPECT_EQ(set.series[0][0], 1.0);    // samples 0, 1, 2
  EXPECT_EQ(set.series[0][999], 2.0);  // samples 2997, 2998, 2999 → 1, 2, 3

  append(TelemetryHistory::kCapacity);
  // Writes into the set that still holds the previous thousand points; they must be replaced, not
  // added to.
  deriveSeries(history, set);
  ASSERT_EQ(set.pointCount(), 1000);
  EXPECT_EQ(set.series[0][0], 2.0);    // samples 1, 2, 3
  EXPECT_EQ(set.series[0][999], 3.0);  // samples 2998, 2999, 3000 → 2, 3, 4
  // The mean of samples 1, 2 and 3 is 2, and the third series is plotted doubled.
  EXPECT_EQ(set.series[2][0], 4.0);
}

// The deriver must give exactly what deriving from scratch gives, whatever happened to the
// history between two derivations.
TEST(SeriesDeriverTest, AgreesWithAFullDerivation) {
  // The fixed seed makes a failure repeat with the same samples.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> volts(0.0, 6.0);
  // Counts samples across all the histories below, so the broken readings land at varying places
  // within the groups of three.
  int n = 0;
  auto append = [&](TelemetryHistory& history) {
    ++n;
    // Now and then a value that is not a number breaks the lines.
    const QString vbat =
        n % 97 == 0 ? QStringLiteral("--") : QString::number(volts(random), 'f', 2);
    history.append({"1", "20", QString::number(volts(random), 'f', 2), vbat,
                    QString::number(volts(random) / 2, 'f', 3)});
  };
  TelemetryHistory history;
  SeriesDeriver deriver;
  SeriesSet derived;
  auto agrees = [&](const TelemetryHistory& h, const char* step) {
    // The same deriver and the same output set serve every call, so whatever they keep from the
    // previous derivation is put to the test against a result built from nothing.
    deriver.derive(h, derived);
    EXPECT_EQ(derived, deriveSeries(h)) << step;
  };
  for (int i = 0; i < TelemetryHistory::kCapacity - 2; ++i) append(history);
  agrees(history, "filling");
  // The history starts two short of full, so the first two single samples fill it and the third is
  // the first to push an old one out. Single samples move the groups through all three alignments,
  // and three at once keep the alignment. The counts near 3000 replace nearly all, exactly all, or
  // more than all of the kept samples.
  for (int appends : {1, 1, 1, 1, 3, 2, 7, 1, 1, 1, 300, 1, 1, 1, 2999, 1, 3000, 3001, 1}) {
    for (int i = 0; i < appends; ++i) append(history);
    agrees(history, "streaming");
  }

  // Emptied and filled again to the same revision modulo three: nothing of before may be reused.
  history.clear();
  for (int i = 0; i < TelemetryHistory::kCapacity + 2; ++i) append(history);
  agrees(history, "refilled after clear");

  // A copy goes on with other samples than the original.
  TelemetryHistory copy = history;
  for (int i = 0; i < 3; ++i) append(copy);
  // Both histories have now taken the same number of samples since the copy, so a count alone
  // cannot tell them apart, yet their last three samples differ.
  for (int i = 0; i < 3; ++i) append(history);
  agrees(copy, "copy");
  agrees(history, "original after the copy");
  TelemetryHistory moved = std::move(copy);
  for (int i = 0; i < 3; ++i) append(moved);
  agrees(moved, "moved");
  // The deriver last saw this object with other contents, so an unchanged address must not pass
  // for unchanged data.
  history = moved;
  agrees(history, "assigned");
}

TEST(RoundToDecimalsTest, MatchesPrintingAndParsing) {
  // The reference is literally "%.Nf" and reading back, in the C locale.
  const std::string savedLocale = std::setlocale(LC_NUMERIC, nullptr);
  // Both snprintf and strtod follow this setting. The old name was copied into a string first
  // because a later setlocale call may overwrite the text it returned.
  std::setlocale(LC_NUMERIC, "C");
  auto reference = [](double value, int decimals) {
    // Large enough for any double: the greatest has 309 digits before the point, to which come a
    // sign, the point, two decimals and the terminator.
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return std::strtod(text, nullptr);
  };
  // Both zeros, exact ties such as 0.25 and 0.125, decimals stored slightly off a tie such as
  // 1.005, values too large to have decimals, and the smallest positive double. -0.04 must give
  // -0.0 at one decimal, since printing keeps the sign.
  std::vector<double> values{0.0,   -0.0,   0.05,          0.15,  0.25,
                             0.35,  0.45,   1.005,         2.675, 0.125,
                             -0.04, -0.125, 1e13 + 0.05,   1e15,  1e20,
                             1e300, 5e-324, 123456789.125, 4.05,  0.045000000000000005};
  // Thousandths from -200 to 200 include every decimal that ends in a 5 just past the second
  // place, where rounding is most delicate. Dividing by 3000 gives the values that means of three
  // such readings take.
  for (int i = -200000; i <= 200000; ++i) {
    values.push_back(i / 1000.0);
    values.push_back(i / 3000.0);
  }
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> volts(-10, 10);
  for (int i = 0; i < 200000; ++i) values.push_back(volts(random));

  int mismatches = 0;
  for (double value : values) {
    for (int decimals : {1, 2}) {
      const double expected = reference(value, decimals);
      const double actual = roundToDecimals(value, decimals);
      // Comparing bits tells -0.0 from 0.0, which == does not. The count rises only on a mismatch,
      // because && skips it otherwise; the first five are reported and the rest only counted, so a
      // broken rounding does not flood the log.
      if (std::bit_cast<uint64_t>(expected) != std::bit_cast<uint64_t>(actual) &&
          ++mismatches <= 5) {
        ADD_FAILURE() << "value " << value << " decimals " << decimals << ": expected " << expected
                      << ", got " << actual;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  // Reached even after mismatches, since the checks above are non-fatal; otherwise later tests
  // would run in the wrong locale.
  std::setlocale(LC_NUMERIC, savedLocale.c_str());
}

TEST(ShortestDecimalTest, Formats) {
  const std::vector<std::pair<double, const char*>> cases{
      {5.0, "5.0"},         {1.46, "1.46"},         {0.0, "0.0"},
      {-0.0, "-0.0"},       {1.5, "1.5"},           {0.1 + 0.2, "0.30000000000000004"},
      {100000, "100000.0"}, {-2.5, "-2.5"},         {1e21, "1e+21"},
      {1.5e-7, "1.5e-7"},   {0.000001, "0.000001"}, {std::nan(""), "NaN"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(shortestDecimal(value), text) << value;
}

// Seconds are cut, not rounded: 34500 ms is 0:34. Minutes run on past an hour, so 3605 s is 60:05,
// and a negative time shows as zero.
TEST(TimeLabelTest, MinutesAndTwoDigitSeconds) {
  const std::vector<std::pair<int64_t, const char*>> cases{
      {0, "0:00"},
      {34500, "0:34"},
      {59000, "0:59"},
      {60000, "1:00"},
      {149850, "2:29"},
      {720000, "12:00"},
      {3605000, "60:05"},
      {-5000, "0:00"},
      // A read a millisecond or two early is the whole second; 20 ms early is not.
      {59998, "1:00"},
      {59980, "1:00"},
      {59970, "0:59"}};
  for (const auto& [ms, text] : cases) EXPECT_EQ(timeLabel(ms), text) << ms;
}

// Samples read `periodMs` apart from t0, each `earlyMs` before its due time (after the first).
TelemetryHistory historyReadEvery(int samples, int64_t periodMs, int64_t earlyMs = 0) {
  // Labels count from the first sample, so this start cancels out; a label that used the absolute
  // time would be far off.
  constexpr int64_t t0 = 1'700'000'000'000;
  TelemetryHistory history;
  for (int i = 0; i < samples; ++i) {
    // The first sample stays on time, so every later one lies earlyMs short of its whole multiple
    // of the period when measured from it.
    history.append({"1", "20", "5.0", "4.0", "0.5"}, t0 + i * periodMs - (i > 0 ? earlyMs : 0));
  }
  return history;
}

// The range ends at the last point's index: 700 samples make 233 points, so x runs to 232 and an
// interval of 100 puts labels at points 0, 100 and 200.
QStringList bottomTexts(const SeriesSet& set, double interval) {
  QStringList texts;
  for (const auto& label : bottomAxisLabels(0, xRange(set.pointCount()).max, interval, set)) {
    texts << label.text;
  }
  return texts;
}

// The labels tell how long ago, after the history's first sample, a point's samples were read:
// at the feed's 20 samples a second, point 230 (sample 690) is 34.5 s in, not 1:09.
TEST(AxisLabelsTest, BottomLabelsTellTheSamplesOwnTimes) {
  const SeriesSet streamed = deriveSeries(historyReadEvery(700, 50));
  EXPECT_EQ(timeLabel(pointElapsedMs(streamed, 230)), "0:34");
  EXPECT_EQ(bottomTexts(streamed, 100), QStringList({"0:00", "0:15", "0:30"}));

  // A full history of 150 s, each read 2 ms early: the labels stay on their whole seconds.
  const SeriesSet full = deriveSeries(historyReadEvery(TelemetryHistory::kCapacity, 50, 2));
  EXPECT_EQ(bottomTexts(full, 200), QStringList({"0:00", "0:30", "1:00", "1:30", "2:00"}));
  EXPECT_EQ(timeLabel(pointElapsedMs(full, 999)), "2:29");

  // A fan that sends ten frames a second: twice as long per point.
  EXPECT_EQ(bottomTexts(deriveSeries(historyReadEvery(700, 100)), 100),
            QStringList({"0:00", "0:30", "1:00"}));
}

// The gap falls between samples 299 and 300, a group boundary, so no point mixes both sides. Point
// 100 starts at sample 300, read at 15 + 20 = 35 s, and point 200 at sample 600, read at 50 s.
// With 603 samples point 200 is the last one, so a label exactly at the end of the range is shown
// too.
TEST(AxisLabelsTest, LabelsAfterAGapTellTheRealTime) {
  constexpr int64_t t0 = 1'700'000'000'000;
  TelemetryHistory history;
  // 15 s of samples, then the fan away for 20 s, then 15 s more.
  for (int i = 0; i < 603; ++i) {
    const int64_t gap = i >= 300 ? 20'000 : 0;
    history.append({"1", "20", "5.0", "4.0", "0.5"}, t0 + i * 50 + gap);
  }
  EXPECT_EQ(bottomTexts(deriveSeries(history), 100), QStringList({"0:00", "0:35", "0:50"}));
}

TEST(AxisLabelsTest, TheClockCountsFromTheOldestSampleKept) {
  constexpr int64_t t0 = 1'700'000'000'000;
  TelemetryHistory history;
  // Twice the history's length at 20 a second: the oldest kept sample was read 150 s in.
  for (int i = 0; i < 2 * TelemetryHistory::kCapacity; ++i) {
    history.append({"1", "20", "5.0", "4.0", "0.5"}, t0 + i * 50);
  }
  SeriesDeriver deriver;
  SeriesSet set;
  deriver.derive(history, set);
  EXPECT_EQ(bottomTexts(set, 200), QStringList({"0:00", "0:30", "1:00", "1:30", "2:00"}));
  // Only the first 16 characters are compared, which leaves out the names and values. The newest
  // point starts at kept sample 2997, 149.85 s after the oldest, which reads 2:29.
  EXPECT_EQ(accessibleSummary(set, {}).left(16), "Newest at 2:29: ");
}

TEST(AxisLabelsTest, LeftLabelsColourEvenValuesCyan) {
  const auto labels = leftAxisLabels(1.0);
  ASSERT_EQ(labels.size(), 7u);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(labels[size_t(i)].value, i);
    EXPECT_EQ(labels[size_t(i)].text, QString::number(i) + ".0");
    EXPECT_EQ(labels[size_t(i)].color, QColor(i % 2 == 0 ? kCyan : kLightBlueAccent)) << i;
  }
  // With steps of 1.5 only values that divide by two without remainder are cyan, so 0 and 6 are,
  // and the three between are not.
  const auto halves = leftAxisLabels(1.5);
  QStringList texts;
  for (const auto& label : halves) texts << label.text;
  EXPECT_EQ(texts, QStringList({"0.0", "1.5", "3.0", "4.5", "6.0"}));
  EXPECT_EQ(halves[1].color, QColor(kLightBlueAccent));
  EXPECT_EQ(halves[2].color, QColor(kLightBlueAccent));  // 3 / 2 leaves a remainder
  EXPECT_EQ(halves[4].color, QColor(kCyan));
}

// The labels sit at the same plotted heights 0 to 6 as on the left but show half, which undoes the
// doubling of ibat: the line at 6 reads 3.0.
TEST(AxisLabelsTest, RightLabelsReadHalfInOrange) {
  QStringList texts;
  for (const auto& label : rightAxisLabels(1.0)) {
    texts << label.text;
    EXPECT_EQ(label.color, QColor(kOrange));
  }
  EXPECT_EQ(texts, QStringList({"0.0", "0.5", "1.0", "1.5", "2.0", "2.5", "3.0"}));
}

TEST(AxisLabelsTest, BottomLabelsAndSpacing) {
  const auto labels = bottomAxisLabels(0, 999, 200, SeriesSet{});
  // The next label would fall at 1000, past the end of the range at 999.
  ASSERT_EQ(labels.size(), 5u);
  for (size_t i = 0; i < labels.size(); ++i) {
    EXPECT_EQ(labels[i].value, 200.0 * double(i));
    EXPECT_EQ(labels[i].text, "0:00");  // a set without times
    EXPECT_EQ(labels[i].color, QColor(kAxisText));
  }

  // 1000 points across 340 px leave room for a label per 200 points (30 s), not per 100.
  EXPECT_EQ(xLabelInterval(999, 340), 200);
  // The interval does not shrink below 20 points here, even though the range holds only one step.
  EXPECT_EQ(xLabelInterval(1, 340), 20);
  // The y axis spans six units: 297 px give each about 50 px, enough for a label per unit, while
  // 60 px give only 10.
  EXPECT_EQ(yLabelInterval(297), 1.0);
  EXPECT_GT(yLabelInterval(60), 1.0);
}

TEST(PlotMappingTest, MapsAndKeepsHugeValuesFinite) {
  // Seven points span x 0 to 6 over 600 px, so each is 100 px wide. The y range 0 to 6 covers 300
  // px and is flipped, since pixel y grows downwards: value 0 lies at 8 + 300 = 308.
  const PlotMapping mapping{QRectF(30, 8, 600, 300), xRange(7)};
  EXPECT_EQ(mapping.map(0, 0), QPointF(30, 308));
  EXPECT_EQ(mapping.map(6, 6), QPointF(630, 8));
  EXPECT_DOUBLE_EQ(mapping.xValueAt(330), 3.0);
  const QPointF far = mapping.map(3, 1e300);
  EXPECT_TRUE(std::isfinite(far.y()));
  // The huge value must stay above the plot's top as well as finite, so its line still leaves in
  // the right direction.
  EXPECT_LT(far.y(), 8);
  // Zero points or one would give a range of no width, which the mapping could not divide by; the
  // end is kept at 1 at least.
  EXPECT_EQ(xRange(0).max, 1);
  EXPECT_EQ(xRange(1).max, 1);
  EXPECT_EQ(xRange(1000).max, 999);
}

TEST(ReduceToColumnsTest, KeepsEveryColumnsExtremes) {
  for (double ratio : {1.0, 2.0}) {
    std::vector<QPointF> run;
    // A tenth of a pixel apart, so ten points share a column at ratio 1 and five at ratio 2. A
    // column is one device pixel wide, hence x times the ratio.
    for (int i = 0; i < 1000; ++i) {
      run.emplace_back(i * 0.1, 100 + 20 * std::sin(i * 0.37));
    }
    run[537].setY(-50);  // a one-sample spike in either direction
    run[211].setY(500);
    QPolygonF reduced;
    reduceToColumns(run, ratio, reduced);

    const int columns = int(100 * ratio);
    EXPECT_LE(reduced.size(), 2 * columns);
    std::map<int, std::pair<double, double>> expected;
    std::map<int, std::set<double>> kept;
    for (const QPointF& p : run) {
      const int column = int(std::floor(p.x() * ratio));
      // A column's first point sets both ends of its range, and later ones only widen it.
      auto [it, inserted] = expected.try_emplace(column, p.y(), p.y());
      it->second.first = std::min(it->second.first, p.y());
      it->second.second = std::max(it->second.second, p.y());
    }
    for (qsizetype i = 0; i < reduced.size(); ++i) {
      if (i > 0) {
        // Points must stay in order from left to right, or the line would double back.
        EXPECT_GE(reduced[i].x(), reduced[i - 1].x());
      }
      kept[int(std::floor(reduced[i].x() * ratio))].insert(reduced[i].y());
    }
    for (const auto& [column, range] : expected) {
      const auto& ys = kept[column];
      ASSERT_FALSE(ys.empty()) << "column " << column;
      // Both extremes are required only where they lie at least a device pixel apart. In a flatter
      // column the reduction may keep fewer points, but none outside the column's range.
      if ((range.second - range.first) * ratio >= 1) {
        EXPECT_TRUE(ys.count(range.first)) << "min of column " << column;
        EXPECT_TRUE(ys.count(range.second)) << "max of column " << column;
      } else {
        EXPECT_GE(*ys.begin(), range.first);
        EXPECT_LE(*ys.rbegin(), range.second);
      }
    }
    // The spikes must survive as whole points, with their own x and not just their height.
    EXPECT_TRUE(std::count(reduced.begin(), reduced.end(), run[537]));
    EXPECT_TRUE(std::count(reduced.begin(), reduced.end(), run[211]));
  }
}

// Each point has a column of its own here, so what goes is only the middle of a level stretch: (1,
// 5) and (4, 7) lie on the line between their neighbours.
TEST(ReduceToColumnsTest, HorizontalStretchesKeepTheirEnds) {
  std::vector<QPointF> run{{0, 5}, {1, 5}, {2, 5}, {3, 7}, {4, 7}, {5, 7}, {6, 1}};
  QPolygonF reduced{QPointF(-9, -9)};  // appends after what is there, never merges into it
  reduceToColumns(run, 1.0, reduced);
  EXPECT_EQ(reduced, QPolygonF({QPointF(-9, -9), QPointF(0, 5), QPointF(2, 5), QPointF(3, 7),
                                QPointF(5, 7), QPointF(6, 1)}));
}

// No two points share a column and no neighbours are level, so there is nothing to drop.
TEST(ReduceToColumnsTest, SparsePointsStayAsTheyAre) {
  std::vector<QPointF> run{{0, 5}, {10.5, 7}, {20, 1}, {30.2, 9}};
  QPolygonF reduced;
  reduceToColumns(run, 1.0, reduced);
  EXPECT_EQ(reduced, QPolygonF(QList<QPointF>(run.begin(), run.end())));
}

TEST(BuildPolylinesTest, AbsentPointsBreakTheLine) {
  const PlotMapping mapping{QRectF(0, 0, 600, 600), xRange(7)};
  const Series ys{1.0, 2.0, kNone, 3.0, kNone, 4.0, 5.0};
  std::vector<QPointF> scratch;
  std::vector<QPolygonF> polylines(5);  // stale buffers from an earlier paint are dropped
  buildPolylines(ys, mapping, 1.0, scratch, polylines);
  // Two gaps leave three runs, and the lone value between them stays as a line of one point
  // instead of vanishing. Each unit is 100 px both ways here, so value 1 lies at y 500.
  ASSERT_EQ(polylines.size(), 3u);
  EXPECT_EQ(polylines[0], QPolygonF({QPointF(0, 500), QPointF(100, 400)}));
  EXPECT_EQ(polylines[1], QPolygonF({QPointF(300, 300)}));
  EXPECT_EQ(polylines[2], QPolygonF({QPointF(500, 200), QPointF(600, 100)}));
}

// The set gets no sample times, so a label made from it reads 0:00.
SeriesSet setOf(Series vbus, Series vbat, Series ibat) {
  SeriesSet set;
  set.series = {std::move(vbus), std::move(vbat), std::move(ibat)};
  return set;
}

// The start has the target's number of points. A point shown before starts at its old value, a new
// one such as the 5.0 is at its target from the first frame, and one absent in the target is
// absent at once. Halfway, 1 to 3 gives 2, while the 5.0 stays.
TEST(AnimationTest, OnlyPointsOnBothSidesMove) {
  const SeriesSet shown = setOf({1.0, 2.0}, {1.0, kNone}, {3.0, 3.0});
  const SeriesSet target = setOf({3.0, 4.0, 5.0}, {2.0, 2.0, 2.0}, {1.0, kNone, 1.0});
  SeriesSet from;
  animationStart(shown, target, from);
  EXPECT_EQ(from, setOf({1.0, 2.0, 5.0}, {1.0, 2.0, 2.0}, {3.0, kNone, 1.0}));

  SeriesSet halfway;
  interpolate(from, target, 0.5, halfway);
  EXPECT_EQ(halfway, setOf({2.0, 3.0, 5.0}, {1.5, 2.0, 2.0}, {2.0, kNone, 1.0}));

  SeriesSet done;
  interpolate(setOf({0.1}, {0.1}, {0.1}), setOf({0.3}, {0.3}, {0.3}), 1.0, done);
  EXPECT_EQ(done, setOf({0.3}, {0.3}, {0.3}));  // exact, not 0.1 + (0.3 - 0.1)

  // Fewer points: the survivors move, nothing else is left behind.
  animationStart(target, setOf({0.5}, {0.5}, {0.5}), from);
  EXPECT_EQ(from, setOf({3.0}, {2.0}, {1.0}));
}

// An absent value gets no line, so Vbat comes first at point 1. Ibat shows the plotted 1.46, not
// halved, and an index past the last point gives no lines.
TEST(TooltipTest, LinesCarryNamePlottedValueAndColour) {
  const SeriesSet set = setOf({5.0, kNone}, {4.1, 4.2}, {1.0, 1.46});
  const auto lines = tooltipLines(set, 1, {"Vpwr", "Vbat", "Ibat"});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "Vbat : 4.2");
  EXPECT_EQ(lines[0].color, QColor(kLightBlueAccent));
  EXPECT_EQ(lines[1].text, "Ibat : 1.46");
  EXPECT_EQ(lines[1].color, QColor(kOrange));
  EXPECT_EQ(tooltipLines(set, 0, {"A", "B", "C"})[0].text, "A : 5.0");
  EXPECT_TRUE(tooltipLines(set, 2, {}).empty());
}

// Unlike the tooltip, the summary halves ibat back to amperes: 1.46 reads 0.73. A missing newest
// value is named as such and not replaced by the older 4.1.
TEST(AccessibleSummaryTest, NamesTheNewestValuesInTheirUnits) {
  EXPECT_EQ(accessibleSummary(SeriesSet{}, {}), "No data yet");
  const SeriesSet set = setOf({5.0, 5.1}, {4.1, kNone}, {1.0, 1.46});
  EXPECT_EQ(accessibleSummary(set, {"Vpwr", "Vbat", "Ibat"}),
            "Newest at 0:00: Vpwr 5.1 V, Vbat no value, Ibat 0.73 A");
}

}  // namespace
}  // namespace aerolux::live
