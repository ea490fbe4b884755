/*
 * Checks how a request for a new source file, testbench, constraints file or folder turns into a
 * path, a starter text and perhaps a changed project, or into one problem. Requests go through the
 * make helper below, which supplies the same existing paths and the same known module each time,
 * so a test states only what differs. The last tests call the reset-name rule and the testbench
 * writer directly. Generated texts are compared character by character, so a change to a template
 * has to be made here as well.
 */
#include "project/NewSourceFile.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using NewSourceFileKind = NewSourceFile::Kind;
using NewSourceFileProblem = NewSourceFile::Problem;
using Port = VerilogStructure::Port;

// These patterns take .v files below src and .pcf files directly in constraints. A new file
// elsewhere, or with another extension, has to be added to the project by path. No simulation
// section is set, which the testbench tests depend on.
Project sourcePatternProject() {
  Project p;
  p.sources = {"src/**/*.v"};
  p.constraints = {"constraints/*.pcf"};
  return p;
}

std::expected<NewSourceFile::Result, NewSourceFileProblem> make(NewSourceFile::Request request, ConstraintFormat format = ConstraintFormat::pcf,
                                                   Project start = sourcePatternProject()) {
  // The paths that exist already are "src", "src/taken.v" and "sim", and the module "counter"
  // already lives in src/counter.v. The cases that expect a clash, here or in the table below,
  // rely on exactly these values.
  return NewSourceFile::make(request, start, format, {"src", "src/taken.v", "sim"}, {{"counter", "src/counter.v"}});
}

// The label becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores, as GoogleTest demands.
struct Refused {
  std::string label;
  NewSourceFile::Request request;
  NewSourceFileProblem problem;
};

class NewSourceFileProblems : public testing::TestWithParam<Refused> {};

TEST_P(NewSourceFileProblems, NameTheFirstProblem) {
  const auto made = make(GetParam().request);
  // Must stop the test here, because reading error() of a result that holds a value is undefined
  // behaviour.
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), GetParam().problem);
}

// A request without a kind is a Verilog module. Some cases have two things wrong and fix which one
// is reported: "noModuleFirst" both lacks a module and reuses the name "counter", and the lacking
// module wins. "clash" names a module, so the reused name comes through. "folderTaken" shows that
// an empty file can't take the name of an existing folder either.
INSTANTIATE_TEST_SUITE_P(
    Requests, NewSourceFileProblems,
    testing::Values(
        Refused{"blanks", {.name = " \t "}, {NewSourceFileProblem::EmptyName{}}},
        Refused{"keyword", {.name = "wire"}, {NewSourceFileProblem::InvalidIdentifier{"wire"}}},
        Refused{"svKeyword", {.kind = NewSourceFileKind::systemVerilogModule, .name = "logic"}, {NewSourceFileProblem::InvalidIdentifier{"logic"}}},
        Refused{"svOnlyKeyword", {.kind = NewSourceFileKind::systemVerilogModule, .name = "local"}, {NewSourceFileProblem::InvalidIdentifier{"local"}}},
        Refused{"leadingDollar", {.name = "$top"}, {NewSourceFileProblem::InvalidIdentifier{"$top"}}},
        Refused{"digit", {.name = "9lives"}, {NewSourceFileProblem::InvalidIdentifier{"9lives"}}},
        Refused{"noModuleFirst", {.kind = NewSourceFileKind::testbench, .name = "counter"}, {NewSourceFileProblem::NoModuleChosen{}}},
        Refused{"clash", {.kind = NewSourceFileKind::testbench, .name = "counter", .module = "x"},
                {NewSourceFileProblem::ModuleExists{"counter", "src/counter.v"}}},
        Refused{"dotFile", {.kind = NewSourceFileKind::empty, .name = ".hidden"}, {NewSourceFileProblem::InvalidFileName{".hidden"}}},
        Refused{"slash", {.kind = NewSourceFileKind::folder, .name = "a/b"}, {NewSourceFileProblem::InvalidFileName{"a/b"}}},
        Refused{"colon", {.kind = NewSourceFileKind::constraints, .name = "a:b"}, {NewSourceFileProblem::InvalidFileName{"a:b"}}},
        Refused{"taken", {.name = "taken", .folder = "/src/"}, {NewSourceFileProblem::Exists{"src/taken.v"}}},
        Refused{"folderTaken", {.kind = NewSourceFileKind::empty, .name = "sim"}, {NewSourceFileProblem::Exists{"sim"}}}),
    [](const auto& info) { return info.param.label; });

