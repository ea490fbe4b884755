#include "support/TextCompare.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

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

TEST(NaturalCompare, SortKeysOrderAsTheComparison) {
  const std::vector<std::string> names{"b.v", "a10.v", "A2.v", "a9.v", "B.v", "\u00e9t\u00e9.v", "et\u00e9.v", "", "_x"};
  for (const auto& a : names)
    for (const auto& b : names) {
      const int compared = naturalCompare(a, b);
      const int keyed = naturalSortKey(a).compare(naturalSortKey(b));
      EXPECT_EQ(compared < 0, keyed < 0) << a << " " << b;
      EXPECT_EQ(compared == 0, keyed == 0) << a << " " << b;
    }
}

TEST(NumericCompare, DigitRunsByValueWithoutLocale) {
  const std::vector<std::tuple<std::string, std::string, int>> cases = {
      {"1.9", "1.10", -1}, {"1.10", "1.10", 0}, {"2.0", "1.9", 1}, {"1.01", "1.1", 0},
      {"1.0", "1.0.1", -1}, {"1.0-beta", "1.0", 1}, {"B", "a", -1}, {"v99999999999999999999", "v100000000000000000000", -1},
  };
  for (const auto& [a, b, expected] : cases) {
    EXPECT_EQ(numericCompare(a, b), expected) << a << " " << b;
    EXPECT_EQ(numericCompare(b, a), -expected) << b << " " << a;
  }
}

}  // namespace
}  // namespace quarnel
