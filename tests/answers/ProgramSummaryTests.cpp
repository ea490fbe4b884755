/*
 * Checks what is told after programming a board: the request the user confirmed joined with the
 * outcome of the run. The helpers build diagnostics and a run with a single programming report,
 * and programSummary takes the run and the confirmed request together. The tests follow the list
 * of problems, the places in flash, the fields left out of the JSON, and the cutting of long
 * messages.
 */
#include "answers/ProgramSummary.hpp"

#include "answers/AnswerEncoding.hpp"

#include <gtest/gtest.h>

namespace quarnel::AgentSummary {
namespace {

BuildDiagnostic programDiagnostic(BuildDiagnostic::Severity severity, std::string message,
                           std::optional<std::string> file = std::nullopt, std::optional<std::int64_t> line = std::nullopt) {
  BuildDiagnostic d;
  d.severity = severity;
  d.message = std::move(message);
  d.file = std::move(file);
  d.line = line;
  // Each diagnostic has a column, yet the expected places stop at the line.
  d.column = 7;
  d.tool = "openFPGALoader";
  return d;
}

BuildRun programmed(std::vector<BuildDiagnostic> diagnostics) {
  BuildRun run;
  // The id is given in capitals so that the lowercase form in the summary is seen to be a
  // conversion.
  run.id = *Uuid::parse("0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3");
  BuildReport report;
  report.phase = BuildReport::Phase::program;
  report.status = BuildReport::Status::succeeded;
  // An attosecond is 10^-18 s, so this is 2.43 seconds.
  report.duration = Attoseconds(2'430'000'000'000'000'000);
  report.diagnostics = std::move(diagnostics);
  run.reports.push_back(report);
  return run;
}

TEST(ProgramSummary, TakesTheConfirmedRequestAndTheFirstSixProblems) {
  using S = BuildDiagnostic::Severity;
  // The info entry comes first, so "problem 0" is found[1]. Errors and warnings alternate after
  // it, and both kinds are listed in the order found.
  std::vector<BuildDiagnostic> found{programDiagnostic(S::info, "detected")};
  for (int i = 0; i < 8; ++i) found.push_back(programDiagnostic(i % 2 ? S::warning : S::error, "problem " + std::to_string(i)));
  found[1].file = "build/top.bit";
  found[1].line = 42;
  found[2].file = "build/top.bit";
  // 131072 is 0x020000 and 1048576 is 0x100000. The first entry has no label and is told by its
  // file name without the folder; the second is told by its label.
  ProgramConfirmed confirmed{"iCEBreaker", "Dual RS232-HS", "build/top.bin", ProgrammingTarget::flash,
                             {{"build/data/image.bin", 131072, std::nullopt}, {"fonts.bin", 1048576, "fonts"}}, false};
  const auto summary = programSummary(programmed(found), confirmed);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->id, "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3");
  EXPECT_DOUBLE_EQ(summary->seconds, 2.43);
  ASSERT_EQ(summary->problems.size(), 6u);
  EXPECT_EQ(summary->problems.front().message, "problem 0") << "info is never listed";
  EXPECT_EQ(summary->problems[0].at, "build/top.bit:42");
  EXPECT_EQ(summary->problems[1].at, "build/top.bit");
  EXPECT_EQ(summary->problems[2].at, std::nullopt);
  EXPECT_EQ(summary->flashData, (std::vector<std::string>{"image.bin at 0x020000", "fonts at 0x100000"}));
  // A false value is left out, as the absent key for empty flash data is below.
  EXPECT_EQ(summary->dataOnly, std::nullopt);

  confirmed.flashData.clear();
  confirmed.dataOnly = true;
  const auto json = answerJson(*programSummary(programmed({}), confirmed));
  ASSERT_TRUE(json);
  EXPECT_EQ(json->value("dataOnly", false), true);
  EXPECT_FALSE(json->contains("flashData"));
  EXPECT_EQ((*json)["target"], "flash");
  // Unlike the optional fields, the problems are written even when there are none.
  EXPECT_EQ((*json)["problems"], Json::array());
  EXPECT_EQ(programSummary(BuildRun{}, confirmed), std::nullopt) << "no programming phase";
}

// The cut counts characters as people do and never splits a UTF-8
// sequence, whatever the programmer printed.
TEST(ProgramSummary, LongMessagesAreCutWholeCharacters) {
  using S = BuildDiagnostic::Severity;
  // 120 characters is the longest message kept whole. At 121 the cut keeps 119 and adds an
  // ellipsis, which makes 120 again.
  const std::string exact(120, 'a');
  std::string accented;
  // Each of these characters takes two bytes, 260 in all, so a cut that counted bytes would keep
  // about half as many.
  for (int i = 0; i < 130; ++i) accented += "\u00E9";
  const auto summary =
      programSummary(programmed({programDiagnostic(S::error, exact), programDiagnostic(S::error, std::string(121, 'b')),
                                 programDiagnostic(S::warning, accented)}),
                     {});
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->problems[0].message, exact);
  EXPECT_EQ(summary->problems[1].message, std::string(119, 'b') + "\u2026");
  std::string expected;
  for (int i = 0; i < 119; ++i) expected += "\u00E9";
  EXPECT_EQ(summary->problems[2].message, expected + "\u2026");
}

}  // namespace
}  // namespace quarnel::AgentSummary
