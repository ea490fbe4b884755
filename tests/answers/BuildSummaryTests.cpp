/*
 * Checks how a whole BuildRun is condensed into one summary of its phases, problems, clocks,
 * utilization, slowest path and bitstream. The tests fill a run's reports by hand and pass it to
 * buildSummary, so nothing is built. Some of them then change a report by index and summarize
 * again, which shows what that one change does. The problem list draws on the diagnostics of
 * several reports at once, so its order and cap apply across phases.
 */
#include "answers/AnswerEncoding.hpp"
#include "answers/BuildSummary.hpp"
#include "instruments/LogicAnalyzerLayout.hpp"

#include <gtest/gtest.h>

namespace quarnel::AgentSummary {
namespace {

using Phase = BuildReport::Phase;
using Status = BuildReport::Status;
using Severity = BuildDiagnostic::Severity;

constexpr Attoseconds milliseconds = 1'000'000'000'000'000;

BuildDiagnostic summaryDiagnostic(Severity severity, std::string message, std::string tool = "yosys") {
  return {severity, std::move(message), std::nullopt, std::nullopt, std::nullopt, std::move(tool), std::nullopt};
}

BuildReport report(Phase phase, Status status = Status::succeeded) {
  BuildReport r;
  r.phase = phase;
  r.status = status;
  return r;
}

BuildRun run() {
  BuildRun r;
  r.id = *Uuid::parse("00000000-0000-0000-0000-0000000000AB");
  r.target = {"ice40", "hx1k", "tq144", std::nullopt};
  return r;
}

TEST(AgentBuildSummary, ARunWithoutReports) {
  // An empty run still writes phases and problems as empty arrays, while optional parts such as
  // the clocks have no key.
  EXPECT_EQ(answerText(buildSummary(run(), nullptr)).value(),
            R"({"id":"00000000-0000-0000-0000-0000000000ab","phases":[],"problems":[],"status":"succeeded"})");
}

TEST(AgentBuildSummary, PhasesCountAndRoundAndProblemsAreCapped) {
  auto r = run();
  r.through = Phase::placeAndRoute;
  r.reports = {report(Phase::synthesis), report(Phase::placeAndRoute, Status::failed)};
  // 12.25 s rounds up to 12.3 and 0.04 s down to 0.0; the durations are in attoseconds, the answer
  // in seconds with one decimal.
  r.reports[0].duration = 12250 * milliseconds;
  r.reports[1].duration = 40 * milliseconds;
  // Infos count neither as errors nor as warnings. That leaves 8 warnings and 1 error, 9 problems
  // in all, of which 6 are listed and 3 counted as more.
  for (int i = 0; i < 10; ++i) r.reports[0].diagnostics.push_back(summaryDiagnostic(Severity::info, "i"));
  for (int i = 0; i < 8; ++i) r.reports[0].diagnostics.push_back(summaryDiagnostic(Severity::warning, "w" + std::to_string(i)));
  r.reports[1].diagnostics = {summaryDiagnostic(Severity::error, "late error", "nextpnr")};
  for (int i = 0; i < 10; ++i) r.reports[1].diagnostics.push_back(summaryDiagnostic(Severity::info, "i"));
  const auto summary = buildSummary(r, nullptr);
  EXPECT_EQ(summary.status, Status::failed);
  EXPECT_EQ(summary.stoppedAfter, Phase::placeAndRoute);
  EXPECT_EQ(summary.phases, (std::vector<PhaseResult>{{Phase::synthesis, Status::succeeded, 12.3, std::nullopt, 8},
                                                      {Phase::placeAndRoute, Status::failed, 0.0, 1, std::nullopt}}));
  ASSERT_EQ(summary.problems.size(), 6u);
  EXPECT_EQ(summary.problems[0].message, "late error");
  EXPECT_EQ(summary.problems[1].message, "w0");
  EXPECT_EQ(summary.problems[5].message, "w4");
  EXPECT_EQ(summary.moreProblems, 3);
  // Keeps 10 infos and 5 warnings; with the error that is exactly 6 problems, so nothing is left
  // over to count.
  r.reports[0].diagnostics.resize(15);
  EXPECT_EQ(buildSummary(r, nullptr).moreProblems, std::nullopt);
}

// A build with the analyzer reading out over UART times the design's clock
// on the analyzer's net: the answer names it as the design does, in the
// clocks and in each seed of its sweep.
TEST(AgentBuildSummary, AnInstrumentedBuildsClocksAreTheDesigns) {
  auto r = run();
  r.reports = {report(Phase::placeAndRoute)};
  // The name la_rclk is replaced by the layout's clock, while u_top.slow just loses its instance
  // prefix.
  r.reports[0].timing = BuildReport::Timing{{{"la_rclk", 56.27, 48.0}, {"u_top.slow", 90, 12.0}}, {}};
  LogicAnalyzerLayout layout;
  layout.transport = LogicAnalyzerLayout::Transport::uart;
  layout.clock = "pll_48m_clk";
  r.logicAnalyzer = encodeJson(layout);
  r.sweep = SeedSweep::Record{};
  r.sweep->outcomes.push_back({.reported = true, .clocks = r.reports[0].timing->clocks});
  const auto summary = buildSummary(r, nullptr);
  EXPECT_EQ(summary.clocks, (std::vector<ClockResult>{{"pll_48m_clk", 56.27, 48.0, true}, {"slow", 90, 12.0, true}}));
  ASSERT_TRUE(summary.sweep);
  EXPECT_EQ(summary.sweep->placements.front().clock, "pll_48m_clk");
}

TEST(AgentBuildSummary, PlacementResultsAndBitstream) {
  auto r = run();
  r.reports = {report(Phase::synthesis), report(Phase::placeAndRoute), report(Phase::pack)};
  auto& placement = r.reports[1];
  // 1 of 3 is 33 percent, and 1 of 8, 12.5, rounds to 13. ICESTORM_RAM is dropped for using none
  // and SB_GB for having 0 available, which would mean dividing by zero.
  placement.utilization = std::vector<BuildReport::Resource>{
      {"ICESTORM_LC", 1, 3}, {"ICESTORM_RAM", 0, 16}, {"SB_IO", 1, 8}, {"SB_GB", 2, 0}};
  // Two paths tie at 7.125, and the first of them wins. The value is an exact half and rounds away
  // to 7.13.
  placement.timing = BuildReport::Timing{
      {{"clk", 123.456, 12.0}},
      {{"a", "b", 2.5, {}}, {"c", "d", 7.125, {"src/x.v:1", "src/x.v:2"}}, {"e", "f", 7.125, {}}}};
  r.reports[2].artifacts = {{BuildReport::Artifact::Kind::bitstream, "build/blinky.bin"}};
  const auto summary = buildSummary(r, nullptr);
  EXPECT_EQ(summary.utilization, (std::vector<Usage>{{"ICESTORM_LC", 1, 3, 33}, {"SB_IO", 1, 8, 13}}));
  EXPECT_EQ(summary.clocks, (std::vector<ClockResult>{{"clk", 123.46, 12.0, true}}));
  EXPECT_EQ(summary.slowestPath, (PathResult{"c", "d", 7.13, std::vector<std::string>{"src/x.v:1", "src/x.v:2"}}));
  EXPECT_EQ(summary.bitstream, "build/blinky.bin");
  // A pack that wrote its file and failed its check leaves the earlier build's there.
  r.reports[2].status = BuildReport::Status::failed;
  EXPECT_EQ(buildSummary(r, nullptr).bitstream, std::nullopt);
  r.reports[2].status = BuildReport::Status::succeeded;
  // Clocks and slowest path both come from the timing, so they go together; utilization doesn't
  // depend on it.
  placement.timing.reset();
  const auto untimed = buildSummary(r, nullptr);
  EXPECT_FALSE(untimed.clocks || untimed.slowestPath);
  EXPECT_TRUE(untimed.utilization);
}

}  // namespace
}  // namespace quarnel::AgentSummary
