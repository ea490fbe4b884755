/*
 * Feeds text in the form Icarus prints to the two parsers of SimulationOutcome and compares the
 * results. parseRun takes the output of vvp with its exit status and the reason it was stopped,
 * and yields messages, remaining output, dump file, end time and verdict; parseCompile turns the
 * output of iverilog into diagnostics. Further cases cover timescales and the JSON form, which
 * must read back equal to what was parsed. One case runs the real programs, so that the literal
 * texts elsewhere are held against actual output.
 */
#include "simulation/SimulationOutcome.hpp"

#include "common/TestSupport.hpp"
#include "support/JsonText.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quarnel {
namespace {

using Outcome = SimulationOutcome;
using OutcomeMessageKind = Outcome::Message::Kind;
using Stop = Outcome::Stop;
using OutcomeVerdict = Outcome::Verdict;

// Place and time are absent unless given, so an expected message states exactly which of them the
// parser should have found.
Outcome::Message message(OutcomeMessageKind kind, std::string text, std::optional<std::string> file = std::nullopt,
                         std::optional<std::int64_t> line = std::nullopt,
                         std::optional<std::uint64_t> time = std::nullopt) {
  return {kind, std::move(text), std::move(file), line, time};
}

// The cases fix an order of precedence. A stop decides first, even over FAIL or exit status 1;
// then a nonzero status or a failure message gives failed, even beside PASS; then PASS gives
// passed; otherwise there is no verdict. Warnings don't count as failures, and the words match in
// upper case alone.
TEST(SimulationOutcome, DecidesTheVerdict) {
  const struct {
    std::string_view name, output;
    std::int32_t status;
    Stop stop;
    OutcomeVerdict verdict;
  } cases[] = {
      {"silent", "", 0, Stop::notStopped, OutcomeVerdict::noVerdict},
      {"pass", "PASS\n", 0, Stop::notStopped, OutcomeVerdict::passed},
      {"passed word", "  PASSED all\n", 0, Stop::notStopped, OutcomeVerdict::passed},
      {"pass but exit 1", "PASS\n", 1, Stop::notStopped, OutcomeVerdict::failed},
      {"pass but signal", "PASS\n", -1, Stop::notStopped, OutcomeVerdict::failed},
      {"fail and pass", "FAIL: x\nPASS\n", 0, Stop::notStopped, OutcomeVerdict::failed},
      {"error", "ERROR: tb.v:3: bad\nPASS", 0, Stop::notStopped, OutcomeVerdict::failed},
      {"warning only", "WARNING: tb.v:3: careful\nPASS", 0, Stop::notStopped, OutcomeVerdict::passed},
      {"lower case", "pass\nfail", 0, Stop::notStopped, OutcomeVerdict::noVerdict},
      {"timed out", "PASS\nFAIL", 0, Stop::timedOut, OutcomeVerdict::timedOut},
      {"cancelled", "FAIL", 1, Stop::cancelled, OutcomeVerdict::cancelled},
  };
  for (const auto& c : cases) EXPECT_EQ(Outcome::parseRun(c.output, c.status, c.stop).verdict, c.verdict) << c.name;
}

TEST(SimulationOutcome, ReadsMessagesTimesAndAnnouncements) {
  // The first Time line follows no message and is dropped; later ones belong to the message before
  // them, so 500 goes to the error and 600 to the warning. Numbers of twenty nines exceed 64 bits,
  // and each such line tests what remains when the number can't be held.
  const auto outcome = Outcome::parseRun(
      "       Time: 1 Scope: tb\n"
      "VCD info: dumpfile first.vcd opened for output.\n"
      "VCD warning: something\n"
      "ERROR: tb.v:12: value mismatch\n"
      "       Time: 500 Scope: tb\n"
      "FAIL count\r\n"
      "WARNING: tb.v:20:careful\n"
      "\tTime: 600  Scope: tb.dut\n"
      "FATAL: tb.v:99999999999999999999: stop\n"
      "Time: 99999999999999999999 Scope: tb\n"
      "VCD info: dumpfile second.vcd opened for output.\n"
      "tb.v:40: $finish called at 1000 (1ps)\n"
      "$finish called at 99999999999999999999 (1ps)\n"
      "\n  \n\n",
      0, Stop::notStopped);
  // The line number that doesn't fit leaves the fatal message without a line but keeps its file
  // and text. Its time is absent for the same reason.
  const std::vector<Outcome::Message> failures = {
      message(OutcomeMessageKind::error, "value mismatch", "tb.v", 12, 500),
      message(OutcomeMessageKind::fail, "FAIL count"),
      message(OutcomeMessageKind::fatal, "stop", "tb.v", std::nullopt, std::nullopt),
  };
  EXPECT_EQ(outcome.failures, failures);
  EXPECT_EQ(outcome.warnings, (std::vector{message(OutcomeMessageKind::warning, "careful", "tb.v", 20, 600)}));
  // A later dumpfile announcement replaces an earlier one.
  EXPECT_EQ(outcome.dumpFile, "second.vcd");
  EXPECT_EQ(outcome.endTime, (Outcome::EndTime{1000, "1ps"}));
  // Lines that were understood as messages, times or announcements leave the output, but FAIL
  // lines stay in it as well, without their carriage return. The $finish line whose count doesn't
  // fit is kept as plain text. Empty lines at the very end are cut; the line of two spaces is not
  // empty, so it stays and protects the empty line before it.
  EXPECT_EQ(outcome.output, (std::vector<std::string>{"FAIL count", "$finish called at 99999999999999999999 (1ps)", "", "  "}));
  EXPECT_EQ(outcome.verdict, OutcomeVerdict::failed);
}

TEST(SimulationOutcome, TimeAfterAWarningGoesToTheWarning) {
  // The time goes to the latest message of either list. Looking just at the failures would give 7
  // to "FAIL a", which has no time of its own.
  const auto outcome = Outcome::parseRun("FAIL a\nWARNING: t.v:1: w\nTime: 7 Scope: t\nFAIL b\nTime: 9 Scope: t", 0,
                                         Stop::notStopped);
  EXPECT_EQ(outcome.warnings.at(0).time, 7u);
  EXPECT_EQ(outcome.failures.at(0).time, std::nullopt);
  EXPECT_EQ(outcome.failures.at(1).time, 9u);
}

// A testbench may print any bytes ($write of a register as %s): the
// outcome holds them as U+FFFD, so that it reads back from its record as
// it was.
TEST(SimulationOutcome, BytesThatAreNoUTF8ReadBackFromTheRecord) {
  // The byte f0 announces a longer sequence that x doesn't continue, so f0 alone is replaced and x
  // survives. The hex escape in the literal ends before x, since x is no hex digit.
  const auto outcome = Outcome::parseRun("FAIL \xf0x\n\xff", 1, Stop::notStopped);
  EXPECT_EQ(outcome.failures, (std::vector{message(OutcomeMessageKind::fail, "FAIL \uFFFDx")}));
  EXPECT_EQ(outcome.output, (std::vector<std::string>{"FAIL \uFFFDx", "\uFFFD"}));
  const auto text = writeJsonText(encodeJson(outcome), JsonLayout::compact);
  ASSERT_TRUE(text);
  EXPECT_EQ(decodeJsonText<Outcome>(*text), outcome);
  // Compiler output gets the same replacement: c3 expects a continuation byte, and the bracket
  // after it must not be swallowed.
  const auto compiled = Outcome::parseCompile("tb.v:3: error: bad \xc3(\n");
  ASSERT_EQ(compiled.size(), 1u);
  EXPECT_EQ(compiled[0].message, "bad \uFFFD(");
}

TEST(SimulationOutcome, ConvertsTimescales) {
  // A timescale is 1, 10 or 100 directly followed by a lower-case unit, and the count multiplies
  // it: 250 times 10ns is 2.5e-6 seconds. A space, 1000, capitals or an empty text give no value.
  const std::tuple<std::uint64_t, std::string_view, std::optional<double>> cases[] = {
      {1, "1ps", 1e-12}, {250, "10ns", 2.5e-6}, {3, "100s", 300.0}, {1, "1 ns", std::nullopt},
      {1, "1000ps", std::nullopt}, {1, "1NS", std::nullopt}, {1, "", std::nullopt},
  };
  for (const auto& [count, text, seconds] : cases) {
    const auto result = Outcome::parseTimescale(count, text);
    // Stops before the dereference below when a value is missing or unexpected.
    ASSERT_EQ(result.has_value(), seconds.has_value()) << text;
    if (seconds) {
      EXPECT_DOUBLE_EQ(*result, *seconds) << text;
    }
  }
}

TEST(SimulationOutcome, StoresAsJson) {
  const auto outcome = Outcome::parseRun(
      "VCD info: dumpfile a.vcd opened for output.\nERROR: tb.v:3: bad\n Time: 5 Scope: tb\nFAIL x\nPASS", 0,
      Stop::notStopped);
  JsonOut out;
  writeJson(out, outcome);
  // Absent values leave their keys out: the FAIL entry has no file, line or time, and there is no
  // end time since the text has no $finish line. An empty list is still written, as the warnings
  // show.
  const Json expected = {
      {"verdict", "failed"},
      {"failures", {{{"kind", "error"}, {"text", "bad"}, {"file", "tb.v"}, {"line", 3}, {"time", 5}},
                    {{"kind", "fail"}, {"text", "FAIL x"}}}},
      {"warnings", Json::array()},
      {"output", {"FAIL x", "PASS"}},
      {"dumpFile", "a.vcd"},
  };
  EXPECT_EQ(out.object(), expected);

  JsonIn in(out.object());
  Outcome read;
  readJson(in, read);
  EXPECT_FALSE(in.failed());
  EXPECT_EQ(read, outcome);

  Json unknown = expected;
  // An unknown verdict must mark the reader as failed instead of quietly becoming some default.
  unknown["verdict"] = "maybe";
  JsonIn bad(unknown);
  readJson(bad, read);
  EXPECT_TRUE(bad.failed());
}

TEST(SimulationOutcomeRealTools, ReadsWhatIcarusPrints) {
  QUARNEL_NEEDS_PROGRAMS("iverilog", "vvp");
  test::TempFolder folder;
  folder.write("tb.v", R"(module tb;
  initial begin
    $dumpfile("wave.vcd");
    $dumpvars(0, tb);
    #3 $error("value mismatch");
    #2 $warning("careful");
    $display("FAIL: count");
    $display("PASS");
    #10 $finish;
  end
endmodule
)");
  const std::string at = "cd '" + folder.path().string() + "' && ";
  ASSERT_EQ(std::system((at + "iverilog -g2012 -o sim tb.v").c_str()), 0);
  // Both streams go into one file, as parseRun takes a single text. The exit status is 0 in spite
  // of $error, so the failed verdict below has to come from the text.
  ASSERT_EQ(std::system((at + "vvp -n sim > run.txt 2>&1").c_str()), 0);
  const auto outcome = Outcome::parseRun(folder.read("run.txt"), 0, Stop::notStopped);
  EXPECT_EQ(outcome.verdict, OutcomeVerdict::failed);
  EXPECT_EQ(outcome.dumpFile, "wave.vcd");
  ASSERT_EQ(outcome.failures.size(), 2u);
  EXPECT_EQ(outcome.failures[0], message(OutcomeMessageKind::error, "value mismatch", "tb.v", 5, 3));
  EXPECT_EQ(outcome.warnings, (std::vector{message(OutcomeMessageKind::warning, "careful", "tb.v", 6, 5)}));
  EXPECT_EQ(outcome.output, (std::vector<std::string>{"FAIL: count", "PASS"}));
  // Icarus 11 prints nothing at $finish; newer versions announce the time.
  if (outcome.endTime) {
    // The source sets no timescale, so a tick is reported as 1s.
    EXPECT_EQ(*outcome.endTime, (Outcome::EndTime{15, "1s"}));
  }
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

// Fills in what the expected compile diagnostics share: the tool name, and no value for the field
// after the line.
BuildDiagnostic compileDiagnostic(BuildDiagnostic::Severity severity, std::string message, std::string file,
                                  std::int64_t line, std::optional<BuildDiagnostic::Code> code = std::nullopt) {
  return {severity, std::move(message), std::move(file), line, std::nullopt, "iverilog", code};
}

TEST(SimulationOutcomeCompile, ReadsErrorsWarningsAndContinuations) {
  using S = BuildDiagnostic::Severity;
  const auto diagnostics = SimulationOutcome::parseCompile(
      "tb.v:1: : continuation before anything\n"
      "tb.v:3: syntax error\n"
      "tb.v:3: error: Invalid module item.\n"
      "src/a.v:7: error: bad port\r\n"
      "src/a.v:7:      : in instance x\n"
      "src/a.v:8: warning: \n"
      "tb.v:2: Include file defs.vh not found\n"
      "tb.v:9: sorry: constant selects are not supported\n"
      "tb.v:10: I give up.\n"
      "2 error(s) during elaboration.\n"
      "C:9: error: drive letters are not files\n");
  const std::vector<BuildDiagnostic> expected{
      compileDiagnostic(S::error, "syntax error", "tb.v", 3, BuildDiagnostic::Code::syntaxError),
      compileDiagnostic(S::error, "Invalid module item.", "tb.v", 3),
      compileDiagnostic(S::error, "bad port in instance x", "src/a.v", 7),
      compileDiagnostic(S::warning, "warning:", "src/a.v", 8),
      compileDiagnostic(S::error, "Include file defs.vh not found", "tb.v", 2),
      compileDiagnostic(S::error, "sorry: constant selects are not supported", "tb.v", 9),
      compileDiagnostic(S::error, "drive letters are not files", "C", 9),
  };
  EXPECT_EQ(diagnostics, expected);
}

TEST(SimulationOutcomeCompile, LineNumberThatDoesNotFitIsAbsent) {
  // The number exceeds 64 bits; the diagnostic must survive with its line absent, not vanish or
  // carry a wrapped number.
  const auto diagnostics = SimulationOutcome::parseCompile("tb.v:99999999999999999999: error: x\n");
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].line, std::nullopt);
}

}  // namespace
}  // namespace quarnel
