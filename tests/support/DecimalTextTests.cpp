/*
 * Checks decimal text: formatDecimal limits the digits after the point and drops trailing zeros,
 * while formatFixed keeps them. A value that rounds to zero loses its minus sign.
 */
#include "support/DecimalText.hpp"

#include <gtest/gtest.h>


namespace quarnel {
namespace {

TEST(DecimalText, SixDigitsAtMostWithoutTrailingZeros) {
  for (auto [value, text] : {std::pair{12.0, "12"}, {3.5, "3.5"}, {25.175, "25.175"}, {1.0 / 3, "0.333333"},
                             {-0.0000001, "0"}, {1234567.0, "1234567"}, {15.00000015, "15"}, {-2.5, "-2.5"}})
    EXPECT_EQ(formatDecimal(value), text) << value;
  EXPECT_EQ(formatDecimal(0.0625, 3), "0.062") << "an exact tie goes to the even digit";
  EXPECT_EQ(formatFixed(1000.0 / 12, 3), "83.333");
  EXPECT_EQ(formatFixed(10, 3), "10.000");
  // Half of the last digit goes up here.
  EXPECT_EQ(roundedToDigits(0.0000005, 6), 0.000001);
}

}  // namespace
}  // namespace quarnel
