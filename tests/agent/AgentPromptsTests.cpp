/*
 * Pins down the wording of the prompts written for the agent: build problems with source excerpts,
 * testbench requests, and KiCad schematic imports and changes. Small helpers make diagnostics,
 * numbered source text and a file reader backed by a map, so excerpts are tested without touching
 * the disk. Many checks compare exact text, so a change in a prompt's wording, line breaks or
 * section order has to be made here as well.
 */
#include "agent/AgentPrompts.hpp"

#include <gtest/gtest.h>

#include <map>

namespace quarnel {
namespace {

using Severity = BuildDiagnostic::Severity;

// Builds a diagnostic from its tool alone if need be; the two fields without a parameter stay
// empty.
BuildDiagnostic problem(std::string tool, std::optional<std::string> file = {}, std::optional<std::int64_t> line = {},
                        std::string message = "bad", Severity severity = Severity::error) {
  return {severity, std::move(message), std::move(file), line, std::nullopt, std::move(tool), std::nullopt};
}

// Every line gets the ending, the last one included, so numbered(4) closes with a newline but has
// no fifth line.
std::string numbered(int count, const char* end = "\n") {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + end;
  return text;
}

// The returned reader owns the map, so it may outlive the call. A path that isn't in the map gives
// nullopt, standing in for a file that can't be read.
AgentPrompts::FileReader files(std::map<std::string, std::string> texts) {
  return [texts = std::move(texts)](const std::string& path) -> std::optional<std::string> {
    const auto found = texts.find(path);
    return found == texts.end() ? std::nullopt : std::optional(found->second);
  };
}

TEST(AgentPrompts, ProblemLines) {
  EXPECT_EQ(AgentPrompts::problemLine(problem("yosys", "src/top.v", 12, "syntax error")),
            "- error (yosys) src/top.v:12: syntax error");
  // Without a line number the place is just the file, and without a file it is left out together
  // with its space.
  EXPECT_EQ(AgentPrompts::problemLine(problem("nextpnr", "top.pcf", std::nullopt, "x", Severity::warning)),
            "- warning (nextpnr) top.pcf: x");
  EXPECT_EQ(AgentPrompts::problemLine(problem("vvp", std::nullopt, std::nullopt, "y", Severity::info)),
            "- info (vvp): y");
}

TEST(AgentPrompts, ExcerptsAreNumberedToTheWidestNumber) {
  EXPECT_EQ(AgentPrompts::sourceExcerpt(numbered(4), 3),
            "  1 | line 1\n  2 | line 2\n> 3 | line 3\n  4 | line 4");
  const auto wide = AgentPrompts::sourceExcerpt(numbered(120), 98);
  ASSERT_TRUE(wide);
  EXPECT_TRUE(wide->starts_with("   93 | line 93\n")) << *wide;
  EXPECT_NE(wide->find("\n>  98 | line 98\n"), std::string::npos) << *wide;
  EXPECT_TRUE(wide->ends_with("  103 | line 103")) << *wide;
  // Windows line endings must leave no carriage return in the excerpt.
  EXPECT_EQ(AgentPrompts::sourceExcerpt(numbered(4, "\r\n"), 3), AgentPrompts::sourceExcerpt(numbered(4), 3));
  EXPECT_EQ(AgentPrompts::sourceExcerpt(numbered(4), 5), std::nullopt);
  EXPECT_EQ(AgentPrompts::sourceExcerpt(numbered(4), 0), std::nullopt);
}

TEST(AgentPrompts, FixProblemsListsFiveAndExcerptsTheFirstThreePlaces) {
  std::vector<BuildDiagnostic> seven;
  // The line numbers come out as 2, 2, 3, 4, 5, 6, 7. The repeated 2 tests that one place isn't
  // excerpted twice.
  for (int i = 0; i < 7; ++i) seven.push_back(problem("yosys", "src/a.v", i < 2 ? 2 : i + 1));
  // The reader below doesn't know this path, so the problem is still listed but has no excerpt.
  seven[3].file = "src/gone.v";
  const auto prompt = AgentPrompts::fixProblems(seven, files({{"src/a.v", numbered(10)}}));
  EXPECT_TRUE(prompt.starts_with("Fix these build problems:\n\n- error (yosys) src/a.v:2: bad\n")) << prompt;
  EXPECT_NE(prompt.find("- error (yosys) src/a.v:5: bad\n(and 2 more)\n\n"), std::string::npos) << prompt;
  // Lines 2 and 2 are one place; line 3 is the third listed; line 4's file can't be read.
  EXPECT_NE(prompt.find("src/a.v around line 2:\n```\n  1 | line 1\n> 2 | line 2\n"), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("src/a.v around line 3:\n```\n"), std::string::npos) << prompt;
  EXPECT_EQ(prompt.find("around line 4"), std::string::npos) << prompt;
  EXPECT_EQ(prompt.find("around line 5"), std::string::npos) << prompt;
  EXPECT_TRUE(prompt.ends_with("```\n\nFix the cause in the design or constraint files with a small change, then "
                               "check it with Quarnel's synthesize or build tool."))
      << prompt;
}

TEST(AgentPrompts, FixProblemsWordsASimulationOnlyForSimulationTools) {
  // A single problem also switches the heading to the singular, and with no file or line there is
  // no excerpt section.
  const auto one = AgentPrompts::fixProblems({problem("iverilog")}, files({}));
  EXPECT_EQ(one, "Fix this simulation problem:\n\n- error (iverilog): bad\n\nFind the cause (in the design, or in the "
                 "testbench if its expectation is wrong) — read the signals around the failure with Quarnel's "
                 "waveform_query tool — and fix it with a small change, then check it with Quarnel's simulate tool.");
  // One problem from another kind of tool is enough to turn the whole prompt back to the build
  // wording.
  const auto mixed = AgentPrompts::fixProblems({problem("iverilog"), problem("yosys")}, files({}));
  EXPECT_TRUE(mixed.starts_with("Fix these build problems:")) << mixed;
}

TEST(AgentPrompts, WriteTestbenchAsksToCoverItsPathOnlyWhenNoPatternDoes) {
  const auto covered = AgentPrompts::writeTestbench("blinky", "src/blinky.v", {"sim/*_tb.v"}, "iverilog");
  EXPECT_EQ(std::ranges::count(covered, '\n'), 5) << covered;
  EXPECT_TRUE(covered.starts_with("Write a self-checking testbench for the module `blinky` in src/blinky.v.\n- Put "
                                  "it in sim/blinky_tb.v as module `blinky_tb`, plain Verilog-2005 that iverilog "
                                  "runs (`timescale 1ns/1ps).\n"))
      << covered;
  // A pattern that leaves the project and an empty one cover nothing, yet both are still quoted in
  // the list, hence the comma and space before the closing bracket.
  const auto uncovered = AgentPrompts::writeTestbench("blinky", "src/blinky.v", {"tb/*.v", "../x", ""}, "iverilog");
  EXPECT_TRUE(uncovered.ends_with("\n- The project's testbench patterns (tb/*.v, ../x, ) don't cover sim/blinky_tb.v: "
                                  "add it to `simulation.testbenches` in the project file."))
      << uncovered;
  EXPECT_TRUE(AgentPrompts::writeTestbench("m", "m.v", {}, "iverilog").ends_with("patterns () don't cover sim/m_tb.v: "
                                                                                 "add it to `simulation.testbenches` in "
                                                                                 "the project file."));
}

TEST(AgentPrompts, KiCadImportListsThePartsPortsAndWhatWasLeftOut) {
  using Direction = SchematicPartModel::Direction;
  SchematicImport::Plan plan;
  plan.module = "latch";
  plan.file = "src/schematic/latch.v";
  plan.report.instances = {{"U1", "74LS00", "ttl_7400"}, {"U2", "74LS00", "ttl_7400"}};
  // The bidirectional port D is expected among the outputs, since the prompt has no group of its
  // own for it.
  plan.report.ports = {{"S_N", "/S_N", Direction::input}, {"R_N", "/R_N", Direction::input},
                       {"Q", "/Q", Direction::output}, {"D", "/D", Direction::bidirectional}};
  const std::string head =
      "I imported the KiCad schematic latch.kicad_sch into src/schematic/latch.v: structural Verilog, module `latch`, "
      "generated by Quarnel from the netlist. Each part is an instance of a model from the Quarnel 74xx Logic pack (in "
      "src/lib/), wired by pin number.\n"
      "- Parts: U1 74LS00, U2 74LS00\n"
      "- Inputs: S_N, R_N; outputs: Q, D\n";
  // The testbench and FPGA paths are built from the module name, not from the schematic's file
  // name. With no issues in the report, the request follows the port list directly.
  const std::string tail =
      "\nPlease:\n"
      "1. Say briefly what the circuit does.\n"
      "2. Write a self-checking testbench for `latch` in sim/latch_tb.v and run it with Quarnel's simulate tool. The "
      "structural Verilog behaves like the schematic, so it is the reference.\n"
      "3. List what wouldn't work on an FPGA as drawn (the report's clock, reset and one-shot notes) and propose an FPGA "
      "version in its own file, src/latch_fpga.v: one clock with clock enables, synchronous resets, counters for "
      "one-shots. Check it against the same testbench.\n"
      "Don't edit src/schematic/latch.v: Quarnel writes it again on the next import. Tell me about anything in the "
      "schematic that looks like a mistake.";
  EXPECT_EQ(AgentPrompts::kicadImported(plan, "latch.kicad_sch"), head + tail);

  // The same plan is reused with its parts kept, so what differs below comes from the ports, the
  // left-out parts and the issue.
  plan.report.ports = {};
  plan.report.unmappedParts = {{"U3", "74LS999"}};
  plan.report.skippedParts = {{"R1", "10k"}, {"J1", "Conn"}};
  SchematicReport::Issue issue;
  issue.pins = {"U1.2"};
  plan.report.issues = {issue};
  const auto prompt = AgentPrompts::kicadImported(plan, "latch.kicad_sch");
  // One long match checks the order too: ports, parts without a model, parts that aren't logic,
  // then the report. The issue's text is taken from message(), so its wording isn't fixed here.
  EXPECT_NE(prompt.find("- Inputs: none; outputs: none\n- Left out, no model: U3 74LS999\n"
                        "- Left out, not logic: R1 10k, J1 Conn\n\nThe import report:\n- " + issue.message() + "\n\nPlease:"),
            std::string::npos)
      << prompt;
}

TEST(AgentPrompts, KiCadChangeListsTheNetlistChangesAndTheNotes) {
  const std::string request =
      "\n\nPlease bring the testbench (sim/latch_tb.v) and the FPGA version (src/latch_fpga.v), if they exist, up to "
      "date with the change, and run the testbench with simulate. schematic_netlist shows the whole netlist. Don't edit "
      "src/schematic/latch.v. Tell me if the change looks like a mistake in the schematic.";
  const std::string head = "The KiCad schematic latch.kicad_sch changed, and Quarnel regenerated src/schematic/latch.v "
                           "(module `latch`) from it. What changed in the netlist:\n";
  // An empty diff still gives a full prompt that says nothing changed in the netlist, and empty
  // notes drop the report section.
  EXPECT_EQ(AgentPrompts::kicadChanged({}, "latch", "src/schematic/latch.v", "latch.kicad_sch", {}),
            head + "- nothing in the parts or connections (only the Verilog)" + request);
  NetlistDiff diff;
  // Two different kinds of change check that each gets its own bullet, in the order given. Their
  // text comes from NetlistDiff::text, so this test covers the layout around it.
  diff.changes = {NetlistDiff::PartAdded{"U2", "74LS00"}, NetlistDiff::NetRemoved{"/S", {"U1.1"}}};
  EXPECT_EQ(AgentPrompts::kicadChanged(diff, "latch", "src/schematic/latch.v", "latch.kicad_sch", {"One.", "Two."}),
            head + "- " + NetlistDiff::text(diff.changes[0]) + "\n- " + NetlistDiff::text(diff.changes[1]) +
                "\n\nThe import report now:\n- One.\n- Two." + request);
}

}  // namespace
}  // namespace quarnel
