#include "support/TextCompare.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace quarnel {
namespace {

TEST(NaturalCompare, DigitsByValueLettersWithoutCase) {
  std::vector<std::string> names{"b.quarnel", "a10.quarnel", "A2.quarnel", "a9.quarnel"};
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return naturalLess(a, b); });
  EXPECT_EQ(names, (std::vector<std::string>{"A2.quarnel", "a9.quarnel", "a10.quarnel", "b.quarnel"}));
  EXPECT_EQ(naturalCompare("same", "same"), 0);
  // Also under the C locale, which the test processes run with.
  EXPECT_LT(naturalCompare("a.v", "B.v"), 0);
}

}  // namespace
}  // namespace quarnel
