#include "simulation/AnalogRangeText.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(AnalogRangeText, ReadsFiniteNumbersOfTheCLocaleOnly) {
  EXPECT_EQ(AnalogRangeText::readBound(" \t-2.5e1 "), -25);
  EXPECT_EQ(AnalogRangeText::readBound("0x10"), 16);
  for (const char* refused : {"", "  ", "1,5", "12a", "inf", "-INF", "nan", "1e999", "1\n"})
    EXPECT_EQ(AnalogRangeText::readBound(refused), std::nullopt) << refused;
}

TEST(AnalogRangeText, NamesWhatIsWrongWithTheTwoFields) {
  EXPECT_EQ(AnalogRangeText::read("0", "255"), (AnalogRange{0, 255}));
  EXPECT_EQ(AnalogRangeText::read("x", "1").error(), "Enter a number for the minimum and the maximum.");
  // An infinite maximum would pass "max > min" yet draw at no coordinate
  // and save as null, losing the whole saved view.
  EXPECT_EQ(AnalogRangeText::read("0", "inf").error(), "Enter a number for the minimum and the maximum.");
  EXPECT_EQ(AnalogRangeText::read("1", "1").error(), "The maximum must be larger than the minimum.");
}

}  // namespace
}  // namespace quarnel
