// The lint answer: counts of every finding, the most severe first within
// the limit, places with their line and column, whole messages.
#include "answers/AnswerEncoding.hpp"
#include "answers/LintSummary.hpp"

#include <gtest/gtest.h>

namespace quarnel::AgentSummary {
namespace {

using Severity = BuildDiagnostic::Severity;

// File, line and column are optional separately, so a test can build a finding with any part of
// its place unknown.
BuildDiagnostic finding(Severity severity, std::string message, std::optional<std::string> file = std::nullopt,
                        std::optional<std::int64_t> line = std::nullopt, std::optional<std::int64_t> column = std::nullopt) {
  return {severity, std::move(message), std::move(file), line, column, "verilator", std::nullopt};
}

TEST(AgentLintSummary, ErrorsFirstWithinTheLimitAndEveryFindingCounted) {
  // The error is added after 40 notes but has to come first. With 41 findings and room for 30, 11
  // are omitted, while the counts still cover all 41.
  std::vector<BuildDiagnostic> findings;
  for (int i = 0; i < 40; ++i) findings.push_back(finding(Severity::info, "note " + std::to_string(i)));
  findings.push_back(finding(Severity::error, std::string(400, 'e'), "src/top.v", 3, 7));
  const auto summary = lintSummary(findings, false, std::nullopt);
  EXPECT_EQ(summary.errors, 1);
  EXPECT_EQ(summary.notes, 40);
  EXPECT_EQ(summary.omitted, 11);
  ASSERT_EQ(summary.problems.size(), 30u);
  EXPECT_EQ(summary.problems[0].at, "src/top.v:3:7");
  // The message is given whole, all 400 characters of it.
  EXPECT_EQ(summary.problems[0].message.size(), 400u);
  // Findings of equal severity keep their order. The error takes one of the 30 places, so the
  // notes run from 0 to 28.
  EXPECT_EQ(summary.problems[1].message, "note 0");
  EXPECT_EQ(summary.problems[29].message, "note 28");
  EXPECT_FALSE(answerText(summary).value().contains("strict"));
}

TEST(AgentLintSummary, PlacesAndMarks) {
  // A place joins the parts that are known, and without a file there is none, even though "c" has
  // a line and a column. The order b, a, c shows that messages aren't sorted.
  const std::vector<BuildDiagnostic> findings{finding(Severity::warning, "b", "f.v", std::nullopt, 4),
                                              finding(Severity::warning, "a", "f.v"),
                                              finding(Severity::warning, "c", std::nullopt, 5, 6)};
  const auto summary = lintSummary(findings, true, "sim/tb.v", 30);
  EXPECT_EQ(answerText(summary).value(),
            R"({"errors":0,"notes":0,"problems":[{"at":"f.v:4","message":"b","severity":"warning"},)"
            R"({"at":"f.v","message":"a","severity":"warning"},{"message":"c","severity":"warning"}],)"
            R"("strict":true,"testbench":"sim/tb.v","warnings":3})");
  // With no findings the counts and the empty list are still written, while strict and testbench
  // are left out.
  const auto none = lintSummary({}, false, std::nullopt);
  EXPECT_EQ(answerText(none).value(), R"({"errors":0,"notes":0,"problems":[],"warnings":0})");
}

}  // namespace
}  // namespace quarnel::AgentSummary
