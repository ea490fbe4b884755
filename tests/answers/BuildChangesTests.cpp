/*
 * Checks how two builds are compared for the agent. Each test makes an earlier and a later run
 * that are alike except for their ids, alters one aspect, and reads the lines buildChanges gives
 * for it. Runs that differ only in seed or toolchain give no answer at all. The functions that
 * write single lines are also called directly, for wording and rounding that would be laborious to
 * reach through whole runs.
 */
#include "answers/AnswerEncoding.hpp"
#include "answers/BuildChanges.hpp"

#include <gtest/gtest.h>

namespace quarnel::AgentSummary {
namespace {

using Phase = BuildReport::Phase;
using Status = BuildReport::Status;
using Severity = BuildDiagnostic::Severity;

// A run with two reports in a fixed order, which the tests rely on: index 0 is the synthesis with
// its instances, index 1 the placement with utilization and timing. Its clock reaches 48.5 MHz and
// misses its target of 50. The id must be a valid UUID, since the parsed value is used unchecked.
BuildRun placedRun(std::string id, std::vector<std::string> command = {"nextpnr-ice40"}) {
  BuildRun r;
  r.id = *Uuid::parse(id);
  r.target = {"ice40", "hx1k", "tq144", std::nullopt};
  BuildReport synthesis;
  synthesis.instances = InstanceUsage{};
  BuildReport placement;
  placement.phase = Phase::placeAndRoute;
  placement.commandLine = std::move(command);
  placement.utilization = std::vector<BuildReport::Resource>{{"LC", 100, 1280}};
  placement.timing = BuildReport::Timing{{{"clk", 48.5, 50.0}}, {}};
  r.reports = {synthesis, placement};
  return r;
}

const std::string earlierID = "11111111-1111-1111-1111-111111111111";
const std::string laterID = "22222222-2222-2222-2222-222222222222";

// The seed is found in the placer's command line, as the run states it nowhere else. Seed and
// toolchain only explain a change, so they appear once a single logic cell more gives them
// something to explain.
TEST(AgentBuildChanges, SeedOrToolchainAloneIsNoChange) {
  auto earlier = placedRun(earlierID, {"nextpnr-ice40", "--seed", "3"});
  auto later = placedRun(laterID, {"nextpnr-ice40", "--seed", "7"});
  later.toolchain = "2026.1";
  EXPECT_EQ(buildChanges(earlier, later), std::nullopt);
  later.reports[1].utilization->front().used = 101;
  const auto changes = buildChanges(earlier, later).value();
  EXPECT_EQ(changes.context, (std::vector<std::string>{"seed 7 (was 3)", "toolchain 2026.1 (was none)"}));
  EXPECT_EQ(changes.utilization, (std::vector<std::string>{"LC 100 \u2192 101 (+1)"}));
  EXPECT_EQ(changes.comparedWith.id, earlierID);
}

TEST(AgentBuildChanges, StatusAndCountsAreProblemLines) {
  auto earlier = placedRun(earlierID);
  auto later = placedRun(laterID);
  later.reports[1].status = Status::failed;
  EXPECT_EQ(answerText(*buildChanges(earlier, later)).value(),
            R"({"comparedWith":{"id":")" + earlierID +
                R"(","started":"1970-01-01T00:00:00Z","status":"succeeded"},"problems":["status succeeded )" "\u2192" R"( failed"]})");
  // The status is put back so that the second half sees only the diagnostics differ.
  later.reports[1].status = Status::succeeded;
  const auto d = [](Severity s, std::string m) {
    return BuildDiagnostic{s, std::move(m), std::nullopt, std::nullopt, std::nullopt, "yosys", std::nullopt};
  };
  earlier.reports[0].diagnostics = {d(Severity::error, "e1"), d(Severity::error, "e2"), d(Severity::warning, "w1"),
                                    d(Severity::warning, "w2"), d(Severity::warning, "w3")};
  later.reports[0].diagnostics = {d(Severity::warning, "w1"), d(Severity::warning, "w2"), d(Severity::warning, "w3")};
  // Seven equal warnings join the three old ones, which makes ten. Repeats aren't merged, but only
  // five new problems are listed. Each message of 130 characters is cut to 119 and an ellipsis,
  // 120 in all.
  for (int i = 0; i < 7; ++i) later.reports[0].diagnostics.push_back(d(Severity::warning, std::string(130, 'n')));
  const auto changes = buildChanges(earlier, later).value();
  EXPECT_EQ(changes.problems, (std::vector<std::string>{"errors 2 \u2192 0", "warnings 3 \u2192 10"}));
  ASSERT_EQ(changes.newProblems->size(), 5u);
  EXPECT_EQ(changes.newProblems->front().message, std::string(119, 'n') + "\u2026");
  // The two resolved problems are the errors e1 and e2; the three warnings occur in both runs.
  EXPECT_EQ(changes.resolvedProblems, 2);
}

