#include "support/Regex.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(Regex, NamedGroupsAndCaseInsensitiveOption) {
  Regex regex(R"((?i)^error: (?<file>[^:]+):(?<line>\d+))");
  auto match = regex.search("ERROR: src/top.v:12: syntax");
  ASSERT_TRUE(match);
  EXPECT_EQ(match->group("file"), "src/top.v");
  EXPECT_EQ(match->group("line"), "12");
  EXPECT_EQ(match->group("missing"), std::nullopt);
}

TEST(Regex, DollarMatchesOnlyAtTheEnd) {
  EXPECT_FALSE(Regex("a$").contains("a\n"));
  EXPECT_TRUE(Regex("(?m)a$").contains("a\nb"));
}

TEST(Regex, UnicodeClassesAndOffsets) {
  auto match = Regex(R"(\w+)").search("--\u00e9t\u00e9--");
  ASSERT_TRUE(match);
  EXPECT_EQ(match->group(0), "\u00e9t\u00e9");
  EXPECT_EQ(match->begin(), 2u);
}

TEST(Regex, ReplaceAllAndUnsetGroups) {
  Regex regex(R"((a)|(b))");
  EXPECT_EQ(regex.replaceAll("xaybz", "[$1$2]"), "x[a]y[b]z");
  EXPECT_EQ(Regex("x*").replaceAll("ab", "-"), "-a-b-");
  auto match = regex.search("b");
  EXPECT_EQ(match->group(1), std::nullopt);
}

// Empty matches step over whole characters, to the end of the text; a text
// that isn't UTF-8 has no matches.
TEST(Regex, SearchAllStepsOverWholeCharacters) {
  EXPECT_EQ(Regex("x*").replaceAll("a\u00e9\u20acb", "-"), "-a-\u00e9-\u20ac-b-");
  EXPECT_EQ(Regex("b").searchAll("a\xff" "b").size(), 0u);
  EXPECT_EQ(Regex("b").searchAll(std::string(5000, 'b')).size(), 5000u);
}

TEST(Regex, BadPatternIsReported) {
  auto bad = Regex::make("a(b");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message().find("a(b"), std::string::npos);
  EXPECT_TRUE(Regex(Regex::escape("a.b*(c)")).matchWhole("a.b*(c)"));
}

}  // namespace
}  // namespace quarnel
