/*
 * Checks how a single problem, clock or path of a build report turns into its answer entry, and
 * how that entry is encoded. Reports are built in memory and passed straight to the conversion
 * functions, so no tool runs. Rounding, shortening and filtering happen in the conversion;
 * refusing numbers JSON can't hold happens later, in the encoding.
 */
#include "answers/AnswerEncoding.hpp"
#include "answers/BuildResults.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quarnel::AgentSummary {
namespace {

using Severity = BuildDiagnostic::Severity;

BuildDiagnostic diagnostic(Severity severity, std::string message) {
  return BuildDiagnostic{severity, std::move(message), std::nullopt, std::nullopt, std::nullopt, "yosys", std::nullopt};
}

// The limit includes the ellipsis: 121 characters become 119 plus the ellipsis. The accented case
// must cut between characters, not bytes, since 120 of them already take 360 bytes.
TEST(AgentBuildResults, ProblemMessagesAreCutAtOneHundredTwentyCharacters) {
  const std::string e = "e\u0301";  // one character of three bytes
  struct Case {
    std::string message;
    std::string expected;
  };
  const Case cases[] = {
      {std::string(120, 'a'), std::string(120, 'a')},
      {std::string(121, 'a'), std::string(119, 'a') + "\u2026"},
      {[&] { std::string s; for (int i = 0; i < 121; ++i) s += e; return s; }(),
       [&] { std::string s; for (int i = 0; i < 119; ++i) s += e; return s + "\u2026"; }()},
  };
  for (const auto& c : cases) EXPECT_EQ(problem(diagnostic(Severity::error, c.message)).message, c.expected);
}

TEST(AgentBuildResults, ProblemsSayWhereByFileAndLineOnly) {
  auto d = diagnostic(Severity::warning, "m");
  d.code = BuildDiagnostic::Code::latch;
  EXPECT_EQ(problem(d).at, std::nullopt);
  d.line = 12;
  // A line number without a file points nowhere, so at stays empty until the file is set.
  EXPECT_EQ(problem(d).at, std::nullopt);
  d.file = "src/top.v";
  EXPECT_EQ(problem(d).at, "src/top.v:12");
  d.line.reset();
  d.column = 3;
  EXPECT_EQ(problem(d).at, "src/top.v");
  EXPECT_EQ(answerText(problem(d)).value(),
            R"({"at":"src/top.v","code":"latch","message":"m","severity":"warning","tool":"yosys"})");
}

TEST(AgentBuildResults, ClocksRoundHalvesAwayAndJudgeOnTheToolsNumbers) {
  // 49.996 shows as 50.0 but still fails the 50.0 target, because the pass is decided before
  // rounding.
  EXPECT_EQ(clockResult({"$auto$clk_IBUF_O", 49.996, 50.0}),
            (ClockResult{"clk", 50.0, 50.0, false}));
  // 0.125 is exact in binary, so this is a true half: away from zero gives 0.13, where rounding to
  // even would give 0.12.
  EXPECT_EQ(clockResult({"clk", 0.125, std::nullopt}), (ClockResult{"clk", 0.13, std::nullopt, true}));
  EXPECT_EQ(clockResult({"clk", 100.004, 100.0}), (ClockResult{"clk", 100.0, 100.0, true}));
  EXPECT_EQ(answerText(clockResult({"clk", 75.0, 12.0})).value(),
            R"({"achievedMHz":75,"clock":"clk","passed":true,"targetMHz":12})");
  // Timed lower than the board runs it: the board's frequency judges too.
  EXPECT_EQ(clockResult({"pll48_clk", 44.123, 40.013, "u_pll48.uut", 48.0}),
            (ClockResult{"pll48_clk", 44.12, 40.01, false, 48.0}));
  EXPECT_EQ(clockResult({"clk", 75.0, 12.0, std::nullopt, 12.0}), (ClockResult{"clk", 75.0, 12.0, true}))
      << "the board's frequency where it was timed at it is no news";
}

TEST(AgentBuildResults, PathsKeepTheFirstDesignSources) {
  BuildReport::CriticalPath path{"a", "b", 3.14159, {"/usr/share/yosys/x.v:1", "<unknown>", "s1", "s2", "s3", "s4", "s5", "s6"}};
  EXPECT_EQ(pathResult(path, 4), (PathResult{"a", "b", 3.14, std::vector<std::string>{"s1", "s2", "s3", "s4"}}));
  // Both sources are filtered out, which leaves no list at all instead of an empty one.
  path.sources = {"/abs", "<x>"};
  EXPECT_EQ(pathResult(path, 4).sources, std::nullopt);
}

TEST(AgentBuildResults, SeveritySortIsStable) {
  const auto a = diagnostic(Severity::warning, "A"), b = diagnostic(Severity::error, "B"),
             c = diagnostic(Severity::info, "C"), d = diagnostic(Severity::warning, "D");
  // Errors come first, then warnings, then info; A stays ahead of D because equal severities keep
  // their input order.
  EXPECT_EQ(sortedBySeverity({a, b, c, d}), (std::vector{b, a, d, c}));
}

TEST(AgentBuildResults, NonFiniteNumbersAreRefusedNotWrittenAsNull) {
  const auto nan = std::numeric_limits<double>::quiet_NaN();
  const auto answer = answerJson(clockResult({"clk", nan, std::numeric_limits<double>::infinity()}));
  ASSERT_FALSE(answer);
  EXPECT_FALSE(answerText(PathResult{"a", "b", nan, std::nullopt}));
  EXPECT_TRUE(answerJson(clockResult({"clk", 1.0, 2.0})));
}

}  // namespace
}  // namespace quarnel::AgentSummary
