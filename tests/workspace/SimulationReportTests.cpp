// The report of one simulation run: symbols, times, message rows and the
// tail of the output.

#include "workspace/WorkspaceTestSupport.hpp"

#include "workspace/SimulationReport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using SimulationRunStatus = SimulationRun::Status;
using Tone = BuildPresentation::Tone;
using Report = test::InUSEnglish;

// A failed run that has an outcome but no messages. The end time may be null, which is a different
// case from a run without any outcome.
SimulationRun runWith(std::optional<SimulationOutcome::EndTime> end) {
  SimulationRun run;
  run.testbench = "sim/tb.v";
  run.status = SimulationRunStatus::failed;
  run.duration = 0.04;
  run.outcome = SimulationOutcome{};
  run.outcome->endTime = std::move(end);
  return run;
}

TEST_F(Report, StatusSymbolsAndTimes) {
  // The three ways to fail share one symbol and tone. A cancelled run looks like one without a
  // verdict, since neither says whether the design works.
  const std::vector<std::tuple<SimulationRunStatus, std::string, Tone>> looks{
      {SimulationRunStatus::passed, "checkmark.circle.fill", Tone::green},  {SimulationRunStatus::failed, "xmark.octagon.fill", Tone::red},
      {SimulationRunStatus::compileFailed, "xmark.octagon.fill", Tone::red}, {SimulationRunStatus::timedOut, "xmark.octagon.fill", Tone::red},
      {SimulationRunStatus::noVerdict, "questionmark.circle", Tone::orange},  {SimulationRunStatus::cancelled, "questionmark.circle", Tone::orange}};
  for (const auto& [status, symbol, tone] : looks) {
    EXPECT_EQ(SimulationReport::statusSymbol(status), symbol);
    EXPECT_EQ(SimulationReport::statusTone(status), tone);
  }
  // The end time is a tick count and the length of a tick: 2500 ticks of 1 ns are 2.5 µs.
  EXPECT_EQ(SimulationReport::simulatedText(runWith(SimulationOutcome::EndTime{2500, "1ns"})),
            "\u00B7 simulated 2.5 \u00B5s");
  // The space keeps the timescale from being read, and the text is then left out instead of
  // showing a wrong time.
  EXPECT_EQ(SimulationReport::simulatedText(runWith(SimulationOutcome::EndTime{2500, "1 ns"})), std::nullopt);
  EXPECT_EQ(SimulationReport::simulatedText(runWith(std::nullopt)), std::nullopt);
  SimulationRun bare = runWith(std::nullopt);
  // With no outcome at all, the report must still give empty rows and a duration; it may not
  // assume that an outcome exists.
  bare.outcome.reset();
  EXPECT_EQ(SimulationReport::simulatedText(bare), std::nullopt);
  EXPECT_TRUE(SimulationReport::failureRows(bare).empty());
  // The duration has one decimal, so 0.04 s is shown as 0.0.
  EXPECT_EQ(SimulationReport::durationText(bare), "\u00B7 0.0 s");
}

TEST_F(Report, MessageRowsNameTheirPlaceAndOpenIt) {
  auto run = runWith(SimulationOutcome::EndTime{100, "1ns"});
  // The numbers after the file are the line and the tick. The second failure has a tick but no
  // file, so it gets neither a location nor a problem to open.
  run.outcome->failures = {{SimulationOutcome::Message::Kind::fail, "led is 9", "/p/sim/tb.v", 31, 40},
                           {SimulationOutcome::Message::Kind::fail, "no place", std::nullopt, std::nullopt, 7}};
  run.outcome->warnings = {{SimulationOutcome::Message::Kind::warning, "slow", "sim/tb.v", std::nullopt, std::nullopt}};
  const auto failures = SimulationReport::failureRows(run);
  ASSERT_EQ(failures.size(), 2u);
  // Message ticks use the timescale of the run's end time: 40 ticks of 1 ns are 40 ns.
  EXPECT_EQ(failures[0].time, "40 ns");
  EXPECT_EQ(failures[0].location, "tb.v:31");
  ASSERT_TRUE(failures[0].problem);
  EXPECT_EQ(failures[0].problem->file, "/p/sim/tb.v");
  EXPECT_EQ(failures[0].problem->tool, "vvp");
  EXPECT_FALSE(failures[1].problem);
  EXPECT_FALSE(failures[1].location);
  const auto warnings = SimulationReport::warningRows(run);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].symbol, "exclamationmark.triangle.fill");
  EXPECT_EQ(warnings[0].tone, Tone::orange);
  // The location uses the bare file name, and a missing line counts as 0.
  EXPECT_EQ(warnings[0].location, "tb.v:0");
  EXPECT_EQ(warnings[0].time, std::nullopt);

  // A timescale that doesn't read makes every time "0 s"; no end time shows none.
  run.outcome->endTime = SimulationOutcome::EndTime{100, "1 ns"};
  // An unreadable timescale differs from a missing end time: the row still shows a time, but it is
  // zero.
  EXPECT_EQ(SimulationReport::failureRows(run)[0].time, "0 s");
  run.outcome->endTime.reset();
  EXPECT_EQ(SimulationReport::failureRows(run)[0].time, std::nullopt);
}

TEST_F(Report, OutputKeepsTheLastFortyLines) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 41; ++i) lines.push_back("line " + std::to_string(i));
  // Forty lines are exactly the limit and must come through whole, without the ellipsis.
  const std::vector<std::string> forty(lines.begin(), lines.begin() + 40);
  const auto all = SimulationReport::outputText(forty);
  EXPECT_TRUE(all.starts_with("line 1\n"));
  EXPECT_TRUE(all.ends_with("\nline 40"));
  const auto cut = SimulationReport::outputText(lines);
  // With 41 lines the first is dropped and an ellipsis line takes its place, so the text still has
  // 41 lines.
  EXPECT_TRUE(cut.starts_with("\u2026\nline 2\n")) << cut;
  EXPECT_TRUE(cut.ends_with("\nline 41"));
  // An empty first line is kept as a line, so the text begins with its line break.
  EXPECT_EQ(SimulationReport::outputText({"", "b"}), "\nb");
}

}  // namespace
}  // namespace quarnel
