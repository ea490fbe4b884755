/*
 * Checks how an agent's tool call is turned into what its card shows: whether it can expand, the
 * diff or clipped output inside, and the one-line result under it. Calls are built by hand with
 * raw JSON for input and answer, so the tests run the same parsing as the code under test. Build
 * and simulation answers are also parsed into summaries first and then turned into lines, which
 * lets a test look at the summary and the line separately.
 */
#include "agent/AgentToolDetails.hpp"

#include <gtest/gtest.h>

#include <unicode/locid.h>

namespace quarnel {
namespace {

using Call = AgentTranscript::ToolCall;

// Joins "l1" to "lN" with line feeds. With finalBreak the last line gets one too, so
// numberedLines(2, true) is "l1\nl2\n".
std::string numberedLines(int count, bool finalBreak) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "l" + std::to_string(i) + (i < count || finalBreak ? "\n" : "");
  return text;
}

// The input must be valid JSON, because the parse result is dereferenced unchecked. Leaving out
// the result gives a call that has no answer yet, which differs from an empty answer.
Call toolCall(std::string name, std::string input, std::optional<std::string> result = std::nullopt) {
  return Call{.id = "c", .name = std::move(name), .input = *JSONValue::parse(input), .result = std::move(result)};
}

TEST(AgentToolDetailsTest, LastLinesCutsBehindAnEllipsisLine) {
  EXPECT_EQ(AgentToolDetails::lastLines(numberedLines(14, false), 14), numberedLines(14, false));
  // 14 lines and a final line feed are 15 pieces: the last is empty.
  std::string cut = "\u2026\n";
  // One of the 15 pieces has to go, so l1 is dropped and the empty last piece stays. That is why
  // the expected text still ends in a line feed.
  for (int i = 2; i <= 14; ++i) cut += "l" + std::to_string(i) + "\n";
  EXPECT_EQ(AgentToolDetails::lastLines(numberedLines(14, true), 14), cut);
  // 20 lines less the 14 kept drops l1 to l6. The ellipsis takes three bytes in UTF-8, so seven
  // bytes cover it, its line feed and "l7\n".
  EXPECT_EQ(AgentToolDetails::lastLines(numberedLines(20, false), 14).substr(0, 7), "\u2026\nl7\n");
  EXPECT_EQ(AgentToolDetails::lastLines("", 10), "");
}

TEST(AgentToolDetailsTest, WhatAnExpandedCardShows) {
  const std::string build = R"({"status": "succeeded", "phases": []})";
  // An Edit counts as having details even with an empty input, although shown() then gives
  // Nothing. Read never expands here despite its text, and Grep doesn't with an empty answer.
  EXPECT_TRUE(AgentToolDetails::hasDetails(toolCall("Edit", "{}")));
  EXPECT_FALSE(AgentToolDetails::hasDetails(toolCall("Read", "{}", "text")));
  EXPECT_FALSE(AgentToolDetails::hasDetails(toolCall("Grep", "{}", "")));
  // An answer that parses as a build summary is told by the result line, so the card has nothing
  // to expand. JSON without those keys stays available as details.
  EXPECT_FALSE(AgentToolDetails::hasDetails(toolCall("mcp__quarnel__build", "{}", build)));
  EXPECT_TRUE(AgentToolDetails::hasDetails(toolCall("mcp__quarnel__build", "{}", "{\"other\": 1}")));

  // The common line x appears once, then y as removed and z as added, which makes three lines.
  const auto edit = toolCall("Edit", R"({"file_path": "a.v", "old_string": "x\ny", "new_string": "x\nz"})");
  ASSERT_TRUE(std::holds_alternative<AgentToolDetails::Diff>(AgentToolDetails::shown(edit)));
  EXPECT_EQ(std::get<AgentToolDetails::Diff>(AgentToolDetails::shown(edit)).lines.size(), 3u);
  EXPECT_EQ(AgentToolDetails::shown(toolCall("Edit", "{}")), AgentToolDetails::Shown{AgentToolDetails::Nothing{}});
  // The limit depends on the tool: 14 lines for Bash and 10 for Grep. Eleven Grep lines are the
  // smallest output that loses one.
  EXPECT_EQ(AgentToolDetails::shown(toolCall("Bash", "{}", numberedLines(20, false))),
            AgentToolDetails::Shown{AgentToolDetails::Output{AgentToolDetails::lastLines(numberedLines(20, false), 14)}});
  EXPECT_EQ(AgentToolDetails::shown(toolCall("Grep", "{}", numberedLines(11, false))),
            AgentToolDetails::Shown{AgentToolDetails::Output{AgentToolDetails::lastLines(numberedLines(11, false), 10)}});
}

TEST(AgentToolDetailsTest, ResultLineTitles) {
  struct Case {
    std::string tool;
    std::string answer;
    std::optional<std::string> title;
  };
  // A build answer needs its phases key, even an empty one, or there is no line at all. The count
  // of failed checks adds the listed failures to moreFailures, here 2 + 1 = 3, and is left out of
  // the title when neither is given. For a device, the target appears only on success, with "sram"
  // put in capitals.
  const std::vector<Case> cases{
      {"build", R"({"status": "succeeded", "phases": []})", "Build succeeded"},
      {"seed_sweep", R"({"status": "failed", "phases": []})", "Build failed"},
      {"build", R"({"status": "succeeded"})", std::nullopt},
      {"simulate", R"({"status": "passed", "testbench": "tb"})", "Simulation passed"},
      {"simulate", R"({"status": "failed", "testbench": "tb"})", "Simulation failed"},
      {"simulate", R"({"status": "failed", "testbench": "tb", "failures": [{"text": "a"}, {"text": "b"}],
                      "moreFailures": 1})", "Simulation failed: 3 checks"},
      {"simulate", R"({"status": "compileFailed", "testbench": "tb"})", "Testbench didn't compile"},
      {"simulate", R"({"status": "timedOut", "testbench": "tb"})", "Simulation didn't finish in time"},
      {"simulate", R"({"status": "noVerdict", "testbench": "tb"})", "Simulation ended without a verdict"},
      {"simulate", R"({"status": "cancelled", "testbench": "tb"})", "Simulation stopped"},
      {"program_device", R"({"status": "succeeded", "board": "iCEBreaker", "target": "flash"})",
       "Programmed iCEBreaker (flash)"},
      {"program_device", R"({"status": "succeeded", "board": "B", "target": "sram"})", "Programmed B (SRAM)"},
      {"program_device", R"({"status": "cancelled", "board": "B", "target": "x"})", "Programming B was stopped"},
      {"program_device", R"({"status": "failed", "board": "B", "target": "x"})", "Programming B failed"},
      {"simulate", "not json", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto line = AgentToolDetails::resultLine(toolCall("mcp__quarnel__" + c.tool, "{}", c.answer));
    EXPECT_EQ(line ? std::optional(line->title) : std::nullopt, c.title) << c.answer;
  }
  // The same answer under a bare "build" gives no line: the server prefix in the tool name is
  // required.
  EXPECT_FALSE(AgentToolDetails::resultLine(toolCall("build", "{}", R"({"status": "succeeded", "phases": []})")));
}

TEST(AgentToolDetailsTest, BuildLineShowsAchievedClocksAndTheFirstError) {
  UErrorCode status = U_ZERO_ERROR;
  // The expected clock texts use a decimal point, so the locale is fixed first. ICU's default
  // belongs to the whole process and stays changed for tests that run later.
  icu::Locale::setDefault(icu::Locale("en_US"), status);
  const auto summary = BuildCardSummary::parse(R"({"status": "failed", "phases": [], "bitstream": "b.bin",
      "clocks": [{"clock": "a", "achievedMHz": 50.0, "passed": true}, {"clock": "b"},
                 {"clock": "c", "achievedMHz": 48.46, "targetMHz": 50, "passed": false}],
      "problems": [{"severity": "warning", "message": "w"}, {"severity": "error", "at": "top.v:3", "message": "e"},
                   {"severity": "error", "message": "f"}]})");
  ASSERT_TRUE(summary);
  // The warning isn't counted, which leaves e and f.
  EXPECT_EQ(summary->errorCount, 2);
  EXPECT_EQ(summary->bitstream, "b.bin");
  const auto line = AgentToolDetails::line(*summary);
  // Clock b has no achieved frequency and is skipped. Frequencies keep at most one decimal: 48.46
  // becomes 48.5, and 50.0 becomes plain 50.
  EXPECT_EQ(line.clocks, (std::vector<std::pair<std::string, bool>>{{"\u00B7 a 50 MHz", true},
                                                                     {"\u00B7 c 48.5 MHz", false}}));
  // The first error wins, not the first problem, so the warning ahead of it is passed over.
  EXPECT_EQ(line.problem, "top.v:3: e");