TEST(NewSourceFile, ModulesAndTheirPaths) {
  // Blanks around the name and slashes around the folder are dropped, giving src/Wire.v. "Wire" is
  // allowed although "wire" is refused above, since keywords are case-sensitive.
  auto made = make({.name = "  Wire ", .folder = "/src/"});
  ASSERT_TRUE(made);
  EXPECT_EQ(made->path, "src/Wire.v");
  EXPECT_FALSE(made->projectChanged) << "the sources pattern takes it";
  made = make({.kind = NewSourceFileKind::systemVerilogModule, .name = "top"});
  ASSERT_TRUE(made);
  EXPECT_EQ(made->path, "top.sv");
  EXPECT_EQ(made->project.sources, (std::vector<std::string>{"src/**/*.v", "top.sv"}));
  EXPECT_EQ(*made->text,
            "// top: describe what this module does.\n\nmodule top (\n    input  logic clk,\n    input  logic rst\n);\n\n"
            "endmodule\n");
}

// A Verilog file may use the words SystemVerilog reserved later, and "$"
// belongs to identifiers in both languages.
TEST(NewSourceFile, ModuleNamesFollowTheFilesOwnLanguage) {
  // "local" and "logic" are refused for a SystemVerilog module in the table above, yet must pass
  // for these two kinds, whose files end in .v.
  for (const auto kind : {NewSourceFileKind::verilogModule, NewSourceFileKind::testbench})
    for (const char* name : {"local", "final", "cover", "logic", "count$2"}) {
      // Only the testbench needs a module to test; the plain module accepts the same request,
      // which lets one loop serve both kinds.
      const auto made = make({.kind = kind, .name = name, .module = "counter"});
      // The streamed text is evaluated only when the assertion fails, so error() is never read
      // from a successful result.
      ASSERT_TRUE(made) << name << ": " << made.error().message();
      EXPECT_EQ(made->path, std::string(name) + ".v");
    }
  // A "$" inside the name is fine here too; only a leading one, as in "$top", is refused.
  const auto made = make({.kind = NewSourceFileKind::systemVerilogModule, .name = "count$2"});
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_EQ(made->path, "count$2.sv");
}

TEST(NewSourceFile, ConstraintsEmptyFilesAndFolders) {
  // The extension is added only where it is missing, so "pins.pcf" and "pins" end up at the same
  // path.
  EXPECT_EQ(make({.kind = NewSourceFileKind::constraints, .name = "pins.pcf", .folder = "constraints"})->path, "constraints/pins.pcf");
  EXPECT_EQ(make({.kind = NewSourceFileKind::constraints, .name = "pins", .folder = "constraints"})->path, "constraints/pins.pcf");
  // ".lpf" isn't the extension of the chosen pcf format, so it counts as part of the name and
  // ".pcf" follows it. The result lies outside constraints/, so the project gains its path.
  const auto lpf = make({.kind = NewSourceFileKind::constraints, .name = "pins.lpf"});
  EXPECT_EQ(lpf->path, "pins.lpf.pcf");
  EXPECT_EQ(lpf->project.constraints, (std::vector<std::string>{"constraints/*.pcf", "pins.lpf.pcf"}));
  // The comment sign in the starter text depends on the constraint format; cst files use "//".
  EXPECT_TRUE(make({.kind = NewSourceFileKind::constraints, .name = "p"}, ConstraintFormat::cst)->text->starts_with("// Pin"));
  const auto empty = make({.kind = NewSourceFileKind::empty, .name = "notes.md"});
  // An empty file has a text of length zero, while the folder below has no text at all. That
  // difference tells a file to write from a folder to create.
  EXPECT_EQ(empty->text, std::string());
  EXPECT_FALSE(empty->projectChanged);
  const auto folder = make({.kind = NewSourceFileKind::folder, .name = "uart", .folder = "src"});
  EXPECT_EQ(folder->path, "src/uart");
  EXPECT_FALSE(folder->text);
}

