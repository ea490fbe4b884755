#include "project/FolderSurvey.hpp"

#include "project/ProjectLayout.hpp"
#include "project/SourceImport.hpp"

#include "common/SoCFolder.hpp"
#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using Role = FolderSurvey::Role;

TEST(FolderSurvey, TheSoCFolderReadsOnlyWhatItsTopUses) {
  test::TempFolder folder;
  test::writeSoCFolder(folder, "soc");
  const auto survey = FolderSurvey::make(folder.path() / "soc");
  ASSERT_TRUE(survey);
  EXPECT_EQ(survey->topCandidates(), (Strings{"soc", "lfsr_demo"}));
  const auto read = survey->reading("soc", ConstraintFormat::pcf);
  EXPECT_EQ(FolderSurvey::pathsOf(read, Role::source),
            (Strings{"rtl/flash_reader.v", "rtl/soc.v", "rtl/uart_sender.v"}));
  EXPECT_EQ(FolderSurvey::pathsOf(read, Role::unused), (Strings{"tools/lfsr_demo.v"}));
  EXPECT_EQ(FolderSurvey::pathsOf(read, Role::testbench), (Strings{"sim/soc_tb.v"}));
  EXPECT_EQ(FolderSurvey::pathsOf(read, Role::simulationSource), (Strings{"sim/spiflash.v"}));
  EXPECT_EQ(FolderSurvey::pathsOf(read, Role::constraints), (Strings{"icebreaker.pcf"}));
  // Another top leaves the SoC out; constraints of another format are none.
  const auto other = survey->reading("lfsr_demo", ConstraintFormat::lpf);
  EXPECT_EQ(FolderSurvey::pathsOf(other, Role::source), (Strings{"tools/lfsr_demo.v"}));
  EXPECT_EQ(FolderSurvey::pathsOf(other, Role::unused).size(), 3u);
  EXPECT_TRUE(FolderSurvey::pathsOf(other, Role::constraints).empty());
  // A top no file declares keeps every design file.
  EXPECT_EQ(FolderSurvey::pathsOf(survey->reading("top", ConstraintFormat::pcf), Role::source).size(), 4u);
}

TEST(FolderSurvey, TheInferredProjectFindsTheSameFilesAgain) {
  test::TempFolder folder;
  test::writeSoCFolder(folder, "soc");
  const fs::path root = folder.path() / "soc";
  const auto project =
      ProjectLayout::inferredProject(root, {"ice40", "up5k", std::string("sg48"), std::nullopt}, "soc",
                                     ConstraintFormat::pcf);
  ASSERT_TRUE(project);
  EXPECT_EQ(project->top, "soc");
  EXPECT_EQ(project->sources, (Strings{"rtl/flash_reader.v", "rtl/soc.v", "rtl/uart_sender.v"}));
  EXPECT_EQ(project->constraints, (Strings{"icebreaker.pcf"}));
  // sim/*_tb.v finds exactly the testbench, so the default patterns stay.
  EXPECT_EQ(project->simulation->testbenches, (Strings{"sim/*_tb.v", "sim/*_tb.sv"}));
  EXPECT_EQ(project->simulation->sources, (Strings{"sim/spiflash.v"}));
  const auto files = ProjectLayout::files(*project, root);
  ASSERT_TRUE(files);
  EXPECT_EQ(files->testbenches, (std::vector<fs::path>{root / "sim/soc_tb.v"}));
  EXPECT_EQ(files->simulationSources, (std::vector<fs::path>{root / "sim/spiflash.v"}));
  EXPECT_TRUE(files->missingFiles.empty());
  // Renaming and removing follow the simulation's own sources too.
  EXPECT_EQ(ProjectLayout::renamingPath("sim", "bench", *project).simulation->sources, (Strings{"bench/spiflash.v"}));
  EXPECT_TRUE(ProjectLayout::removingPath("sim/spiflash.v", *project).simulation->sources.empty());
}

