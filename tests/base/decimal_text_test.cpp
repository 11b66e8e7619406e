/*
 * Pins the exact text a double is written as, and the exact double left after rounding to a number
 * of decimals.
 */
#include "decimal_text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace aerolux::test {
namespace {

TEST(ShortestDecimal, ReadsBackWithAPoint) {
  EXPECT_EQ(shortestDecimal(40), "40.0");
  EXPECT_EQ(shortestDecimal(42.5), "42.5");
  EXPECT_EQ(shortestDecimal(100), "100.0");
  EXPECT_EQ(shortestDecimal(-5), "-5.0");
  // The sum is not the double nearest 0.3, so all 17 digits are needed to read it back.
  EXPECT_EQ(shortestDecimal(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(shortestDecimal(0.0), "0.0");
  EXPECT_EQ(shortestDecimal(1e21), "1e+21");
}

TEST(RoundThroughText, RemovesBinaryNoiseAndKeepsWhatIsNotFinite) {
  EXPECT_EQ(roundThroughText(0.1 * 3, 2), 0.3);
  EXPECT_EQ(roundThroughText(2.675, 2), 2.67);  // the double below 2.675 rounds down
  EXPECT_EQ(roundThroughText(-0.004, 2), -0.0);
  // -0.0 equals 0.0, so the comparison above passes for either zero; the sign bit proves the minus
  // survived.
  EXPECT_TRUE(std::signbit(roundThroughText(-0.004, 2)));
  EXPECT_TRUE(std::isnan(roundThroughText(std::nan(""), 2)));
  EXPECT_EQ(roundThroughText(-INFINITY, 1), -INFINITY);
}

}  // namespace
}  // namespace aerolux::test
