// The compare_builds answer: every clock with its change in percent,
// changed resources with their delta, capped problem and instance lists,
// and seeds, toolchains and parts that differ.
#include "answers/AnswerEncoding.hpp"
#include "answers/BuildComparisonAnswer.hpp"

#include <gtest/gtest.h>

namespace quarnel::AgentSummary {
namespace {

using Phase = BuildReport::Phase;

// Puts synthesis at reports[0] and place-and-route at reports[1]; CapsProblemsAndInstances fills
// in both by index, so the order must stay. The id has to be a well-formed UUID, since the parse
// result is dereferenced right away.
BuildRun run(std::string id, std::vector<BuildReport::ClockTiming> clocks,
             std::vector<BuildReport::Resource> utilization, std::vector<std::string> command = {"nextpnr-ice40"}) {
  BuildRun r;
  r.id = *Uuid::parse(id);
  r.target = {"ice40", "hx1k", "tq144", std::nullopt};
  BuildReport synthesis;
  synthesis.instances = InstanceUsage{};
  BuildReport placement;
  placement.phase = Phase::placeAndRoute;
  placement.commandLine = std::move(command);
  placement.utilization = std::move(utilization);
  placement.timing = BuildReport::Timing{std::move(clocks), {}};
  r.reports = {synthesis, placement};
  return r;
}

const std::string earlierRunID = "11111111-1111-1111-1111-111111111111";
const std::string laterRunID = "22222222-2222-2222-2222-222222222222";

TEST(AgentBuildComparison, TheSameResultsListEveryClockUnchanged) {
  const auto earlier = run(earlierRunID, {{"clk", 50, 12}, {"slow", 0, std::nullopt}}, {{"LC", 100, 1280}});
  auto later = run(laterRunID, {{"clk", 50, 12}, {"slow", 3, std::nullopt}}, {{"LC", 100, 1280}});
  auto summary = buildComparison(BuildComparison::make(earlier, later));
  // The clock slow goes from 0 to 3 MHz, and a change from 0 has no percentage, so the key is left
  // out instead of dividing by zero. Without a target it also has no targetMHz and counts as
  // passed on both sides.
  EXPECT_EQ(answerText(summary.clocks).value(),
            R"([{"afterMHz":50,"beforeMHz":50,"clock":"clk","passedAfter":true,"passedBefore":true,"percent":0,"targetMHz":12},)"
            R"({"afterMHz":3,"beforeMHz":0,"clock":"slow","passedAfter":true,"passedBefore":true}])");
  EXPECT_EQ(summary.resources, std::nullopt);
  EXPECT_EQ(summary.seedBefore, std::nullopt);
  EXPECT_EQ(summary.partChanged, std::nullopt);
  EXPECT_EQ(summary.earlier.id, earlierRunID);
  EXPECT_EQ(summary.later.id, laterRunID);
}

TEST(AgentBuildComparison, ChangesOfResourcesClocksSeedsToolchainsAndPart) {
  const auto earlier = run(earlierRunID, {{"clk", 50, std::nullopt}}, {{"LC", 100, 1280}}, {"nextpnr-ice40"});
  auto later = run(laterRunID, {{"clk", 52.5, std::nullopt}}, {{"LC", 110, 1280}, {"RAM", 2, 16}},
                   {"nextpnr-ice40", "--seed", "3"});
  later.toolchain = "2026.1";
  later.target.package = "vq100";
  const auto summary = buildComparison(BuildComparison::make(earlier, later));
  // LC gives 110 - 100 = 10. RAM is in the later run alone, so it has no before value and its
  // delta is the full 2.
  EXPECT_EQ(answerText(summary.resources).value(),
            R"([{"after":110,"available":1280,"before":100,"delta":10,"name":"LC"},{"after":2,"available":16,"delta":2,"name":"RAM"}])");
  EXPECT_EQ(summary.clocks->front().percent, 5.0);
  // The earlier command has no --seed and the earlier run no toolchain; once the other side has
  // one, the gap is spelled out as default or none instead of staying empty.
  EXPECT_EQ(summary.seedBefore, "default");
  EXPECT_EQ(summary.seedAfter, "3");
  EXPECT_EQ(summary.toolchainBefore, "none");
  EXPECT_EQ(summary.toolchainAfter, "2026.1");
  EXPECT_EQ(summary.partChanged, true);
  EXPECT_FALSE(summary.unchanged);
}

TEST(AgentBuildComparison, CapsProblemsAndInstances) {
  auto earlier = run(earlierRunID, {}, {});
  auto later = run(laterRunID, {}, {});
  for (int i = 0; i < 25; ++i)
    later.reports[1].diagnostics.push_back({BuildDiagnostic::Severity::warning, "w" + std::to_string(i), std::nullopt,
                                            std::nullopt, std::nullopt, "nextpnr", std::nullopt});
  InstanceUsage before, after;
  for (int i = 0; i < 35; ++i) {
    InstanceUsage::Counts counts;
    // u0 gets 0 LUTs and still has to count as a change, because the instance is new.
    counts.lut = i;
    after.instances.push_back({"u" + std::to_string(i), counts, counts});
  }
  // The empty path is the top instance. It exists in the earlier run alone, so there are 35 + 1 =
  // 36 changes: 30 are listed and 6 are counted as more.
  before.instances.push_back({"", {}, {}});
  earlier.reports[0].instances = before;
  later.reports[0].instances = after;
  const auto summary = buildComparison(BuildComparison::make(earlier, later));
  EXPECT_EQ(summary.newProblems->size(), 20u);
  // No problem of the earlier run went away, as it had none, and the field is then empty rather
  // than a list of length zero.
  EXPECT_EQ(summary.resolvedProblems, std::nullopt);
  ASSERT_EQ(summary.instances->size(), 30u);
  EXPECT_EQ(summary.moreInstances, 6) << "35 new instances and the top that went";
  EXPECT_EQ(summary.instances->front().path, "u34") << "largest LUT change first";
  EXPECT_EQ(summary.instances->front().before, std::nullopt);
  EXPECT_EQ(answerText(summary.instances->front().after).value(), R"({"ff":0,"lut":34})");
}

}  // namespace
}  // namespace quarnel::AgentSummary
