/*
 * Checks how two builds of a project are compared: which earlier run a build is measured against,
 * and what the comparison reports as changed. The tests make BuildRun values in memory through one
 * helper, then fill in utilization, timing, diagnostics or instance usage by hand, so no tool runs
 * and no file is read. previousComparable picks a run out of a list, and BuildComparison::make
 * takes the earlier run first and the later one second. Swapping those two turns new problems into
 * resolved ones.
 */
#include "flow/BuildComparison.hpp"

#include "instruments/LogicAnalyzerLayout.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using BuildReportPhase = BuildReport::Phase;
using Status = BuildReport::Status;

// The id goes into the last byte alone, so ids must stay below 256 to remain distinct. The single
// report is a placement, which tests replace or extend when they need another phase.
BuildRun run(int id, int startedSeconds, Status placement = Status::succeeded, std::string device = "hx1k") {
  BuildRun r;
  r.id.bytes[15] = static_cast<std::uint8_t>(id);
  r.started = Date(std::chrono::seconds(startedSeconds));
  r.target = {"ice40", std::move(device), "tq144", std::nullopt};
  BuildReport report;
  report.phase = BuildReportPhase::placeAndRoute;
  report.status = placement;
  r.reports = {report};
  return r;
}

TEST(BuildRunPreviousComparable, SkipsOtherPartsCancelledRunsAndItself) {
  // The list runs from newest to oldest. From run 5 the search passes run 4 (cancelled) and run 3
  // (another device) and stops at run 2, index 3.
  const std::vector<BuildRun> runs{run(5, 50), run(4, 40, Status::cancelled), run(3, 30, Status::succeeded, "up5k"),
                                   run(2, 20, Status::failed), run(1, 10)};
  EXPECT_EQ(runs[0].previousComparable(runs), &runs[3]) << "a failed placement still compares";
  EXPECT_EQ(runs[3].previousComparable(runs), &runs[4]);
  EXPECT_EQ(runs[4].previousComparable(runs), nullptr);
  // Started at 35, this run passes over those started at 50 and 40. The one at 30 is for the up5k,
  // so the answer is again index 3.
  auto outside = run(9, 35);
  EXPECT_EQ(outside.previousComparable(runs), &runs[3]) << "not in the list: from the first not started later";
  auto withoutPlacement = run(7, 60);
  withoutPlacement.reports.clear();
  const std::vector<BuildRun> short_{withoutPlacement, run(6, 55)};
  EXPECT_EQ(run(8, 70).previousComparable(short_), &short_[1]);
}

TEST(BuildComparisonMake, PairsByNameAndMatchesProblemsOneToOne) {
  auto earlier = run(1, 10), later = run(2, 20);
  earlier.reports[0].utilization = std::vector<BuildReport::Resource>{{"LC", 10, 100}, {"RAM", 1, 16}};
  // LC stays at 10 and so is listed but not changed. IO has no earlier figure and RAM no later
  // one, which makes two changes among three resources.
  later.reports[0].utilization = std::vector<BuildReport::Resource>{{"IO", 3, 8}, {"LC", 10, 100}};
  earlier.reports[0].timing = BuildReport::Timing{{{"clk", 50, 48}}, {}};
  later.reports[0].timing = BuildReport::Timing{{{"clk", 47, 48}}, {}};
  const BuildDiagnostic warning{BuildDiagnostic::Severity::warning, "w", std::nullopt, 3, std::nullopt, "yosys", std::nullopt};
  auto moved = warning;
  moved.line = 9;  // the line does not count
  earlier.reports[0].diagnostics = {warning};
  // Matching is one to one: the single earlier warning uses up one of these two, and the other
  // counts as new.
  later.reports[0].diagnostics = {moved, warning};
  earlier.reports[0].commandLine = {"nextpnr-ice40", "--seed", "3"};
  const auto c = BuildComparison::make(earlier, later);
  EXPECT_EQ(c.resources, (std::vector<BuildComparison::ResourceChange>{
                             {"IO", std::nullopt, 3, 8}, {"LC", 10, 10, 100}, {"RAM", 1, std::nullopt, 16}}));
  EXPECT_EQ(c.changedResources().size(), 2u);
  ASSERT_EQ(c.changedClocks().size(), 1u);
  EXPECT_EQ(c.changedClocks()[0].passedBefore, true);
  EXPECT_EQ(c.changedClocks()[0].passedAfter, false);
  EXPECT_EQ(c.newProblems, (std::vector<BuildDiagnostic>{warning}));
  EXPECT_TRUE(c.resolvedProblems.empty());
  EXPECT_EQ(c.seedBefore, 3);
  EXPECT_EQ(c.seedAfter, std::nullopt);
  EXPECT_FALSE(c.isEmpty());
  EXPECT_TRUE(BuildComparison::make(earlier, earlier).isEmpty());
}