// Two boards' tops in one folder, sharing a UART: a testbench of the other
// top is left out, naming it; one of the chosen top, of a module of its
// tree or of nothing the folder declares stays.
TEST(FolderSurvey, ATestbenchOfAnotherTopIsLeftOutNamingIt) {
  test::TempFolder folder;
  folder.write("d/rtl/uart.v", "module uart(input clk, output tx); endmodule\n");
  folder.write("d/rtl/blinky.v", "module blinky(input clk, output led); endmodule\n");
  folder.write("d/rtl/board_a.v", "module board_a(input clk, output tx); uart u(.clk(clk), .tx(tx)); endmodule\n");
  folder.write("d/rtl/board_b.v",
               "module board_b(input clk, output tx, output led); uart u(); blinky b(); endmodule\n");
  folder.write("d/sim/board_a_tb.v", "module board_a_tb; reg clk; board_a dut(.clk(clk)); endmodule\n");
  folder.write("d/sim/board_b_tb.v", "module board_b_tb; reg clk; board_b dut(.clk(clk)); endmodule\n");
  folder.write("d/sim/blinky_tb.v", "module blinky_tb; reg clk; blinky dut(.clk(clk)); endmodule\n");
  folder.write("d/sim/uart_tb.v", "module uart_tb; reg clk; uart dut(.clk(clk)); endmodule\n");
  folder.write("d/sim/clock_tb.v", "module clock_tb; reg clk; always #5 clk = ~clk; endmodule\n");
  const auto survey = FolderSurvey::make(folder.path() / "d");
  ASSERT_TRUE(survey);
  const auto read = survey->reading("board_a", ConstraintFormat::pcf);
  EXPECT_EQ(FolderSurvey::pathsOf(read, Role::testbench),
            (Strings{"sim/board_a_tb.v", "sim/clock_tb.v", "sim/uart_tb.v"}));
  EXPECT_EQ(FolderSurvey::pathsOf(read, Role::otherTop), (Strings{"sim/blinky_tb.v", "sim/board_b_tb.v"}));
  for (const auto& file : read)
    if (file.role == Role::otherTop) {
      EXPECT_EQ(file.testedTop, "board_b") << file.path;
    }
  // The project lists the kept testbenches only.
  const auto project = survey->project(read, {"ice40", "up5k", std::string("sg48"), std::nullopt}, "board_a",
                                       ConstraintFormat::pcf, std::nullopt);
  EXPECT_EQ(project.simulation->testbenches, (Strings{"sim/board_a_tb.v", "sim/clock_tb.v", "sim/uart_tb.v"}));
  // The other top chosen, the roles turn round.
  EXPECT_EQ(FolderSurvey::pathsOf(survey->reading("board_b", ConstraintFormat::pcf), Role::otherTop),
            (Strings{"sim/board_a_tb.v"}));
}

TEST(FolderSurvey, FormalWrappersAndIncludedFilesAreToldFromDesignFiles) {
  test::TempFolder folder;
  const std::vector<std::tuple<const char*, const char*, Role>> cases{
      {"wrap.v", "`ifdef FORMAL\nmodule wrap(input c); fifo f(); endmodule\n`endif\n", Role::formal},
      {"check.sv", "module check(input c); fifo f(); assume property (c); assert property (c); endmodule\n",
       Role::formal},
      {"fifo_formal.sv", "module fifo_proof(input c); fifo f(); assert property (c); endmodule\n", Role::formal},
      // Immediate assertions in a wrapper named so, also with only its checks under `ifdef FORMAL.
      {"formal/top_check.sv", "module top_check(input c); fifo f(); always @* assert(c); endmodule\n", Role::formal},
      {"top_formal.sv", "module top_formal(input c); fifo f();\n`ifdef FORMAL\nalways @* assert (c);\n`endif\n"
                        "endmodule\n",
       Role::formal},
      // Assertions in the design itself, and a formal-named module the design uses.
      {"fifo.sv", "module fifo(input c); assert property (c); endmodule\n", Role::source},
      {"formal_helper.sv", "module formal_helper(input c); assert property (c); endmodule\n", Role::source},
      {"count.v", "module count(input c);\n`ifdef FORMAL\nalways @* assert (c);\n`endif\nendmodule\n", Role::source},
      {"top.v", "`include \"sub/part.v\"\nmodule top; fifo f(); formal_helper h(); part p(); count n(); endmodule\n",
       Role::source},
      {"sub/part.v", "module part; endmodule\n", Role::included},
  };
  for (const auto& [path, text, role] : cases) folder.write(std::string("d/") + path, text);
  const auto survey = FolderSurvey::make(folder.path() / "d");
  ASSERT_TRUE(survey);
  for (const auto& [path, text, role] : cases) {
    const auto file = std::ranges::find(survey->files, std::string(path), &FolderSurvey::File::path);
    ASSERT_NE(file, survey->files.end()) << path;
    EXPECT_EQ(file->role, role) << path;
  }
  EXPECT_EQ(std::ranges::find(survey->files, std::string("sub/part.v"), &FolderSurvey::File::path)->includedBy, "top.v");
  // The included module counts as declared: the top is the only candidate.
  EXPECT_EQ(survey->topCandidates(), (Strings{"top"}));
}

