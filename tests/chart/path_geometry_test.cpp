/*
 * Checks how contoursOf splits a QPainterPath into PathContour pieces and how each piece measures
 * itself. The polyline has lengths that can be worked out by hand, so its points compare exactly.
 * The cubic curves are checked within tolerances instead, with pointAt, prefix and Qt's own path
 * measure held against one another.
 */
#include "path_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace aerolux::path_geometry {
namespace {

TEST(PathGeometryTest, PathsWithoutSegmentsHaveNoContour) {
  EXPECT_TRUE(contoursOf(QPainterPath()).isEmpty());
  QPainterPath single;
  single.moveTo(10, 10);
  EXPECT_TRUE(contoursOf(single).isEmpty());
}

TEST(PathGeometryTest, PolylineLengthPointAndPrefix) {
  QPainterPath path;
  path.moveTo(0, 0);
  path.lineTo(30, 40);   // 50 long
  path.lineTo(130, 40);  // 100 long
  const auto contours = contoursOf(path);
  ASSERT_EQ(contours.size(), 1);
  const PathContour& c = contours[0];
  EXPECT_DOUBLE_EQ(c.length(), 150);
  EXPECT_EQ(c.pointAt(25), QPointF(15, 20));
  // The first line uses up 50 of the 100, and the other 50 run along the horizontal one: x = 30 +
  // 50 = 80. Lengths past either end are clamped to that end, as the next two checks show.
  EXPECT_EQ(c.pointAt(100), QPointF(80, 40));
  EXPECT_EQ(c.pointAt(1000), QPointF(130, 40));
  EXPECT_EQ(c.pointAt(-5), QPointF(0, 0));

  const QPainterPath part = c.prefix(100);
  ASSERT_EQ(part.elementCount(), 3);
  EXPECT_EQ(part.elementAt(0).type, QPainterPath::MoveToElement);
  EXPECT_EQ(QPointF(part.elementAt(2)), QPointF(80, 40));
  EXPECT_NEAR(part.length(), 100, 1e-9);
  EXPECT_TRUE(c.prefix(0).isEmpty());
  EXPECT_NEAR(c.prefix(500).length(), 150, 1e-9);
}

TEST(PathGeometryTest, CubicIsCutAtTheFractionOfItsLength) {
  QPainterPath path;
  path.moveTo(0, 100);
  path.cubicTo(QPointF(40, 100), QPointF(60, 0), QPointF(100, 0));
  path.cubicTo(QPointF(140, 0), QPointF(160, 80), QPointF(200, 80));
  const auto contours = contoursOf(path);
  ASSERT_EQ(contours.size(), 1);
  const PathContour& c = contours[0];
  // Reference length from a 100000-piece polyline of the same curves.
  EXPECT_NEAR(c.length(), 279.8204, 0.02);
  // Qt's own, coarser measure (about 0.1 long here) judges the cut pieces independently.
  for (double fraction : {0.1, 0.25, 0.5, 0.55, 0.9, 1.0}) {
    // The whole is about 279.8 long and the curves meet between 141 and 152. So 0.5 (139.9) cuts
    // the first curve and 0.55 (153.9) cuts the second.
    const QPainterPath part = c.prefix(c.length() * fraction);
    EXPECT_NEAR(part.length(), c.length() * fraction, 0.2) << fraction;
    // The cut ends exactly where the point at that length is.
    const QPointF end = part.currentPosition();
    const QPointF expected = c.pointAt(c.length() * fraction);
    EXPECT_NEAR(end.x(), expected.x(), 1e-9) << fraction;
    EXPECT_NEAR(end.y(), expected.y(), 1e-9) << fraction;
    // And it follows the original: its end lies on the full path.
    const QPointF onPath = path.pointAtPercent(path.percentAtLength(part.length()));
    EXPECT_NEAR(end.x(), onPath.x(), 0.1) << fraction;
    EXPECT_NEAR(end.y(), onPath.y(), 0.1) << fraction;
  }
}

TEST(PathGeometryTest, EachMoveStartsAContour) {
  QPainterPath path;
  path.moveTo(0, 0);
  path.lineTo(10, 0);
  path.moveTo(50, 50);
  // The move before this one draws nothing, so it must not yield an empty contour: two are
  // expected, not three.
  path.moveTo(0, 20);
  path.lineTo(0, 40);
  const auto contours = contoursOf(path);
  ASSERT_EQ(contours.size(), 2);
  EXPECT_DOUBLE_EQ(contours[0].length(), 10);
  EXPECT_DOUBLE_EQ(contours[1].length(), 20);
  EXPECT_EQ(contours[1].pointAt(5), QPointF(0, 25));
}

}  // namespace
}  // namespace aerolux::path_geometry
