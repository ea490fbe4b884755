/*
 * Checks the parts of a seed sweep that need no running tool: which seeds are tried, how much
 * memory one needs, where its files go, how the placer's arguments change, which outcome wins and
 * how a record is stored as JSON. A candidate without a seed is the default run, and it has its
 * own folder, its own arguments and its own identity throughout. The ranking tests build their
 * outcomes with outcome(), which gives each a single clock.
 */
#include "flow/BuildPlan.hpp"
#include "flow/SeedSweep.hpp"

#include "BuildFixtures.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quarnel {
namespace {

using Candidate = SeedSweep::Candidate;

// Reduces candidates to their bare seeds, with nullopt for the default, so that a test can compare
// them with a short literal list.
std::vector<std::optional<std::int64_t>> seeds(const std::vector<Candidate>& list) {
  std::vector<std::optional<std::int64_t>> out;
  for (const auto& c : list) out.push_back(c.seed);
  return out;
}

TEST(SeedSweep, Candidates) {
  using S = std::vector<std::optional<std::int64_t>>;
  // The current setting comes first, then the lowest seeds from 1 upwards that aren't in the list
  // yet. A count of 1 still gives two candidates, or there would be nothing to compare.
  EXPECT_EQ(seeds(SeedSweep::candidates({}, 1)), (S{std::nullopt, 1}));
  EXPECT_EQ(seeds(SeedSweep::candidates({1}, 3)), (S{1, 2, 3}));
  EXPECT_EQ(seeds(SeedSweep::candidates({2}, 4)), (S{2, 1, 3, 4}));
  // A count of 40 is cut to 16: the default and seeds 1 to 15.
  const auto many = SeedSweep::candidates({}, 40);
  ASSERT_EQ(many.size(), 16u);
  EXPECT_EQ(many.back().seed, 15);
}

// The figures are fractions of a GiB cut down to whole bytes: 0.3 GiB is 322122547.2 bytes and
// gives 322122547. Changing a factor or the rounding changes these numbers.
TEST(SeedSweep, MemoryPerSeed) {
  EXPECT_EQ(SeedSweep::memoryPerSeed("ice40", "hx1k"), 322122547u);
  EXPECT_EQ(SeedSweep::memoryPerSeed("machxo2", "x"), 483183820u);
  EXPECT_EQ(SeedSweep::memoryPerSeed("gowin", "x"), 241591910u);
  EXPECT_EQ(SeedSweep::memoryPerSeed("xilinx7", "XC7K325T"), 6281389670u);
  EXPECT_EQ(SeedSweep::memoryPerSeed("xilinx7", "xc7a35t"), 1771674009u);
  EXPECT_EQ(SeedSweep::memoryPerSeed("gatemate", "x"), 3543348019u);
  // Family names are matched with their letter case: "ICE40" gets the same figure as gatemate, not
  // the small one of ice40.
  EXPECT_EQ(SeedSweep::memoryPerSeed("ICE40", "x"), 3543348019u);
}

TEST(SeedSweep, FoldersAndPaths) {
  EXPECT_EQ(SeedSweep::seedLogPath({}), "build/.seeds/default/placeAndRoute.log");
  EXPECT_EQ(SeedSweep::keptFilePath("build/routed.json", {3}), "build/.seeds/seed-3/routed.json");
  BuildPlan plan;
  plan.artifacts = {"build", "build/top.json", "build/placed.json", "build/top.bin", "build/report.json"};
  EXPECT_EQ(plan.sweepKeptFiles(), (std::vector<std::string>{"build/report.json", "build/placed.json"}));
  // Setting the part adds the routed design as a further file to keep, after the report and the
  // placement.
  plan.openXC7Part = "xc7a35tcsg324-1";
  EXPECT_EQ(plan.sweepKeptFiles().back(), "build/routed.json");
}

TEST(SeedSweep, StepForSeed) {
  BuildPlan plan;
  plan.artifacts = {"build", "build/top.json", "build/placed.json", "build/top.bin", "build/report.json"};
  // The arguments hold the awkward cases: an old seed, a kept file behind --json, one joined to
  // its option by "=", and a path that isn't kept and must stay as it is.
  const BuildPlan::Step step{BuildPlan::Phase::placeAndRoute, "nextpnr-ecp5",
                             {"--json", "build/report.json", "--seed", "9", "--write", "build/placed.json",
                              "--report=build/report.json", "--pcf=build/other.pcf"}};
  // Paths are replaced by their value, whatever option they follow. The old seed goes, and the new
  // one is put right before --json.
  EXPECT_EQ(step.forSeed(plan, {5}).arguments,
            (std::vector<std::string>{"--seed", "5", "--json", "build/.seeds/seed-5/report.json", "--write",
                                      "build/.seeds/seed-5/placed.json", "--report=build/.seeds/seed-5/report.json",
                                      "--pcf=build/other.pcf"}));
  // The default run loses the old seed and gets none, but still writes to a folder of its own.
  EXPECT_EQ(step.forSeed(plan, {}).arguments,
            (std::vector<std::string>{"--json", "build/.seeds/default/report.json", "--write",
                                      "build/.seeds/default/placed.json",
                                      "--report=build/.seeds/default/report.json", "--pcf=build/other.pcf"}));
  // Without --json the seed goes to the end.
  const BuildPlan::Step noJson{BuildPlan::Phase::placeAndRoute, "nextpnr-ice40", {"--asc", "x.asc"}};
  EXPECT_EQ(noJson.forSeed(plan, {2}).arguments, (std::vector<std::string>{"--asc", "x.asc", "--seed", "2"}));
}

// Leaves exitStatus and logPath unset; the JSON test relies on the missing status.
SeedSweep::Outcome outcome(Candidate c, double achieved, std::optional<double> target, bool cancelled = false,
                           bool reported = true) {
  SeedSweep::Outcome o;
  o.candidate = c;
  o.cancelled = cancelled;
  o.reported = reported;
  o.clocks = {{"clk", achieved, target}};
  return o;
}

TEST(SeedSweep, PickBest) {
  EXPECT_EQ(SeedSweep::pickBest({}), std::nullopt);
  // A cancelled run loses even with the better clock, 120 against 95.
  EXPECT_EQ(SeedSweep::pickBest({outcome({}, 120, 100, true), outcome({1}, 95, 100)}), Candidate{1});
  EXPECT_EQ(SeedSweep::pickBest({outcome({}, 99.9, 100), outcome({1}, 101, 100)}), Candidate{1});
  EXPECT_EQ(SeedSweep::pickBest({outcome({}, 103, 100), outcome({1}, 104, 100)}), Candidate{1});
  // Equal summaries: the first outcome stays; later ones go by the lower seed.
  EXPECT_EQ(SeedSweep::pickBest({outcome({7}, 104, 100), outcome({1}, 104, 100)}), Candidate{7});
  // The default at 0.90 drops out, then seeds 4 and 2 tie at 1.04 and the lower seed wins.
  EXPECT_EQ(SeedSweep::pickBest({outcome({}, 90, 100), outcome({4}, 104, 100), outcome({2}, 104, 100)}),
            Candidate{2});
  // Neither good: the summary still decides.
  EXPECT_EQ(SeedSweep::pickBest({outcome({}, 50, 100, true), outcome({1}, 60, 100, false, false)}), Candidate{1});
}

TEST(SeedSweep, TimingSummaries) {
  const auto noTarget = outcome({}, 50, std::nullopt);
  EXPECT_EQ(SeedSweep::clockSummary(noTarget), std::nullopt);
  EXPECT_TRUE(noTarget.meetsTiming());
  // A target of 0 counts as no target, which also avoids a division by zero.
  EXPECT_EQ(SeedSweep::clockSummary(outcome({}, 50, 0)), std::nullopt);
  EXPECT_FALSE(outcome({}, 150, 100, false, false).meetsTiming());
  // A clock without a target can't miss it, so this run meets its timing and beats one that
  // reaches 0.99.
  EXPECT_EQ(SeedSweep::pickBest({outcome({}, 50, std::nullopt), outcome({1}, 99, 100)}), Candidate{});

  SeedSweep::Record record;
  EXPECT_TRUE(record.noneMeetsTiming());
  // Reaching the target exactly, 100 of 100, counts as meeting it.
  record.outcomes = {outcome({}, 99, 100), outcome({1}, 100, 100)};
  EXPECT_FALSE(record.noneMeetsTiming());

  // Timed at a lowered 6 MHz on a clock the board runs at 12: each seed is
  // judged, compared and summed up at 12, as its build is.
  auto onTheBoard = [](Candidate c, double achieved) {
    auto o = outcome(c, achieved, 6);
    o.clocks.front().boardMHz = 12;
    return o;
  };
  const auto slow = onTheBoard({}, 9.65), fast = onTheBoard({1}, 12.5);
  EXPECT_FALSE(slow.meetsTiming());
  EXPECT_DOUBLE_EQ(*SeedSweep::clockSummary(slow), 9.65 / 12);
  EXPECT_TRUE(fast.meetsTiming());
  EXPECT_EQ(SeedSweep::pickBest({slow, fast}), Candidate{1});
  // At the board's 12 MHz the first seed reaches 11 / 12 = 0.92 and fails, while the other reaches
  // 10 / 9 = 1.11. Judged at 6 MHz, the first would win with 1.83.
  EXPECT_EQ(SeedSweep::pickBest({onTheBoard({}, 11), outcome({1}, 10, 9)}), Candidate{1})
      << "a seed meeting its target beats one that passes only the lowered target";
  record.outcomes = {slow, onTheBoard({2}, 11.9)};
  EXPECT_TRUE(record.noneMeetsTiming());
}

TEST(SeedSweep, RecordJson) {
  SeedSweep::Record record{{outcome({}, 99, 100), outcome({3}, 101, 100)}, {3}, {3}, 2};
  record.outcomes[0].exitStatus = 0;
  record.outcomes[1].logPath = SeedSweep::seedLogPath({3});
  const Json json = encodeJson(record);
  EXPECT_EQ(json["outcomes"][0]["candidate"], Json::object());
  EXPECT_EQ(json["best"], Json::parse(R"({"seed": 3})"));
  // An optional that isn't set is left out of the JSON, and decoding has to bring it back as unset
  // for the round trip to compare equal.
  EXPECT_FALSE(json["outcomes"][1].contains("exitStatus"));
  EXPECT_EQ(decodeJson<SeedSweep::Record>(json).value(), record);
  // "reported" is required: a record without it is refused, not filled with a default.
  Json broken = json;
  broken["outcomes"][0].erase("reported");
  EXPECT_FALSE(decodeJson<SeedSweep::Record>(broken).has_value());

  // The two 1s fall together, while the default and seed 0 stay apart, which leaves 3.
  std::unordered_set<Candidate> set{{}, {1}, {1}, {0}};
  EXPECT_EQ(set.size(), 3u);
}

}  // namespace
}  // namespace quarnel