// A build with the analyzer reading out over UART times the design's clock
// on the analyzer's net: the comparison with a plain build pairs them by
// the design's name, and shows that name, rather than one new and one gone.
TEST(BuildComparisonMake, AClockRenamedByInstrumentationIsTheSameClock) {
  auto plain = run(1, 10), instrumented = run(2, 20);
  plain.reports[0].timing = BuildReport::Timing{{{"pll_48m_clk", 52.5, 48}, {"clk$SB_IO_IN_$glb_clk", 90, 12}}, {}};
  // Both runs also hold an identical glb_clk entry, so exactly one clock may come out as changed.
  instrumented.reports[0].timing = BuildReport::Timing{{{"la_rclk", 56.27, 48}, {"clk$SB_IO_IN_$glb_clk", 90, 12}}, {}};
  LogicAnalyzerLayout layout;
  layout.transport = LogicAnalyzerLayout::Transport::uart;
  layout.clock = "pll_48m_clk";
  instrumented.logicAnalyzer = encodeJson(layout);
  const auto changed = BuildComparison::make(plain, instrumented).changedClocks();
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].name, "la_rclk");
  EXPECT_EQ(changed[0].displayName, "pll_48m_clk");
  EXPECT_EQ(changed[0].beforeMHz, 52.5);
  EXPECT_EQ(changed[0].afterMHz, 56.27);
  EXPECT_TRUE(BuildComparison::make(instrumented, plain).changedClocks().size() == 1u);
}

// A run that stopped after synthesis, or was cancelled during it, measured
// no placement: its resources and clocks are unknown, not zero or gone.
TEST(BuildComparisonMake, FiguresOfAPhaseARunDidNotReachAreLeftOut) {
  auto earlier = run(1, 10);
  earlier.reports[0].utilization = std::vector<BuildReport::Resource>{{"LC", 42, 1280}, {"PLL", 0, 1}};
  earlier.reports[0].timing = BuildReport::Timing{{{"clk", 186, 12}}, {}};
  // The phase is left at its default, which the checks below rely on being synthesis.
  BuildReport synthesis;
  synthesis.instances = InstanceUsage{};
  synthesis.instances->instances = {{"", {}, {.lut = 37, .ff = 29}}};
  earlier.reports.insert(earlier.reports.begin(), synthesis);
  auto synthesized = run(2, 20);
  synthesized.reports = {synthesis};
  // Raising the LUTs from 37 to 40 gives the instance comparison one difference to report.
  synthesized.reports[0].instances->instances[0].total.lut = 40;
  auto cancelled = run(3, 30);
  cancelled.reports = {BuildReport{.status = Status::cancelled}};
  const auto afterSynthesis = BuildComparison::make(earlier, synthesized);
  EXPECT_TRUE(afterSynthesis.resources.empty());
  EXPECT_TRUE(afterSynthesis.clocks.empty());
  ASSERT_EQ(afterSynthesis.instances.size(), 1u) << "synthesis reached by both still compares";
  EXPECT_EQ(afterSynthesis.instances[0].after->lut, 40);
  const auto afterCancel = BuildComparison::make(earlier, cancelled);
  EXPECT_TRUE(afterCancel.resources.empty() && afterCancel.clocks.empty() && afterCancel.instances.empty());
  EXPECT_FALSE(afterCancel.isEmpty()) << "the status still changed";
}

}  // namespace
}  // namespace quarnel