TEST(AgentBuildChanges, ClockLines) {
  using C = BuildComparison::ClockChange;
  // The values are the earlier and later frequency, the target, and whether each run met it. The
  // target is mentioned only when the result against it flips, even if both frequencies round to
  // the same text, as 49.999 and 50.001 do.
  const std::pair<C, std::string> cases[] = {
      {{"c", "clk", std::nullopt, 52.304, 50.0, std::nullopt, true}, "clk new: 52.30 MHz"},
      {{"c", "clk", 48.5, std::nullopt, 50.0, false, std::nullopt}, "clk gone (was 48.50 MHz)"},
      {{"c", "clk", 48.5, 52.304, 50.0, false, true}, "clk 48.50 \u2192 52.30 MHz (now meets 50.00 MHz)"},
      {{"c", "clk", 52.304, 48.5, 50.0, true, false}, "clk 52.30 \u2192 48.50 MHz (now misses 50.00 MHz)"},
      {{"c", "clk", 49.999, 50.001, 50.0, false, true}, "clk 50.00 \u2192 50.00 MHz (now meets 50.00 MHz)"},
      {{"c", "clk", 40.0, 41.0, std::nullopt, true, true}, "clk 40.00 \u2192 41.00 MHz"},
  };
  for (const auto& [change, line] : cases) EXPECT_EQ(clockChangeLine(change), line);
  // The same tiny step must also survive the whole comparison, and not be dropped as too small to
  // matter.
  auto earlier = placedRun(earlierID), later = placedRun(laterID);
  earlier.reports[1].timing->clocks = {{"clk", 49.999, 50.0}};
  later.reports[1].timing->clocks = {{"clk", 50.001, 50.0}};
  EXPECT_EQ(buildChanges(earlier, later)->fmax,
            (std::vector<std::string>{"clk 50.00 \u2192 50.00 MHz (now meets 50.00 MHz)"}));
}

TEST(AgentBuildChanges, InstancesLargestLUTChangeFirst) {
  auto earlier = placedRun(earlierID), later = placedRun(laterID);
  auto& before = earlier.reports[0].instances->instances;
  auto& after = later.reports[0].instances->instances;
  const auto counts = [](std::int64_t lut, std::int64_t ff, std::int64_t ram = 0) {
    InstanceUsage::Counts c;
    c.lut = lut;
    c.ff = ff;
    c.ram = ram;
    return c;
  };
  before.push_back({"", {}, counts(100, 50)});
  after.push_back({"", {}, counts(112, 47)});
  // u0 stays the same and u1 to u9 gain as many LUTs as their number. u1 also gains RAM, which
  // doesn't move it up, since the order goes by LUTs.
  for (int i = 0; i < 10; ++i) {
    before.push_back({"u" + std::to_string(i), {}, counts(10, 1)});
    after.push_back({"u" + std::to_string(i), {}, counts(10 + i, 1, i == 1 ? 2 : 0)});
  }
  before.push_back({"gone", {}, counts(40, 4)});
  after.push_back({"fresh", {}, counts(3, 2)});
  const auto changes = buildChanges(earlier, later).value();
  // Lines are sorted by the size of the LUT change, whichever way it goes, so the instance that
  // lost 40 leads. The one with an empty path is shown as (top).
  EXPECT_EQ(changes.instances,
            (std::vector<std::string>{"gone gone (was LUT 40 FF 4)", "(top) LUT +12 FF -3", "u9 LUT +9 FF 0",
                                      "u8 LUT +8 FF 0", "u7 LUT +7 FF 0", "u6 LUT +6 FF 0", "u5 LUT +5 FF 0",
                                      "u4 LUT +4 FF 0"}));
  // Eight lines are shown. The four left over are u3, u2, u1 and fresh; u0 didn't change and isn't
  // counted.
  EXPECT_EQ(changes.moreInstances, 4);
  // LUT and FF are written even when they didn't change, RAM only when it did.
  EXPECT_EQ(instanceChangeLine({"u1", counts(10, 1), counts(11, 1, 2)}), "u1 LUT +1 FF 0 RAM +2");
  EXPECT_EQ(instanceChangeLine({"fresh", std::nullopt, counts(3, 2)}), "fresh new: LUT 3 FF 2");
  EXPECT_EQ(signedCount(0), "0");
  EXPECT_EQ(signedCount(-3), "-3");
}

}  // namespace
}  // namespace quarnel::AgentSummary
