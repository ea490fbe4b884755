/*
 * Checks the condensed report that AgentSummary::simulationSummary makes from a run and, if there
 * is one, the run before it. Failed checks, other problems and output lines go into separate
 * lists, each with a limit and a count of what was left out, and a failure shown as a check must
 * not turn up again in the other two. Most runs start from failedRun and are then changed to reach
 * one limit or exception. The formatting of times is tested by itself, as the summary depends on
 * it for failures and for the end time.
 */
#include "simulation/SimulationSummary.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Status = SimulationRun::Status;
using Message = SimulationOutcome::Message;
using S = BuildDiagnostic::Severity;

// Counts pieces, not bytes: "é" takes two bytes in UTF-8, so 299 pieces are 299 characters but 598
// bytes.
std::string repeated(std::size_t count, std::string_view piece = "x") {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

SimulationRun failedRun(std::size_t failures) {
  SimulationRun run;
  run.id = *Uuid::parse("0A1B2C3D-0000-4000-8000-00000000ABCD");
  run.testbench = "sim/tb.v";
  run.status = Status::failed;
  run.duration = 2.25;
  run.vcd = "build/sim/tb.vcd";
  SimulationOutcome outcome;
  outcome.verdict = SimulationOutcome::Verdict::failed;
  for (std::size_t i = 0; i < failures; ++i)
    outcome.failures.push_back({Message::Kind::fail, "FAIL check " + std::to_string(i), "sim/tb.v",
                                std::int64_t(10 + i), 100 * i});
  outcome.endTime = SimulationOutcome::EndTime{1500, "1ns"};
  run.outcome = outcome;
  return run;
}

TEST(FormatTime, WritesFourSignificantDigitsInTheLargestUnit) {
  // The input is in femtoseconds, so 1500e6 is 1.5 µs. Zero, negative values and NaN all give "0
  // s", and values below 1 stay in the smallest unit. The unit is chosen before rounding: 999.99e3
  // is still under a nanosecond, so it rounds to "1000 ps" and not to "1 ns".
  const std::vector<std::pair<double, std::string>> cases{
      {0, "0 s"},           {-5, "0 s"},        {std::nan(""), "0 s"},  {0.5, "0.5 fs"},
      {1, "1 fs"},          {1500e6, "1.5 µs"}, {10.24e9, "10.24 µs"}, {123456e6, "123.5 µs"},
      {2e15, "2 s"},        {999.99e3, "1000 ps"}};
  for (const auto& [femtoseconds, text] : cases) EXPECT_EQ(formatTime(femtoseconds), text) << femtoseconds;
}

TEST(SimulationSummary, FailedChecksAreListedOnceWithPlaceAndTime) {
  // Nine failures are one more than the list holds, which makes moreFailures 1.
  auto run = failedRun(9);
  run.diagnostics.push_back({S::warning, "implicit net", "src/top.v", 4, 2, "iverilog", std::nullopt});
  run.outcome->warnings.push_back({Message::Kind::warning, "slow clock", std::nullopt, std::nullopt, std::nullopt});
  // "FAIL check 8" is the ninth failure and isn't listed, but it must leave the output too: lines
  // are matched against all failures, not just those shown.
  run.outcome->output = {"FAIL check 0", "hello", "FAIL check 8"};
  SimulationRun previous;
  previous.status = Status::passed;

  const auto summary = AgentSummary::simulationSummary(run, previous);
  EXPECT_EQ(summary.id, "0a1b2c3d-0000-4000-8000-00000000abcd");
  // One decimal is kept, and the half in 2.25 rounds up.
  EXPECT_EQ(summary.seconds, 2.3);
  EXPECT_EQ(summary.simulatedTime, "1.5 µs");
  ASSERT_TRUE(summary.failures);
  ASSERT_EQ(summary.failures->size(), 8u);
  EXPECT_EQ(summary.failures->at(1), (AgentSummary::Check{"FAIL check 1", "sim/tb.v:11", "100 ns"}));
  EXPECT_EQ(summary.moreFailures, 1);
  // The failures are not repeated among the problems or the output.
  ASSERT_TRUE(summary.problems);
  EXPECT_EQ(*summary.problems,
            (std::vector<AgentSummary::Problem>{{S::warning, "implicit net", "src/top.v:4", "iverilog", std::nullopt},
                                                {S::warning, "slow clock", std::nullopt, "vvp", std::nullopt}}));
  EXPECT_FALSE(summary.moreProblems);
  EXPECT_EQ(summary.output, (std::vector<std::string>{"hello"}));
  EXPECT_EQ(summary.previousStatus, Status::passed);

  const auto json = JsonOut().encode(summary);
  EXPECT_EQ(json["status"], "failed");
  EXPECT_EQ(json["previousStatus"], "passed");
  EXPECT_FALSE(json.contains("moreProblems"));
  AgentSummary::SimulationSummary decoded;
  JsonIn in(json);
  in.read(decoded);
  // Absent members are left out of the JSON, and reading it back must restore them as absent.
  EXPECT_EQ(decoded, summary);
}

TEST(SimulationSummary, ListsAreCappedAndCountTheRest) {
  // The counts sit on both sides of two limits: 6 and 7 for problems, 20 and 21 for output. The 8
  // adds a full list of failures with nothing left over.
  for (const std::size_t count : {6u, 7u, 20u, 21u, 8u}) {
    auto run = failedRun(count == 8 ? 8 : 0);
    // This status adds a note to the problems, so there is one more than the diagnostics: 21 of
    // them give 21 + 1 - 6 = 16 left out.
    run.status = Status::noVerdict;
    for (std::size_t i = 0; i < count; ++i) {
      run.diagnostics.push_back({S::error, "error " + std::to_string(i), std::nullopt, std::nullopt, std::nullopt,
                                 "iverilog", std::nullopt});
      run.outcome->output.push_back("line " + std::to_string(i));
    }
    const auto summary = AgentSummary::simulationSummary(run, std::nullopt);
    EXPECT_EQ(summary.problems->size(), 6u) << count;
    // The run's own diagnostics, then the note on the missing verdict.
    EXPECT_EQ(summary.moreProblems, std::optional<std::int64_t>(count + 1 - 6)) << count;
    EXPECT_EQ(summary.output->size(), std::min<std::size_t>(count, 20)) << count;
    // The end of the output survives the cut, as that is where the last line printed is.
    EXPECT_EQ(summary.output->back(), "line " + std::to_string(count - 1));
    EXPECT_EQ(summary.moreOutput, count > 20 ? std::optional<std::int64_t>(count - 20) : std::nullopt) << count;
    if (count == 8) {
      EXPECT_EQ(summary.failures->size(), 8u);
      EXPECT_FALSE(summary.moreFailures);
    }
  }
}

TEST(SimulationSummary, ACompileFailureGivesItsDiagnosticsOnly) {
  SimulationRun run;
  run.testbench = "sim/tb.v";
  run.diagnostics.push_back({S::error, "syntax error", "sim/tb.v", 3, std::nullopt, "iverilog", std::nullopt});
  // The run serves as its own predecessor; with the status unchanged, previousStatus stays absent.
  const auto summary = AgentSummary::simulationSummary(run, run);
  EXPECT_EQ(summary.problems,
            (std::vector<AgentSummary::Problem>{{S::error, "syntax error", "sim/tb.v:3", "iverilog", std::nullopt}}));
  EXPECT_FALSE(summary.failures || summary.output || summary.simulatedTime || summary.previousStatus || summary.vcd);
  const auto json = JsonOut().encode(summary);
  EXPECT_EQ(json.size(), 5u) << json.dump();
}

TEST(SimulationSummary, LongTextsAreCutInCharactersButMatchedWhole) {
  auto run = failedRun(0);
  // A text may have 300 characters with the ellipsis included, so 301 characters become 299 and
  // "…", while exactly 300 stay whole. The cut must fall between characters, as cutting at a byte
  // could split an "é".
  const auto longFailure = repeated(299, "é") + "xy";  // 301 characters
  run.outcome->failures.push_back({Message::Kind::fail, longFailure, std::nullopt, std::nullopt, 7});
  run.outcome->failures.push_back({Message::Kind::error, repeated(300), "tb.v", std::nullopt, std::nullopt});
  // "cycles" is no timescale, so a failure's time falls back to plain ticks and the simulated time
  // is left out.
  run.outcome->endTime->unit = "cycles";
  // The first line equals a failure in full and is removed, although the summary shows that
  // failure shortened. The second is one character longer than the other failure, so it is no
  // match and stays.
  run.outcome->output = {longFailure, repeated(301)};
  run.status = Status::timedOut;

  const auto summary = AgentSummary::simulationSummary(run, std::nullopt);
  EXPECT_EQ(summary.failures->at(0).text, repeated(299, "é") + "…");
  EXPECT_EQ(summary.failures->at(0).time, "7 ticks");
  EXPECT_EQ(summary.failures->at(1).text, repeated(300));
  EXPECT_EQ(summary.failures->at(1).at, "tb.v");
  EXPECT_FALSE(summary.failures->at(1).time);
  EXPECT_FALSE(summary.simulatedTime);
  EXPECT_EQ(summary.output, (std::vector<std::string>{repeated(299) + "…"}));
  // Only the note of the timed-out run remains: a vvp error that is no check.
  ASSERT_EQ(summary.problems->size(), 1u);
  EXPECT_EQ(summary.problems->at(0).message, "The simulation didn't finish in time (no $finish?)");
  EXPECT_EQ(summary.seconds, 2.3);
  run.duration = 2.24;
  EXPECT_EQ(AgentSummary::simulationSummary(run, std::nullopt).seconds, 2.2);
}

}  // namespace
}  // namespace quarnel