  const auto simulation = SimulationCardSummary::parse(R"({"status": "failed", "testbench": "tb",
      "simulatedTime": "20 us", "vcd": "build/tb.vcd", "moreFailures": "2",
      "problems": [{"severity": "error", "at": "tb.v:9", "time": "5 ns", "message": "boom"}]})");
  ASSERT_TRUE(simulation);
  const auto simulationLine = AgentToolDetails::line(*simulation);
  EXPECT_EQ(simulationLine.title, "Simulation failed");  // a count written as text is not a count
  EXPECT_EQ(simulationLine.detail, "tb \u00B7 20 us");
  // Place, time and message are joined by middle dots here, while a build problem has a colon
  // after its place.
  EXPECT_EQ(simulationLine.problem, "tb.v:9 \u00B7 5 ns \u00B7 boom");
  EXPECT_EQ(simulationLine.waveform, "build/tb.vcd");
}

TEST(AgentToolDetailsTest, CommandsFadeWhenLongAndBoldTheirFirstWord) {
  std::string tenLines;
  for (int i = 0; i < 10; ++i) tenLines += "echo " + std::to_string(i) + "\n";
  std::string fourLines;
  for (int i = 0; i < 4; ++i) fourLines += std::string(49, 'x') + "\n";
  // Either many lines or many characters make a command fade. The first entry has only 70
  // characters but ten lines, the second a single line of 300 characters. Empty lines don't count,
  // so the fourth entry has just a, b, c and d. The last one reaches five lines only because
  // U+2029 also ends a line.
  const std::vector<std::pair<std::string, bool>> fades{
      {tenLines, true},
      {std::string(300, 'a'), true},
      {fourLines, false},  // 4 lines, 200 characters
      {"a\n\n\nb\r\nc\u2028d", false},
      {"a\nb\nc\nd\u2029e", true}};
  for (const auto& [command, fade] : fades) EXPECT_EQ(AgentToolDetails::commandFades(command), fade) << command;
  EXPECT_EQ(AgentToolDetails::firstWord("make -j3 all"), "make");
  // The word ends at the first space, so leading spaces leave it empty.
  EXPECT_EQ(AgentToolDetails::firstWord("  make"), "");
  EXPECT_EQ(AgentToolDetails::firstWord("ls"), "ls");
}

}  // namespace
}  // namespace quarnel