// A macro no file defines: needed where it is expanded in text the build
// reads or a guard demands it; only a choice where it is tested, or
// expanded only inside an `ifdef of such a macro; a testbench whose every
// $finish it holds says so. Each branch it alone lets the tools read is a
// block, with the other such macros its `ifdefs need; a branch of no code,
// or one an `ifndef shuts, is none.
TEST(FolderSurvey, AMacroNoFileDefinesIsNeededOnlyWhereTheBuildReadsItsUse) {
  using Macro = FolderSurvey::UndefinedMacro;
  const std::vector<std::pair<const char*, std::vector<Macro>>> cases{
      {"module m; wire [`W-1:0] x; endmodule\n", {{"W", "f.v", 1, true, false, {}}}},
      {"module m;\n`ifdef ICE40\n  SB_IO io();\n`else\n  assign x = 1'bz;\n`endif\nendmodule\n",
       {{"ICE40", "f.v", 2, false, false, {{2, 4, {}}}}}},
      // Expanded only where an `ifdef of an undefined macro holds: neither is needed.
      {"module m;\n`ifdef ICE40\n  SB_IO #(.PIN_TYPE(`PIN_TYPE)) io();\n`endif\nendmodule\n",
       {{"ICE40", "f.v", 2, false, false, {{2, 4, {}}}}, {"PIN_TYPE", "f.v", 3, false, false, {}}}},
      // In the branch that holds without it, it is.
      {"module m;\n`ifndef FAST\n  assign x = `SLOW;\n`endif\nendmodule\n",
       {{"FAST", "f.v", 2, false, false, {}}, {"SLOW", "f.v", 3, true, false, {}}}},
      {"`ifndef BOARD\n`error \"define BOARD\"\n`endif\nmodule m; endmodule\n", {{"BOARD", "f.v", 2, true, false, {}}}},
      {"module tb;\ninitial begin\n`ifdef icarus\n  #10 $finish;\n`endif\nend\nendmodule\n",
       {{"icarus", "f.v", 3, false, true, {{3, 5, {}}}}}},
      {"module tb;\n`ifdef icarus\ninitial $dumpvars;\n`endif\ninitial #10 $finish;\nendmodule\n",
       {{"icarus", "f.v", 2, false, false, {{2, 4, {}}}}}},
      // Inside another's `ifdef, after an `ifndef's `else, and a branch of nothing but a comment.
      {"module m;\n`ifdef SPRAM\n`ifdef ICE40\n  SB_SPRAM256KA r();\n`endif\n`endif\n`ifndef ICE40\n  assign x = 0;\n"
       "`else\n  SB_IO io();\n`endif\n`ifdef ICE40\n  // nothing yet\n`endif\nendmodule\n",
       {{"ICE40", "f.v", 3, false, false, {{3, 5, {"SPRAM"}}, {9, 11, {}}}}, {"SPRAM", "f.v", 2, false, false, {{2, 6, {}}}}}},
      // Defined by the folder, or by the tools themselves: none.
      {"`define W 8\n`ifdef SYNTHESIS\nmodule m; wire [`W-1:0] x; endmodule\n`endif\n", {}},
  };
  for (const auto& [text, macros] : cases) {
    test::TempFolder folder;
    folder.write("d/f.v", text);
    const auto survey = FolderSurvey::make(folder.path() / "d");
    ASSERT_TRUE(survey);
    EXPECT_EQ(survey->undefinedMacros, macros) << text;
  }

  // Every file that tests one is told, each with its own blocks.
  test::TempFolder folder;
  folder.write("d/ram.sv", "module ram;\n`ifdef SPRAM\n`ifdef ICE40\n  SB_SPRAM256KA r();\n`endif\n`endif\nendmodule\n");
  folder.write("d/top.sv", "module top;\n  ram r();\n`ifdef ICE40\n  SB_IO io();\n`endif\nendmodule\n");
  const auto survey = FolderSurvey::make(folder.path() / "d");
  ASSERT_TRUE(survey);
  std::vector<Macro> ice40;
  std::ranges::copy_if(survey->undefinedMacros, std::back_inserter(ice40), [](const Macro& m) { return m.name == "ICE40"; });
  EXPECT_EQ(ice40, (std::vector<Macro>{{"ICE40", "ram.sv", 3, false, false, {{3, 5, {"SPRAM"}}}},
                                       {"ICE40", "top.sv", 3, false, false, {{3, 5, {}}}}}));
  const auto given = [](std::set<std::string> names) {
    return [names](const std::string& name) { return names.contains(name); };
  };
  EXPECT_EQ(FolderSurvey::blocksText(ice40, given({"ICE40"})), "top.sv (lines 3-5)");
  EXPECT_EQ(FolderSurvey::blocksText(ice40, given({"ICE40", "SPRAM"})), "ram.sv (lines 3-5) and top.sv (lines 3-5)");
}

