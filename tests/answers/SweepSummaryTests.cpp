/*
 * Checks how the outcomes of a seed sweep become the agent's answer. The outcome helper builds one
 * finished run, sweepPlacement reduces it to its tightest clock with a margin, and sweepSummary
 * gathers a record's runs into one answer. Some results also go through answerJson or answerText,
 * since a value JSON can't hold would lose the whole answer. The last test covers the other
 * direction, seed text read into a candidate.
 */
#include "answers/AnswerEncoding.hpp"
#include "answers/SweepSummary.hpp"

#include <gtest/gtest.h>

namespace quarnel::AgentSummary {
namespace {

// reported is true even for a cancelled run, so cancelled alone must make it count as not placed.
SeedSweep::Outcome outcome(std::optional<std::int64_t> seed, std::vector<BuildReport::ClockTiming> clocks,
                           bool cancelled = false) {
  SeedSweep::Outcome o;
  o.candidate.seed = seed;
  o.reported = true;
  o.cancelled = cancelled;
  o.clocks = std::move(clocks);
  return o;
}

TEST(AgentSweep, PlacementsShowTheTightestClock) {
  // The ratio to the target decides, not the frequency: 52.187 / 50 is 1.044 against 1.2 for fast,
  // so slow wins with a margin of 4.4 percent. The name loses its $io$ and _IBUF wrapping.
  const auto p = sweepPlacement(outcome(3, {{"fast", 120, 100}, {"$io$slow_IBUF", 52.187, 50}, {"free", 10, {}}}));
  EXPECT_EQ(p, (SweepPlacement{"3", true, true, "slow", 52.19, 50.0, 4.4}));
  EXPECT_EQ(sweepPlacement(outcome(-2, {{"a", 45, 50}})).marginPercent, -10.0);
  // Equal ratios keep the earlier clock; untargeted or zero targets never win.
  EXPECT_EQ(sweepPlacement(outcome(1, {{"a", 50, 50}, {"b", 100, 100}})).clock, "a");
  EXPECT_EQ(sweepPlacement(outcome(1, {{"a", 80, {}}, {"b", 60, 0}, {"c", 10, 20}})).clock, "c");
  // A margin over a zero target would be a division by zero, so it is left empty.
  const auto zero = sweepPlacement(outcome(1, {{"z", 0, 0}, {"free", 10, {}}}));
  EXPECT_EQ(zero, (SweepPlacement{"1", true, true, "z", 0.0, 0.0, std::nullopt}));
  EXPECT_TRUE(answerJson(zero)) << "a zero target must not make the answer unwritable";

  // Timed at a lowered 6 MHz, run by the board at 12: judged at 12.
  const auto board = sweepPlacement(outcome(2, {{"fast", 30, 15}, {"clk_g", 9.65, 6, std::nullopt, 12}}));
  // 9.65 against 12 is -19.6 percent and misses timing; against the lowered 6 it would pass by
  // 60.8.
  EXPECT_EQ(board, (SweepPlacement{"2", true, false, "clk_g", 9.65, 6.0, -19.6, 12.0}));
  EXPECT_NE(answerJson(board)->dump().find(R"("boardMHz":12.0)"), std::string::npos) << answerJson(board)->dump();
}

TEST(AgentSweep, PlacementsWithoutClocksOrCancelled) {
  EXPECT_EQ(sweepPlacement(outcome(std::nullopt, {})), (SweepPlacement{"default", true, true}));
  // 90 against 50 would meet timing, but a cancelled run may claim neither.
  const auto cancelled = sweepPlacement(outcome(5, {{"a", 90, 50}}, true));
  EXPECT_FALSE(cancelled.placed || cancelled.meetsTiming);
  // With no target there is no ratio to compare: the first clock is shown, though b is slower.
  const auto untargeted = sweepPlacement(outcome(5, {{"a", 90, {}}, {"b", 80, {}}}));
  EXPECT_EQ(untargeted, (SweepPlacement{"5", true, true, "a", 90.0, std::nullopt, std::nullopt}));
}

TEST(AgentSweep, SummaryFlagsOnlyWhenTrue) {
  SeedSweep::Record record;
  // Seed 1 misses its target, 40 of 50, and seed 2 meets it, so one good run is enough to keep
  // noneMeetsTiming out.
  record.outcomes = {outcome(1, {{"a", 40, 50}}), outcome(2, {{"a", 60, 50}})};
  record.chosen.seed = 2;
  record.parallel = 2;
  const auto summary = sweepSummary(record);
  EXPECT_EQ(summary.packed, "2");
  EXPECT_EQ(summary.best, "default");
  EXPECT_EQ(summary.noneMeetsTiming, std::nullopt);
  EXPECT_EQ(answerJson(summary)->contains("keptForBuilds"), false);
  // Removes the only run that met timing. An empty list, below, counts as none meeting it too.
  record.outcomes.pop_back();
  EXPECT_EQ(sweepSummary(record).noneMeetsTiming, true);
  record.outcomes.clear();
  EXPECT_EQ(answerText(sweepSummary(record)).value(),
            R"({"best":"default","noneMeetsTiming":true,"packed":"2","parallel":2,"placements":[]})");
}

TEST(AgentSweep, SeedTexts) {
  using C = SeedSweep::Candidate;
  // Spaces, tabs and case are ignored around the word, but a line break is refused.
  // 9223372036854775808 is one past the largest 64-bit value and must fail, not wrap.
  const std::pair<std::string, std::optional<C>> cases[] = {
      {" DeFault\t", C{}},          {"default", C{}},     {"+7", C{7}},  {"-3", C{-3}}, {"42", C{42}},
      {"7a", std::nullopt},         {"", std::nullopt},   {"\n7", std::nullopt},
      {"9223372036854775808", std::nullopt},              {"-9223372036854775808", C{INT64_MIN}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(seedCandidate(text), expected) << text;
}

}  // namespace
}  // namespace quarnel::AgentSummary
