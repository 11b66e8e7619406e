/*
 * Checks the chart's value classes without a widget or an event loop: point lists, single points,
 * whole curves, styles and theme data are built, copied and compared directly. Most tests build
 * two objects separately, expect them to be equal with equal hashes, then vary one argument at a
 * time and expect inequality. Others pin derived numbers, such as the grab radius, the half-open
 * hit square and the default sizes a curve reports. No state is shared between tests.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <cmath>
#include <limits>

#include "model/coordinate.h"
#include "model/coordinate_type.h"
#include "model/coordinates.h"
#include "model/coordinates_options.h"
#include "model/coordinates_style.h"
#include "theme/slidable_line_chart_theme_data.h"

namespace aerolux {
namespace {

// NaN compares unequal even to itself, so a comparison that took a shortcut through shared data or
// bit patterns would show up as a wrong "equal".
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using Options = CoordinatesOptions<CoordinateType>;
using Style = CoordinatesStyle<CoordinateType>;
using ThemeData = SlidableLineChartThemeData<CoordinateType>;

TEST(CoordinatesOptionsTest, DefaultsAndDerivedGrabRadius) {
  const Options o(CoordinateType::defaultType, QList<double>(10, 40.0));
  EXPECT_EQ(o.radius(), 6.0);
  EXPECT_EQ(o.zoomedFactor(), 3.0);
  // Derived, not passed in: radius 6 times factor 3 gives 18.
  EXPECT_EQ(o.zoomedRadius(), 18.0);
  EXPECT_EQ(o.values().size(), 10);
}

TEST(CoordinatesOptionsTest, ValueEqualityAndHash) {
  const Options a(CoordinateType::defaultType, {40, 45, 50});
  const Options b(CoordinateType::defaultType, {40, 45, 50});
  EXPECT_TRUE(a == b);
  EXPECT_EQ(qHash(a), qHash(b));
  // -0.0 and 0.0 compare equal, so they must hash equal.
  EXPECT_TRUE(Options(CoordinateType::defaultType, {0.0}) ==
              Options(CoordinateType::defaultType, {-0.0}));
  EXPECT_EQ(qHash(Options(CoordinateType::defaultType, {0.0})),
            qHash(Options(CoordinateType::defaultType, {-0.0})));

  // Each of these four differs from a in one respect: list length, last value, radius, then zoom
  // factor. The last one passes the default radius 6.0 just to reach the factor.
  EXPECT_FALSE(a == Options(CoordinateType::defaultType, {40, 45}));
  EXPECT_FALSE(a == Options(CoordinateType::defaultType, {40, 45, 55}));
  EXPECT_FALSE(a == Options(CoordinateType::defaultType, {40, 45, 50}, 7.0));
  EXPECT_FALSE(a == Options(CoordinateType::defaultType, {40, 45, 50}, 6.0, 2.0));

  // b falls together with a, leaving two entries. That takes both an equal hash and ==, since the
  // set compares keys after hashing.
  QSet<Options> set{a, b, Options(CoordinateType::defaultType, {1})};
  EXPECT_EQ(set.size(), 2);
}

TEST(CoordinatesOptionsTest, NaNIsNeverEqualNotEvenToItself) {
  const Options a(CoordinateType::defaultType, {40, kNaN});
  const Options b(CoordinateType::defaultType, {40, kNaN});
  EXPECT_FALSE(a == b);
  EXPECT_FALSE(a == a);  // the copy shares the list's data; equality must still look inside
  const Options copy = a;
  EXPECT_FALSE(copy == a);
  // The same rule holds for the radius, not just for the listed values.
  EXPECT_FALSE(Options(CoordinateType::defaultType, {1}, kNaN) ==
               Options(CoordinateType::defaultType, {1}, kNaN));
}

TEST(CoordinateTest, HitTestTakesLeftAndTopEdgesButNotRightAndBottom) {
  // Default sizes give a half side of 18, so the square runs from 100 - 18 = 82 to 118 across and
  // from 50 - 18 = 32 to 68 down.
  const Coordinate c(40, QPointF(100, 50));
  EXPECT_EQ(c.zoomedRadius(), 18.0);
  EXPECT_EQ(c.zoomedRect(), QRectF(82, 32, 36, 36));
  struct Case {
    QPointF at;
    bool hit;
  };
  // Points a thousandth inside or outside an edge pin down which side each edge belongs to: x = 82
  // hits and 81.999 misses, while 117.999 hits and 118 misses.
  const Case cases[] = {
      {{100, 50}, true},     {{82, 32}, true},       {{82, 67.999}, true},
      {{117.999, 32}, true}, {{118, 50}, false},     {{100, 68}, false},
      {{81.999, 50}, false}, {{100, 31.999}, false}, {{118, 68}, false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(c.hitTest(k.at), k.hit) << k.at.x() << "," << k.at.y();
  }
}

TEST(CoordinateTest, CopyWithKeepsOffsetAndSize) {
  // Sizes other than the defaults 6 and 3, so a copy that fell back to them would give a grab
  // radius of 18 instead of 5 * 2 = 10.
  const Coordinate c(40, QPointF(43, 78), 5.0, 2.0);
  const Coordinate moved = c.copyWith(95);
  EXPECT_EQ(moved.value(), 95);
  EXPECT_EQ(moved.offset(), QPointF(43, 78));
  EXPECT_EQ(moved.radius(), 5.0);
  EXPECT_EQ(moved.zoomedFactor(), 2.0);
  EXPECT_EQ(moved.zoomedRadius(), 10.0);
}

TEST(CoordinateTest, EqualityIsExactOnOffset) {
  const Coordinate a(40, QPointF(10, 20));
  EXPECT_TRUE(a == Coordinate(40, QPointF(10, 20)));
  EXPECT_EQ(qHash(a), qHash(Coordinate(40, QPointF(10, 20))));
  // QPointF's own == is fuzzy and would call these equal.
  EXPECT_FALSE(a == Coordinate(40, QPointF(10 + 1e-13, 20)));
  EXPECT_FALSE(a == Coordinate(41, QPointF(10, 20)));
  EXPECT_FALSE(Coordinate(kNaN, QPointF(1, 1)) == Coordinate(kNaN, QPointF(1, 1)));
}

TEST(CoordinatesTest, ToOptionsReportsValuesInOrderWithStandardSizes) {
  const Coordinates<CoordinateType> empty(CoordinateType::defaultType, {});
  EXPECT_TRUE(empty.toOptions() == Options(CoordinateType::defaultType, {}));

  QList<Coordinate> points;
  QList<double> values;
  for (int i = 0; i < 10; ++i) {
    // The points carry sizes 4 and 2, yet the options below report 6 and 3: only the values, 20 to
    // 65, are taken over.
    points.append(Coordinate(20 + 5 * i, QPointF(i * 10, 0), 4.0, 2.0));
    values.append(20 + 5 * i);
  }
  Coordinates<CoordinateType> curve(CoordinateType::defaultType, points);
  const Options reported = curve.toOptions();
  EXPECT_EQ(reported.values(), values);
  EXPECT_EQ(reported.radius(), 6.0);
  EXPECT_EQ(reported.zoomedFactor(), 3.0);

  // This copy must stay independent: replacing point 3 turns its value from 35 into 100 in curve,
  // while before still equals a curve built from the original points.
  const Coordinates<CoordinateType> before = curve;
  curve.replaceCoordinate(3, curve.coordinates()[3].copyWith(100));
  EXPECT_EQ(curve.toOptions().values()[3], 100);
  EXPECT_FALSE(curve == before);
  EXPECT_TRUE(before == Coordinates<CoordinateType>(CoordinateType::defaultType, points));
  EXPECT_EQ(qHash(before), qHash(Coordinates<CoordinateType>(CoordinateType::defaultType, points)));
}

TEST(CoordinatesStyleTest, EqualityCoversEveryColourAndItsPresence) {
  const Style a(CoordinateType::defaultType, QColor(Qt::red), std::nullopt, QColor(Qt::red));
  EXPECT_TRUE(a ==
              Style(CoordinateType::defaultType, QColor(Qt::red), std::nullopt, QColor(Qt::red)));
  EXPECT_EQ(qHash(a), qHash(Style(CoordinateType::defaultType, QColor(Qt::red), std::nullopt,
                                  QColor(Qt::red))));
  // An absent second colour differs from a present one, even when that one matches the point
  // colour.
  EXPECT_FALSE(
      a == Style(CoordinateType::defaultType, QColor(Qt::red), QColor(Qt::red), QColor(Qt::red)));
  QColor halfRed(Qt::red);
  halfRed.setAlphaF(0.5);
  EXPECT_FALSE(a == Style(CoordinateType::defaultType, QColor(Qt::red), std::nullopt,
                          QColor(Qt::red), halfRed));
  EXPECT_FALSE(a ==
               Style(CoordinateType::defaultType, QColor(Qt::blue), std::nullopt, QColor(Qt::red)));
}

TEST(ThemeDataTest, StyleMapIsNoneForEmptyListAndLaterStyleWins) {
  EXPECT_FALSE(ThemeData().coordinatesStyleMap().has_value());

  // Both styles have the same type, which is the map's key, so they share one entry and green
  // replaces red.
  const ThemeData data({Style(CoordinateType::defaultType, QColor(Qt::red)),
                        Style(CoordinateType::defaultType, QColor(Qt::green))},
                       0.5);
  const auto map = data.coordinatesStyleMap();
  ASSERT_TRUE(map.has_value());
  ASSERT_EQ(map->size(), 1u);
  EXPECT_EQ(map->at(CoordinateType::defaultType).pointColor(), QColor(Qt::green));
}

TEST(ThemeDataTest, EqualityAndHashCoverStylesAndSmooth) {
  // Builds a new style list on each call, so equality has to come from the contents.
  auto make = [](double smooth, QColor colour) {
    return ThemeData({Style(CoordinateType::defaultType, colour)}, smooth);
  };
  EXPECT_TRUE(make(0.5, Qt::red) == make(0.5, Qt::red));
  EXPECT_EQ(qHash(make(0.5, Qt::red)), qHash(make(0.5, Qt::red)));
  EXPECT_FALSE(make(0.5, Qt::red) == make(0.4, Qt::red));
  EXPECT_FALSE(make(0.5, Qt::red) == make(0.5, Qt::blue));
  EXPECT_FALSE(make(0.5, Qt::red) == ThemeData({}, 0.5));
  EXPECT_FALSE(make(kNaN, Qt::red) == make(kNaN, Qt::red));
}

}  // namespace
}  // namespace aerolux
