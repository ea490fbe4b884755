/*
 * Checks three ways to order text: a natural comparison that takes digit runs by value and ignores
 * case, sort keys that must give the same order, and a numeric comparison free of the locale. The
 * natural one has a separate path for ASCII, which is held against the collator over many
 * generated pairs.
 */
#include "support/TextCompare.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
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
      // The signs must agree for equality too, or a list sorted by keys would differ from one
      // sorted by the comparison.
      const int keyed = naturalSortKey(a).compare(naturalSortKey(b));
      EXPECT_EQ(compared < 0, keyed < 0) << a << " " << b;
      EXPECT_EQ(compared == 0, keyed == 0) << a << " " << b;
    }
}

// The order of ASCII texts without the collator is the collator's own:
// every pair of one or two characters of the whole of ASCII, and mixed
// texts of letters, digit runs (with leading zeros), punctuation and
// control characters.
TEST(NaturalCompare, ASCIIAsTheCollator) {
  // The two comparisons may return different magnitudes, so only their signs are compared.
  const auto sign = [](int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; };
  std::vector<std::string> texts{""};
  for (int c = 1; c < 128; ++c) texts.push_back(std::string(1, char(c)));
  const std::string some = "\t _-.;!?'\"()[]{}@*/\\&#%`^+<=>|~$09aAbBzZ\x01\x7f";
  for (const char c : some)
    for (const char d : some) texts.push_back(std::string{c, d});
  // A fixed seed gives the same texts on every run, so a failing pair can be seen again.
  std::uint32_t seed = 12345;
  const auto random = [&](std::uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after few steps; the shift drops them.
    return (seed >> 8) % below;
  };
  const std::string pieces[] = {"a", "A", "b", "B", "z", "0", "00", "007", "7", "10", "9", "99", "100", ".", "_", "-", " ",
                                "\x02", "v", "V", "1.10", "1.9"};
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    // Zero to five pieces are joined, so digit runs also grow across pieces: "00" and "7" give
    // "007".
    for (std::uint32_t n = random(6); n > 0; --n) text += pieces[random(std::size(pieces))];
    texts.push_back(text);
  }
  int checked = 0;
  // The first 300 texts, the single characters among them, meet every text. Later ones meet only
  // their neighbours: text 1000 is compared with 960 to 1039. All pairs of the roughly 4,900 texts
  // would be about 24 million.
  for (std::size_t i = 0; i < texts.size(); ++i)
    for (std::size_t j = i < 300 ? 0 : i - 40; j < texts.size() && j < (i < 300 ? texts.size() : i + 40); ++j) {
      const auto fast = asciiNaturalCompare(texts[i], texts[j]);
      ASSERT_TRUE(fast.has_value());
      ASSERT_EQ(sign(*fast), sign(collatorCompare(texts[i], texts[j]))) << '"' << texts[i] << "\" \"" << texts[j] << '"';
      ++checked;
    }
  // Guards the loop bounds above: a mistake there could skip most pairs and still pass.
  EXPECT_GT(checked, 100000);
  // Other texts are the collator's.
  EXPECT_FALSE(asciiNaturalCompare("\u00e9t\u00e9", "ete").has_value());
}

TEST(NumericCompare, DigitRunsByValueWithoutLocale) {
  // "1.01" equals "1.1" because 01 and 1 have the same value, and "B" comes before "a" by
  // character code. The runs after "v" have 20 and 21 digits, too long for a 64-bit integer.
  const std::vector<std::tuple<std::string, std::string, int>> cases = {
      {"1.9", "1.10", -1}, {"1.10", "1.10", 0}, {"2.0", "1.9", 1}, {"1.01", "1.1", 0},
      {"1.0", "1.0.1", -1}, {"1.0-beta", "1.0", 1}, {"B", "a", -1}, {"v99999999999999999999", "v100000000000000000000", -1},
  };
  for (const auto& [a, b, expected] : cases) {
    EXPECT_EQ(numericCompare(a, b), expected) << a << " " << b;
    // Swapping the arguments must turn the sign round, as sorting relies on.
    EXPECT_EQ(numericCompare(b, a), -expected) << b << " " << a;
  }
}

}  // namespace
}  // namespace quarnel
