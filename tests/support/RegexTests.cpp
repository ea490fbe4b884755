/*
 * Checks the regular expression class: options, named and unset groups, replacement, escaping, and
 * the errors for bad patterns and runaway searches. search gives the first match or nothing,
 * searchAll and replaceAll walk on through the text, and matchWhole asks for the entire text.
 * searchBounded can also fail, which keeps "gave up" apart from "no match". One Regex may be used
 * by several threads at once.
 */
#include "support/Regex.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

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
  // Perl-style engines by default let $ match before a final newline as well; here that takes
  // (?m).
  EXPECT_FALSE(Regex("a$").contains("a\n"));
  EXPECT_TRUE(Regex("(?m)a$").contains("a\nb"));
}

TEST(Regex, UnicodeClassesAndOffsets) {
  // \w has to count é as a letter, or the match would be the t alone.
  auto match = Regex(R"(\w+)").search("--\u00e9t\u00e9--");
  ASSERT_TRUE(match);
  EXPECT_EQ(match->group(0), "\u00e9t\u00e9");
  EXPECT_EQ(match->begin(), 2u);
}

TEST(Regex, ReplaceAllAndUnsetGroups) {
  Regex regex(R"((a)|(b))");
  // A group that took no part is replaced by nothing: for a, $2 is empty and the result is [a].
  EXPECT_EQ(regex.replaceAll("xaybz", "[$1$2]"), "x[a]y[b]z");
  // x* matches the empty text before a, before b and at the end, hence three dashes.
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
  // The pattern lacks its closing parenthesis, and the message has to quote it.
  auto bad = Regex::make("a(b");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message().find("a(b"), std::string::npos);
  EXPECT_TRUE(Regex(Regex::escape("a.b*(c)")).matchWhole("a.b*(c)"));
}

// A pattern turns to machine code after many searches or at a long
// subject; searches on other threads meanwhile, and after, find the same.
TEST(Regex, SearchesFindTheSameBeforeAndAfterThePatternIsCompiled) {
  const Regex pin(R"(IO(?<side>[LRTB])(?<index>[0-9]+)([A-J]))");
  std::vector<std::thread> threads;
  // One counter for each thread, all created before the threads start, so no lock is needed; they
  // are read only after the joins.
  std::vector<int> wrong(4, 0);
  for (std::size_t t = 0; t < wrong.size(); ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 600; ++i) {
        const std::string name = "IOT" + std::to_string(i) + "B";
        auto match = pin.matchWhole(name);
        // X isn't among the sides L, R, T and B, so IOX1A must never match, while IOT12B must give
        // the index 12.
        if (!match || match->group("index") != std::to_string(i) || pin.contains("IOX1A")) ++wrong[t];
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));

  const Regex module(R"(\bmodule\s+(?<name>\w+))");
  const std::string longSource = std::string(100'000, ' ') + "module top;";
  auto found = module.search(longSource);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->group("name"), "top");
  EXPECT_EQ(found->begin(), 100'000u);
}

TEST(Regex, BoundedSearchGivesUpOnShortAndLongSubjects) {
  // The nested repeats can divide a run of a's in exponentially many ways, and the final b makes
  // each of them fail at $. Even 40 letters are enough to pass the match limit of 100'000.
  const Regex backtracking("(a+)+$");
  for (const std::size_t length : {std::size_t(40), std::size_t(70'000)}) {
    const std::string subject = std::string(length, 'a') + "b";
    auto result = backtracking.searchBounded(subject, 0, Regex::Limits{.match = 100'000, .depth = 1'000});
    EXPECT_FALSE(result.has_value()) << length;
  }
}

}  // namespace
}  // namespace quarnel
