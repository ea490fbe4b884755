// The report's seed sweep section: one row per placement, and the line that
// keeps the packed seed for later builds.

#include "workspace/WorkspaceTestSupport.hpp"

#include "workspace/BuildModel.hpp"
#include "workspace/SeedSweepSection.hpp"

#include "support/UsableCores.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Tone = BuildPresentation::Tone;
using Clock = BuildReport::ClockTiming;
using Sweep = test::InUSEnglish;

// Builds one placement's result. The defaults describe a run that finished and reported its
// timing; passing false and true for the last two describes a cancelled run that has no report.
SeedSweep::Outcome outcome(std::optional<std::int64_t> seed, std::vector<Clock> clocks, bool reported = true,
                           bool cancelled = false) {
  SeedSweep::Outcome o;
  o.candidate.seed = seed;
  o.clocks = std::move(clocks);
  o.reported = reported;
  o.cancelled = cancelled;
  return o;
}

TEST_F(Sweep, RowsMarkPackedAndBestAndShowTheLimitingClock) {
  SeedSweep::Record record;
  // The first outcome has two clocks so that the limiting one has to be worked out: 100 against 95
  // is about +5.3%, 50 against 50 is 0%, so "slow" limits although it is listed second.
  record.outcomes = {
      outcome(std::nullopt, {{"clk$SB_IO_IN_$glb_clk", 100, 95}, {"slow", 50, 50}}),  // slow's margin is 0
      outcome(1, {{"a", 90, 95}}),
      outcome(2, {{"a", 30, std::nullopt}, {"b", 20, std::nullopt}}),  // no targets: the first clock
      outcome(3, {}),
      outcome(4, {}, false, true),
  };
  // Seed 1 is the packed placement, while the null best seed points at the default-seed placement.
  // Null is a real candidate here, so row 0 must get the best mark.
  record.chosen = {1};
  record.best = {std::nullopt};
  record.parallel = 3;
  EXPECT_EQ(SeedSweepSection::subtitle(record), "5 placements, 3 at a time");
  const auto rows = SeedSweepSection::rows(record);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], (SeedSweepSection::Row{std::nullopt, false, true, "Default seed", "slow 50.00 MHz", false, "+0.0%",
                                            Tone::secondary, true}));
  // The margin is relative to the target: (90 - 95) / 95 is -5.26%, shown as "-5.3%" in orange.
  EXPECT_EQ(rows[1], (SeedSweepSection::Row{1, true, false, "Seed 1", "a 90.00 MHz", false, "-5.3%", Tone::orange, false}));
  // Without targets there is no margin to compare, so the first listed clock is shown even though
  // "b" is slower, and the row still counts as meeting timing.
  EXPECT_EQ(rows[2].clock, "a 30.00 MHz");
  EXPECT_EQ(rows[2].margin, "");
  EXPECT_TRUE(rows[2].meetsTiming);
  EXPECT_EQ(rows[3].clock, "no clock");
  EXPECT_TRUE(rows[3].clockIsNote);
  // A placement that reported no clocks has nothing to miss, so it meets timing; the cancelled one
  // below never reported and doesn't.
  EXPECT_TRUE(rows[3].meetsTiming);
  EXPECT_EQ(rows[4].clock, "didn't place and route");
  EXPECT_FALSE(rows[4].meetsTiming);
  EXPECT_TRUE(SeedSweepSection::rows({}).empty());
  // An empty record has no placement that meets timing, so this holds with no outcomes at all.
  EXPECT_TRUE(SeedSweep::Record{}.noneMeetsTiming());
}

TEST_F(Sweep, TheKeepLineComparesTheProjectSeedWithThePackedOne) {
  struct Case {
    std::optional<std::int64_t> project, chosen;
    SeedSweepSection::KeepLine line;
  };
  // Equal seeds, including two null ones, give a plain statement. Different seeds give an action
  // with its flag set, and the seed to store. Going back to the default seed stores null, so a
  // null seed alone doesn't mean that nothing is offered.
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt, {"Builds use the default seed."}},
      {3, 3, {"Builds use seed 3."}},
      {3, std::nullopt, {"Use the Default Seed for Builds", true, std::nullopt}},
      {std::nullopt, 5, {"Use Seed 5 for Builds", true, 5}},
      {2, 5, {"Use Seed 5 for Builds", true, 5}},
  };
  for (const auto& [project, chosen, line] : cases) {
    SeedSweep::Record record;
    record.chosen = {chosen};
    EXPECT_EQ(SeedSweepSection::keepLine(project, record), line) << line.text;
  }
}

TEST_F(Sweep, TheSheetNamesTheProjectSeedAmongThePlacements) {
  EXPECT_EQ(SeedSweepSection::sheetParallelText(1, std::nullopt),
            "1 at a time on this computer. The project's current setting (the default seed) is one of them, so the "
            "sweep can't pick anything worse than it.");
  EXPECT_TRUE(SeedSweepSection::sheetParallelText(6, 12345).starts_with("6 at a time on this computer. The project's "
                                                                        "current setting (seed 12345) is"));
}

TEST(SweepParallelism, OneWithoutAProjectAndNeverMoreThanTheCandidates) {
  ManualExecutor main;
  auto model = WorkspaceModel::create("/nonexistent", main);
  // No project is set yet, so sixteen candidates still get a parallelism of one.
  EXPECT_EQ(model->builds().sweepParallelism(16), 1);
  ProjectFile file;
  file.project.target = {"ice40", "hx1k", "tq144", std::nullopt};
  model->project.set(file);
  for (const std::int64_t count : {1, 2, 4, 8, 16, 40}) {
    const auto parallel = model->builds().sweepParallelism(count);
    EXPECT_GE(parallel, 1);
    // The clamp makes the upper bound 2 for a count of 1, 8 for 8, and 16 for 40.
    EXPECT_LE(parallel, std::clamp<std::int64_t>(count, 2, 16));
    // The bound leaves two cores free: 8 usable cores allow at most 6. The signed cast keeps the
    // subtraction from wrapping, so a single core gives -1, which the maximum raises to 1.
    EXPECT_LE(parallel, std::max<std::int64_t>(std::int64_t(usableCores()) - 2, 1));
  }
}

}  // namespace
}  // namespace quarnel
