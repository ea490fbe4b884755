// Finding and replacing in the editor's and the console's text.
#include "editor/TextFinder.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Match = TextFinder::Match;

// Runs one search from pattern to matches. It returns a value, which rules out googletest's ASSERT
// macros, so failures are recorded with EXPECT.
std::vector<Match> all(std::u16string_view pattern, TextFinder::Options options, std::u16string_view text) {
  auto finder = TextFinder::make(pattern, options);
  EXPECT_TRUE(finder);
  auto found = finder->findAll(text);
  EXPECT_TRUE(found);
  return found.value_or(std::vector<Match>{});
}

TEST(TextFinder, CaseWholeWordsAndRegularExpressions) {
  const std::u16string text = u"wire Count, count_n, count;";
  EXPECT_EQ(all(u"count", {}, text), (std::vector<Match>{{5, 5}, {12, 5}, {21, 5}}));
  EXPECT_EQ(all(u"count", {.matchCase = true}, text), (std::vector<Match>{{12, 5}, {21, 5}}));
  // The underscore belongs to the word, so count_n at 12 is no whole-word match.
  EXPECT_EQ(all(u"count", {.wholeWord = true}, text), (std::vector<Match>{{5, 5}, {21, 5}}));
  EXPECT_EQ(all(u"c.unt", {}, text), std::vector<Match>{}) << "a literal's dot is a dot";
  EXPECT_EQ(all(u"c.unt", {.matchCase = true, .regularExpression = true}, text),
            (std::vector<Match>{{12, 5}, {21, 5}}));
  EXPECT_EQ(all(u"^w", {.regularExpression = true}, u"a\nwire\nw"), (std::vector<Match>{{2, 1}, {7, 1}}))
      << "^ is a line's start";
  EXPECT_EQ(all(u"x*", {.regularExpression = true}, u"ab"), std::vector<Match>{}) << "empty matches mark nothing";
  // An empty pattern is valid to make and simply finds nothing.
  EXPECT_TRUE(all(u"", {}, text).empty());
}

TEST(TextFinder, OffsetsAreUTF16) {
  // U+1F600 takes two code units and four UTF-8 bytes.
  const std::u16string text = u"\U0001F600 caf\u00E9 caf\u00C9";
  // The emoji and the space take units 0 to 2, so the first match starts at 3; counted in UTF-8
  // bytes it would be 5. Ignoring case also has to fold É to é.
  EXPECT_EQ(all(u"caf\u00E9", {}, text), (std::vector<Match>{{3, 4}, {8, 4}}));
  EXPECT_EQ(all(u"caf\u00E9", {.matchCase = true}, text), (std::vector<Match>{{3, 4}}));
}

TEST(TextFinder, NextPreviousAndReplacements) {
  const std::u16string text = u"a1 b2 a3";
  const auto finder = TextFinder::make(u"(a)(\\d)", {.regularExpression = true});
  ASSERT_TRUE(finder);
  // The outer dereference opens the result, which may be a failure, and the inner one the optional
  // match.
  EXPECT_EQ(**finder->next(text, 1), (Match{6, 2}));
  EXPECT_EQ(**finder->next(text, 7), (Match{0, 2})) << "wraps around";
  // A match that starts at the given offset is not a previous one, so 6 finds the match at 0.
  EXPECT_EQ(**finder->previous(text, 6), (Match{0, 2}));
  EXPECT_EQ(*finder->replacement(text, {6, 2}, u"$2$1"), u"3a");
  const auto replacements = finder->replacements(text, u"<${2}>");
  ASSERT_TRUE(replacements);
  // Both ranges are offsets into the unchanged text. "<1>" is one unit longer than "a1", so
  // applying the first replacement shifts the place of the second.
  EXPECT_EQ(*replacements, (std::vector<TextFinder::Replacement>{{{0, 2}, u"<1>"}, {{6, 2}, u"<3>"}}));
  const auto literal = TextFinder::make(u"a1", {.matchCase = true});
  EXPECT_EQ(*literal->replacement(text, {0, 2}, u"$1"), u"$1") << "a literal's replacement is taken as it is";
}

// A pattern that backtracks without end says so instead of hanging.
TEST(TextFinder, PatternsThatAreInvalidOrTooComplex) {
  const auto invalid = TextFinder::make(u"(unclosed", {.regularExpression = true});
  ASSERT_FALSE(invalid);
  EXPECT_TRUE(std::holds_alternative<TextFinder::Failure::InvalidPattern>(invalid.error().value));
  // A run of 40 letters can be split between the two plus signs in 2^39 ways, and the final "b"
  // makes each fail, so the match limit is reached long before the search could end.
  const auto greedy = TextFinder::make(u"(a+)+$", {.regularExpression = true}, {.match = 100'000, .depth = 1000});
  ASSERT_TRUE(greedy);
  const auto found = greedy->findAll(std::u16string(40, u'a') + u"b");
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().message(), "The pattern is too complex.");
}

}  // namespace
}  // namespace quarnel