TEST(NewSourceFile, TestbenchesJoinTheSimulation) {
  auto made = make({.kind = NewSourceFileKind::testbench, .name = "counter_tb", .folder = "sim", .module = "counter"});
  ASSERT_TRUE(made);
  EXPECT_FALSE(made->projectChanged);
  EXPECT_FALSE(made->project.simulation) << "the default patterns take sim/counter_tb.v";
  // No default pattern takes a file in tb/, so a simulation section is created. It must list the
  // default patterns before the new path, or the testbenches in sim/ would drop out once the
  // section exists.
  made = make({.kind = NewSourceFileKind::testbench, .name = "counter_tb", .folder = "tb", .module = "counter"});
  ASSERT_TRUE(made->project.simulation);
  EXPECT_EQ(made->project.simulation->tool, "iverilog");
  EXPECT_EQ(made->project.simulation->testbenches,
            (std::vector<std::string>{"sim/*_tb.v", "sim/*_tb.sv", "tb/counter_tb.v"}));
}

// The first flag says whether the name reads as a reset, the second whether it is active low. They
// are judged apart: "data_n" is active low without being a reset. "first" contains the letters
// "rst" but must not count, so a plain substring search won't do.
TEST(NewSourceFile, ResetPolarity) {
  using R = NewSourceFile::ResetPolarity;
  EXPECT_EQ(NewSourceFile::resetPolarity("rst_n"), (R{true, true}));
  EXPECT_EQ(NewSourceFile::resetPolarity("RESETN"), (R{true, true}));
  EXPECT_EQ(NewSourceFile::resetPolarity("sys_rst"), (R{true, false}));
  EXPECT_EQ(NewSourceFile::resetPolarity("data_n"), (R{false, true}));
  EXPECT_EQ(NewSourceFile::resetPolarity("first"), (R{false, false}));
}

TEST(NewSourceFile, StarterTestbench) {
  // The ports cover a clock, an active-low reset, an output whose range is known as numbers and an
  // input whose range depends on a parameter.
  const std::vector<Port> ports{{.name = "clk", .direction = Port::Direction::input},
                                {.name = "rst_n", .direction = Port::Direction::input},
                                {.name = "led", .direction = Port::Direction::output, .range = "3 : 0", .msb = 3, .lsb = 0},
                                {.name = "data", .direction = Port::Direction::input, .range = "W - 1 : 0"}};
  // Inputs become reg and outputs wire. "led" has msb 3 and lsb 0 and is written [3:0]; "data" has
  // only its range text, which is copied with a note to check it. rst_n starts at 0, its active
  // level, and goes to 1 after four clock edges. The clock toggles every 5 ns, a period of 10 ns.
  EXPECT_EQ(NewSourceFile::testbenchText("blink_tb", "blink", ports),
            "// Testbench for blink: created by Quarnel. Add stimuli and checks; print PASS or\n"
            "// FAIL: \u2026 so the Report shows the verdict. Writes build/blink_tb.vcd for the waveform viewer.\n"
            "\n"
            "`timescale 1ns / 1ps\n"
            "\n"
            "module blink_tb;\n"
            "    reg  clk = 0;\n"
            "    reg  rst_n = 1'b0;\n"
            "    wire [3:0] led;\n"
            "    reg  [W - 1 : 0] data = 0;  // check the width: the module's parameters aren't known here\n"
            "\n"
            "    blink dut (\n"
            "        .clk(clk),\n"
            "        .rst_n(rst_n),\n"
            "        .led(led),\n"
            "        .data(data)\n"
            "    );\n"
            "\n"
            "    always #5 clk = ~clk;\n"
            "\n"
            "    initial begin\n"
            "        $dumpfile(\"build/blink_tb.vcd\");\n"
            "        $dumpvars(0, blink_tb);\n"
            "\n"
            "        // Reset for a few clock edges.\n"
            "        repeat (4) @(posedge clk);\n"
            "        rst_n <= 1'b1;\n"
            "\n"
            "        // Stimuli and checks go here.\n"
            "        #1000;\n"
            "\n"
            "        $display(\"PASS\");\n"
            "        $finish;\n"
            "    end\n"
            "\n"
            "    // Watchdog: a design that hangs must end the simulation too.\n"
            "    initial begin\n"
            "        #1000000;\n"
            "        $display(\"FAIL: timeout\");\n"
            "        $finish;\n"
            "    end\n"
            "endmodule\n");
  // Without ports the instance has empty parentheses, and the initial block follows it directly:
  // no clock generator and no reset step may refer to signals that aren't declared.
  const auto bare = NewSourceFile::testbenchText("e_tb", "e", {});
  EXPECT_NE(bare.find("    e dut ();\n\n    initial begin\n"), std::string::npos) << bare;
  EXPECT_EQ(bare.find("Reset"), std::string::npos);
}

}  // namespace
}  // namespace quarnel
