/*
 * Checks how simulation runs are kept as JSON records under build/.reports/sim and how a run turns
 * its diagnostics, messages and status into one list of problems. The runs come from runAt, which
 * gives each a random id and a start time at a chosen second. The history tests save runs into a
 * temporary project, then look both at the files on disk and at what load returns, since pruning,
 * ordering and skipping show up in different places. The problem tests need no folder and work on
 * a run in memory.
 */
#include "simulation/SimulationHistory.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Status = SimulationRun::Status;
using Severity = BuildDiagnostic::Severity;

// The base of 1'800'000'000 seconds is 2027-01-15T08:00:00Z, so second 5 must appear in a record
// as 08:00:05Z. A run whose compilation failed gets one command line and no outcome; with another
// status it gets the vvp line and an outcome too.
SimulationRun runAt(std::int64_t second, Status status = Status::passed) {
  SimulationRun run;
  run.id = Uuid::random();
  run.started = Date{std::chrono::seconds{1'800'000'000 + second}};
  run.testbench = "sim/counter_tb.v";
  run.module = "counter_tb";
  run.status = status;
  run.commandLines = {"iverilog -g2012 sim/counter_tb.v"};
  run.logPath = SimulationRun::logPathFor(run.id);
  run.duration = 0.25;
  if (status != Status::compileFailed) {
    SimulationOutcome outcome;
    outcome.output = {"PASS"};
    outcome.dumpFile = "tb.vcd";
    outcome.endTime = SimulationOutcome::EndTime{1000, "1ps"};
    run.outcome = outcome;
    run.commandLines.push_back("vvp -n build/sim/counter_tb.vvp");
  }
  return run;
}

TEST(SimulationRun, RoundTripsThroughItsRecord) {
  test::TempFolder folder;
  const auto history = SimulationHistory::forProject(folder.path());
  auto run = runAt(5);
  run.vcd = "tb.vcd";
  run.diagnostics = {{Severity::warning, "w", "tb.v", 3, std::nullopt, "iverilog", std::nullopt}};
  ASSERT_TRUE(history.save(run));
  // The file name uses the id in lower case while the record inside holds it in upper case, so the
  // two spellings can't be swapped when looking for a run.
  const auto name = run.id.lowerText() + ".json";
  const std::string text = folder.read("build/.reports/sim/" + name);
  EXPECT_NE(text.find(run.id.upperText()), std::string::npos);
  EXPECT_NE(text.find("\"started\" : \"2027-01-15T08:00:05Z\""), std::string::npos);
  EXPECT_FALSE(text.ends_with("\n"));
  EXPECT_EQ(history.load(), std::vector{run});

  const auto failed = runAt(6, Status::compileFailed);
  ASSERT_TRUE(history.save(failed));
  const std::string failedText = folder.read("build/.reports/sim/" + failed.id.lowerText() + ".json");
  // An absent outcome leaves its key out of the record instead of writing a null.
  EXPECT_EQ(failedText.find("\"outcome\""), std::string::npos);
}

TEST(SimulationRun, ListsItsProblems) {
  auto run = runAt(0, Status::timedOut);
  run.diagnostics = {{Severity::error, "syntax", "tb.v", 1, std::nullopt, "iverilog", BuildDiagnostic::Code::syntaxError}};
  run.outcome->failures = {{SimulationOutcome::Message::Kind::error, "bad", "tb.v", 12, 500}};
  run.outcome->warnings = {{SimulationOutcome::Message::Kind::warning, "careful", std::nullopt, std::nullopt, 3}};
  // The order is part of the contract: the run's own diagnostics, then failures, then warnings,
  // and last the note that follows from the status. The message times 500 and 3 have no place in a
  // diagnostic and are dropped.
  const std::vector<BuildDiagnostic> expected{
      run.diagnostics[0],
      {Severity::error, "bad", "tb.v", 12, std::nullopt, "vvp", std::nullopt},
      {Severity::warning, "careful", std::nullopt, std::nullopt, std::nullopt, "vvp", std::nullopt},
      {Severity::error, "The simulation didn't finish in time (no $finish?)", "sim/counter_tb.v", std::nullopt,
       std::nullopt, "vvp", std::nullopt},
  };
  EXPECT_EQ(run.problems(), expected);

  run.status = Status::noVerdict;
  EXPECT_EQ(run.problems().back(), (BuildDiagnostic{Severity::warning, "The testbench finished without printing PASS or FAIL",
                                                    "sim/counter_tb.v", std::nullopt, std::nullopt, "vvp", std::nullopt}));
  run.status = Status::passed;
  // A passed run adds no note, so one diagnostic, one failure and one warning make 3; without the
  // outcome just the diagnostic is left.
  EXPECT_EQ(run.problems().size(), 3u);
  run.outcome.reset();
  EXPECT_EQ(run.problems().size(), 1u);
}

// Icarus prints "FATAL: tb.v:28: " for $fatal(1): the place, no words.
TEST(SimulationRun, SeverityTasksWithoutAMessageStillSayWhatHappened) {
  using Kind = SimulationOutcome::Message::Kind;
  auto run = runAt(0, Status::failed);
  // The text of a single space counts as no message, like the empty one, and gets the stock
  // sentence for its kind.
  run.outcome->failures = {{Kind::fatal, "", "tb.v", 28, 100}, {Kind::error, " ", "tb.v", 30, 100}};
  run.outcome->warnings = {{Kind::warning, "", "tb.v", 31, 100}};
  const std::vector<BuildDiagnostic> expected{
      {Severity::error, "$fatal stopped the simulation here", "tb.v", 28, std::nullopt, "vvp", std::nullopt},
      {Severity::error, "$error was called here", "tb.v", 30, std::nullopt, "vvp", std::nullopt},
      {Severity::warning, "$warning was called here", "tb.v", 31, std::nullopt, "vvp", std::nullopt},
  };
  EXPECT_EQ(run.problems(), expected);
}

TEST(SimulationHistory, KeepsTheNewestTwentyRuns) {
  test::TempFolder folder;
  const auto history = SimulationHistory::forProject(folder.path());
  std::vector<SimulationRun> runs;
  // Run 0 starts at second 0 and the others at 99 down to 80, so after the first one each save is
  // older than the one before. Ordering by save time would therefore give the reverse of what is
  // expected: runs[1] at 99 in front and runs[20] at 80 at the back.
  for (int i = 0; i < 21; ++i) {
    runs.push_back(runAt(i == 0 ? 0 : 100 - i));
    // The log has to exist before the save, because the 21st save must remove the log of run 0
    // along with its record.
    folder.write(runs.back().logPath, "log");
    ASSERT_TRUE(history.save(runs.back()));
  }
  const auto dir = folder.path() / "build/.reports/sim";
  EXPECT_FALSE(fs::exists(dir / (runs[0].id.lowerText() + ".json")));
  EXPECT_FALSE(fs::exists(dir / (runs[0].id.lowerText() + ".log")));
  const auto loaded = history.load();
  ASSERT_EQ(loaded.size(), 20u);
  EXPECT_EQ(loaded.front(), runs[1]);
  EXPECT_EQ(loaded.back(), runs[20]);
}

TEST(SimulationHistory, SkipsWhatIsNotARecordAndOrdersTiesByFileDate) {
  test::TempFolder folder;
  const auto history = SimulationHistory::forProject(folder.path());
  const auto older = runAt(7), newer = runAt(7);
  ASSERT_TRUE(history.save(older));
  ASSERT_TRUE(history.save(newer));
  const auto dir = folder.path() / "build/.reports/sim";
  // Both runs start in the same second, so the file date decides. Two quick saves could carry
  // nearly the same date; setting one back by an hour makes the order certain.
  fs::last_write_time(dir / (older.id.lowerText() + ".json"), fs::file_time_type::clock::now() - std::chrono::hours(1));
  std::string bad = folder.read("build/.reports/sim/" + newer.id.lowerText() + ".json");
  // The 8 characters include both quotes. The text stays valid JSON, but its status word is
  // unknown, so load has to reject it while decoding, not while parsing.
  bad.replace(bad.find("\"passed\""), 8, "\"won\"");
  folder.write("build/.reports/sim/other.json", bad);
  folder.write("build/.reports/sim/notes.json", "[1, 2]");
  folder.write("build/.reports/sim/x.log", "{}");
  EXPECT_EQ(history.load(), (std::vector{newer, older}));
  // Loading passes over a file it can't use and leaves it on disk; a missing folder reads as an
  // empty history.
  EXPECT_TRUE(fs::exists(dir / "other.json"));
  EXPECT_TRUE((SimulationHistory{folder.path() / "missing", 20}.load().empty()));
}

}  // namespace
}  // namespace quarnel