// A memory image is read only where the macros reach its $readmemh: each
// name keeps the tests it lies under, an `elsif or `else the failed ones
// before it too, and a test of a macro the tools define may hold either way.
TEST(FolderSurvey, ANamedFileKeepsTheMacroTestsItLiesUnder) {
  test::TempFolder folder;
  folder.write("soc/mem.v", R"(module mem;
  reg [7:0] m [0:3];
  initial $readmemh("always.hex", m);
`ifndef SPI_FLASH
  initial $readmemh("ram.hex", m);
`elsif BOOT
  initial $readmemh("boot.hex", m);
`else
  `ifdef SYNTHESIS
  initial $readmemh("synth.hex", m);
  `endif
`endif
endmodule
)");
  folder.write("soc/defines.v", "`define SPI_FLASH\n");
  const auto survey = FolderSurvey::make(folder.path() / "soc");
  ASSERT_TRUE(survey);
  EXPECT_EQ(survey->definedMacros, (std::map<std::string, std::set<std::string>>{{"defines.v", {"SPI_FLASH"}}}));
  using Guard = FolderSurvey::NamedFile::Guard;
  std::map<std::string, std::vector<Guard>> guards;
  for (const auto& named : survey->namedFiles) guards[named.name] = named.guards;
  EXPECT_EQ(guards, (std::map<std::string, std::vector<Guard>>{
                        {"always.hex", {}},
                        {"ram.hex", {{"SPI_FLASH", false}}},
                        {"boot.hex", {{"SPI_FLASH", true}, {"BOOT", true}}},
                        {"synth.hex", {{"SPI_FLASH", true}, {"BOOT", false}, {"SYNTHESIS", true}}}}));
  const std::vector<std::pair<std::set<std::string>, Strings>> cases{
      {{}, {"always.hex", "ram.hex"}},
      {{"SPI_FLASH"}, {"always.hex", "synth.hex"}},
      {{"SPI_FLASH", "BOOT"}, {"always.hex", "boot.hex"}}};
  for (const auto& [defined, reached] : cases) {
    Strings found;
    for (const auto& named : survey->namedFiles)
      if (named.reached([&](const std::string& macro) { return defined.contains(macro); })) found.push_back(named.name);
    EXPECT_EQ(found, reached) << ::testing::PrintToString(defined);
  }
}

TEST(SourceImport, SimulationOnlyTextIsToldFromDesigns) {
  const std::vector<std::pair<const char*, bool>> cases{
      {R"(initial if (!$value$plusargs("firmware=%s", f)) f = "a.hex";)", true},
      {"initial begin fd = $fopen(\"log.txt\"); end", true},
      {"initial begin $dumpfile(\"w.vcd\"); $dumpvars; end", true},
      {"initial $readmemh(\"rom.hex\", memory);", false},
      {"initial $readmemh(INIT_FILE, memory);", false},
      {"always @(posedge clk) $display(\"%d\", x);", false},
      {"// $fopen is what a simulation would call\n", false},
      {"/* $value$plusargs */ assign a = b;", false},
      {"initial $display(\"$fopen\");", false},
      {"`ifdef COCOTB_SIM\ninitial $dumpfile(\"w.vcd\");\n`endif\n", false},
  };
  for (const auto& [text, simulationOnly] : cases) EXPECT_EQ(SourceImport::isSimulationOnly(text), simulationOnly) << text;
  // A model with ports is a testbench for the import: it goes to sim/.
  EXPECT_EQ(SourceImport::classify("flash.v", "module flash(input a); initial $fopen(\"x\"); endmodule"),
            SourceImport::Kind::testbench);
  EXPECT_EQ(SourceImport::classify("rom.v", "module rom(input a); initial $readmemh(\"x.hex\", m); endmodule"),
            SourceImport::Kind::design);
}

}  // namespace
}  // namespace quarnel
