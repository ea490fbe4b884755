/*
 * Checks the file patterns a project uses to pick its files. A pattern text is first split into
 * path components and tested for problems; only a valid one yields an object that can match paths.
 * Matching goes component by component, with "**" spanning folders and the other wildcards staying
 * within one name. Further tests cover turning a plain path into a pattern that matches just that
 * path, and trying a whole list of patterns.
 */
#include "project/PathGlob.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quarnel {
namespace {

using PathGlobProblem = PathGlob::Problem;

// The name becomes part of the test's name, so it must be unique and free of punctuation.
struct ProblemCase {
  const char* name;
  const char* pattern;
  PathGlobProblem problem;
};

class PathGlobProblems : public testing::TestWithParam<ProblemCase> {};

TEST_P(PathGlobProblems, AreReportedWithTheirPattern) {
  const auto glob = PathGlob::make(GetParam().pattern);
  ASSERT_FALSE(glob);
  // The failure carries the pattern exactly as it was given, even where splitting leaves nothing
  // of it, as with "././/.".
  EXPECT_EQ(glob.error(), (PathGlob::Failure{GetParam().pattern, GetParam().problem}));
}

// A pattern of only slashes and dots has no components and counts as empty. "../[a" has two
// faults, and the parent step is the one reported. A "]" directly after "[" is a member of the set
// and doesn't close it, so "src/[]" is still open. One closed bracket doesn't excuse a later open
// one, as in "src/[a]x[b".
INSTANTIATE_TEST_SUITE_P(
    Cases, PathGlobProblems,
    testing::Values(ProblemCase{"empty", "", PathGlobProblem::empty}, ProblemCase{"slash", "/", PathGlobProblem::empty},
                    ProblemCase{"dotSlash", "./", PathGlobProblem::empty}, ProblemCase{"dots", "././/.", PathGlobProblem::empty},
                    ProblemCase{"rooted", "/src/*.v", PathGlobProblem::absolute},
                    ProblemCase{"home", "~/x.v", PathGlobProblem::absolute},
                    ProblemCase{"parent", "src/../x.v", PathGlobProblem::leavesProject},
                    ProblemCase{"parentBeforeBracket", "../[a", PathGlobProblem::leavesProject},
                    ProblemCase{"openBracket", "src/[ab.v", PathGlobProblem::unclosedBracket},
                    ProblemCase{"loneBracket", "src/[", PathGlobProblem::unclosedBracket},
                    ProblemCase{"negationOnly", "src/[!", PathGlobProblem::unclosedBracket},
                    ProblemCase{"closeAsFirstMember", "src/[]", PathGlobProblem::unclosedBracket},
                    ProblemCase{"secondBracket", "src/[a]x[b", PathGlobProblem::unclosedBracket},
                    ProblemCase{"openRange", "[a-", PathGlobProblem::unclosedBracket}),
    [](const auto& info) { return info.param.name; });

TEST(PathGlob, SentencesQuoteThePatternAsStored) {
  EXPECT_EQ(PathGlob::make("").error().message(), "\u201c\u201d is an empty file pattern.");
  EXPECT_EQ(PathGlob::make("/a.v").error().message(), "\u201c/a.v\u201d must be relative to the project folder.");
  EXPECT_EQ(PathGlob::make("a/../b").error().message(),
            "\u201ca/../b\u201d must stay inside the project folder (no \u201c..\u201d).");
  EXPECT_EQ(PathGlob::make("[x").error().message(), "\u201c[x\u201d has a \u201c[\u201d without \u201c]\u201d.");
}

// The parent step is kept because dropping it would turn "a/../b" into "a/b" and hide that the
// pattern may leave the project.
TEST(PathGlob, SplitDropsEmptyAndDotPiecesButKeepsParent) {
  EXPECT_EQ(PathGlob::split("./src//a.v/"), (std::vector<std::string>{"src", "a.v"}));
  EXPECT_EQ(PathGlob::split("a/../b"), (std::vector<std::string>{"a", "..", "b"}));
  EXPECT_TRUE(PathGlob::split("/./").empty());
}

// Patterns in this table must be valid, as the test stops at one that can't be made; faulty ones
// belong in the table above.
struct MatchCase {
  const char* name;
  const char* pattern;
  const char* path;
  bool matches;
};

class PathGlobMatching : public testing::TestWithParam<MatchCase> {};

TEST_P(PathGlobMatching, FollowsThePattern) {
  const auto glob = PathGlob::make(GetParam().pattern);
  ASSERT_TRUE(glob) << glob.error().message();
  EXPECT_EQ(glob->match(GetParam().path), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathGlobMatching,
    testing::Values(MatchCase{"deepTop", "src/**/*.v", "src/a.v", true},
                    MatchCase{"deepOne", "src/**/*.v", "src/ip/a.v", true},
                    MatchCase{"deepTwo", "src/**/*.v", "src/ip/x/a.v", true},
                    MatchCase{"deepOtherExtension", "src/**/*.v", "src/a.sv", false},
                    MatchCase{"deepOtherFolder", "src/**/*.v", "lib/a.v", false},
                    MatchCase{"trailingStarsFolderItself", "src/**", "src", true},
                    MatchCase{"trailingStarsBelow", "src/**", "src/a/b/c.v", true},
                    MatchCase{"loneStars", "**", "x/y/z", true},
                    MatchCase{"loneStarsEmptyPath", "**", "", true},
                    MatchCase{"literalEmptyPath", "a", "", false},
                    MatchCase{"leadingStarsTopLevel", "**/*.v", "a.v", true},
                    MatchCase{"starStaysInComponent", "*.v", "src/a.v", false},
                    MatchCase{"doubledSlash", "src/*.v", "src//a.v", true},
                    MatchCase{"dotPrefix", "src/*.v", "./src/a.v", true},
                    MatchCase{"caseSensitive", "top.PCF", "top.pcf", false},
                    MatchCase{"range", "[a-c]x.v", "bx.v", true},
                    MatchCase{"rangeOutside", "[a-c]x.v", "dx.v", false},
                    MatchCase{"negatedRange", "[!a-c]x.v", "dx.v", true},
                    MatchCase{"negatedRangeInside", "[!a-c]x.v", "ax.v", false},
                    MatchCase{"caretNegates", "[^a-c]x.v", "dx.v", true},
                    MatchCase{"dashLast", "[a-]x.v", "-x.v", true},
                    MatchCase{"dashFirst", "[-a]x.v", "-x.v", true},
                    MatchCase{"closeFirstMember", "src/[]]x.v", "src/]x.v", true},
                    MatchCase{"stars", "a*b*c", "abc", true}, MatchCase{"starsWithRuns", "a*b*c", "aXbYc", true},
                    MatchCase{"starsRepeated", "a*b*c", "abbbc", true},
                    MatchCase{"starsWrongOrder", "a*b*c", "acb", false},
                    MatchCase{"question", "?.v", "a.v", true}, MatchCase{"questionNotEmpty", "?.v", ".v", false},
                    MatchCase{"hiddenNameMatched", "*.v", ".hidden.v", true},
                    MatchCase{"questionTakesOneCluster", "caf?.v", "cafe\u0301.v", true},
                    MatchCase{"questionTakesOneEmoji", "?.v", "\U0001F44D\U0001F3FD.v", true},
                    MatchCase{"bracketMatchesCluster", "[\u00e9e]t.v", "\u00e9t.v", true},
                    MatchCase{"literalUnicode", "caf\u00e9.v", "caf\u00e9.v", true}),
    [](const auto& info) { return info.param.name; });

TEST(PathGlob, ManyFolderWildcardsStayQuick) {
  // Tried naively, every split of 60 folders among 30 "**" would be visited.
  std::string pattern, path;
  // Sixty folders can be shared out among thirty wildcards in more than 10^23 ways, so a matcher
  // that tries each split would never finish.
  for (int i = 0; i < 30; ++i) pattern += "**/";
  pattern += "x";
  for (int i = 0; i < 60; ++i) path += "d/";
  const auto glob = PathGlob::make(pattern);
  // The mismatch sits in the last component, so no early success can cut the search short. This is
  // the slow case; the match below it could be found on the first try.
  EXPECT_FALSE(glob->match(path + "y"));
  EXPECT_TRUE(glob->match(path + "x"));
  // The first "**" takes nothing, the second takes "x" and the third "y/z". In the path below, "b"
  // comes only before "a", and the order of the components counts.
  EXPECT_TRUE(PathGlob::make("**/a/**/b/**/c")->match("a/x/b/y/z/c"));
  EXPECT_FALSE(PathGlob::make("**/a/**/b/**/c")->match("b/x/a/c"));
}

// Each of the three wildcard forms is enough to make a pattern non-literal: a star, a bracket or a
// question mark.
TEST(PathGlob, LiteralOnlyWithoutWildcards) {
  EXPECT_TRUE(PathGlob::make("constraints/top.pcf")->isLiteral());
  EXPECT_FALSE(PathGlob::make("src/*.v")->isLiteral());
  EXPECT_FALSE(PathGlob::make("src/[ab].v")->isLiteral());
  EXPECT_FALSE(PathGlob::make("src/?.v")->isLiteral());
}

TEST(PathGlob, LiteralPatternMatchesItsPathOnly) {
  // These paths contain characters that mean something in a pattern. The names with "~" have to
  // pass too, although make refuses "~/x.v" as absolute.
  for (const char* path : {"src/a.v", "src/top[1].v", "x/*?.v", "~old.v", "a/~b.v"}) {
    const auto glob = PathGlob::make(PathGlob::literal(path));
    ASSERT_TRUE(glob) << path;
    EXPECT_TRUE(glob->match(path)) << path;
  }
  // Used as it stands, "top[1].v" would be a set with the single member "1" and would match top1.v
  // instead of the file itself.
  EXPECT_FALSE(PathGlob::make(PathGlob::literal("top[1].v"))->match("top1.v"));
  // A path without special characters comes back unchanged, so ordinary entries in a project file
  // stay readable.
  EXPECT_EQ(PathGlob::literal("src/a.v"), "src/a.v");
}

TEST(PathGlob, MatchesAnySkipsInvalidPatterns) {
  // An empty list matches nothing; it doesn't mean "no restriction".
  EXPECT_FALSE(PathGlob::matchesAny({}, "a.v"));
  EXPECT_FALSE(PathGlob::matchesAny({"/a.v", "../a.v", "[a.v"}, "a.v"));
  // A faulty pattern is passed over and the ones after it are still tried, so one typing error
  // doesn't disable the rest of the list.
  EXPECT_TRUE(PathGlob::matchesAny({"[a.v", "*.v"}, "a.v"));
}

TEST(PathGlob, EqualityAndHashCoverBothFields) {
  const auto a = *PathGlob::make("src/*.v");
  const auto b = *PathGlob::make("./src/*.v");
  EXPECT_NE(a, b);  // same components, other text
  EXPECT_EQ(a, *PathGlob::make("src/*.v"));
  const std::unordered_set<PathGlob> set{a, b, *PathGlob::make("src/*.v")};
  EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace quarnel
