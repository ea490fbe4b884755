/*
 * Checks the two ways TestbenchWrites learns file names. named scans Verilog text for system tasks
 * that open a file for writing under a literal name, and needs no tools. loadedByProgram reads a
 * program compiled by iverilog and reports the memory images it loads, each with the source that
 * loads it. Both are driven by tables whose rows hold a text and the expected result, and each row
 * becomes a test of its own.
 */
#include "simulation/TestbenchWrites.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace quarnel {
namespace {

using Write = TestbenchWrites::Write;

struct WritesRow {
  // Becomes part of the test's name, so googletest needs it to be unique in its table and made of
  // letters, digits and underscores.
  const char* name;
  const char* text;
  std::vector<Write> writes;
};

class TestbenchWritesTest : public ::testing::TestWithParam<WritesRow> {};

TEST_P(TestbenchWritesTest, NamesTheFilesTheTextOpensForWriting) {
  // The comparison includes the order, so a row lists its writes as they first appear in the text.
  EXPECT_EQ(TestbenchWrites::named(GetParam().text), GetParam().writes);
}

// $fopen counts when its mode is absent or a literal that allows writing, which includes "r+";
// "r", "rb" and a mode held in a variable don't count, nor does $fopenr. The name must be a
// literal too. Comments and strings are skipped as such, so a comment may stand between the task
// and its bracket, and a task quoted inside a string is no call. my$fopen is one identifier,
// because Verilog allows a dollar sign within names. Escapes are resolved, and a repeated write is
// listed once.
INSTANTIATE_TEST_SUITE_P(
    Texts, TestbenchWritesTest,
    ::testing::Values(
        WritesRow{"EveryWritingTask",
                  "f = $fopen(\"/a/log.txt\", \"w\"); g = $fopen ( \"b.txt\" );\n"
                  "$dumpfile(\"../c.vcd\"); $writememh(\"d.hex\", mem); $writememb(\"e.bin\", mem, 0, 3);\n"
                  "h = $fopenw(\"f\"); i = $fopena(\"g\", \"a\");",
                  {{"$fopen", "/a/log.txt"}, {"$fopen", "b.txt"}, {"$dumpfile", "../c.vcd"}, {"$writememh", "d.hex"},
                   {"$writememb", "e.bin"}, {"$fopenw", "f"}, {"$fopena", "g"}}},
        WritesRow{"ReadsAndNamesMadeAtRunTimeAreNone",
                  "f = $fopen(\"in.txt\", \"r\"); f = $fopen(\"in.txt\", \"rb\"); f = $fopen(name, \"w\");\n"
                  "f = $fopen(\"x.txt\", mode); $readmemh(\"rom.hex\", mem); f = $fopenr(\"y\");",
                  {}},
        WritesRow{"AReadThatMayWriteCounts", "f = $fopen(\"both.txt\", \"r+\");", {{"$fopen", "both.txt"}}},
        WritesRow{"CommentsAndStringsHideNothingAndShowNothing",
                  "// $fopen(\"no1\")\n/* $dumpfile(\"no2\") */ $display(\"$fopen(\\\"no3\\\")\");\n"
                  "my$fopen(\"no4\"); $fopen /* here */ (\"yes\\\\x\", \"w\");",
                  {{"$fopen", "yes\\x"}}},
        WritesRow{"EachPathOnce", "$dumpfile(\"w.vcd\"); $dumpfile(\"w.vcd\");", {{"$dumpfile", "w.vcd"}}}),
    [](const auto& info) { return std::string(info.param.name); });

using Image = TestbenchWrites::Image;

struct ProgramRow {
  const char* name;
  const char* text;  ///< src/d.v, beside src/inc.vh, which loads "i.hex"
  // The order in a row is free, as both sides are sorted before they are compared.
  std::vector<Image> images;
};

class TestbenchWritesRealTools : public ::testing::TestWithParam<ProgramRow> {};

// What the design loads as iverilog elaborated it, the name's expression
// whatever it was, and the source whose text loads it.
TEST_P(TestbenchWritesRealTools, NamesTheImagesTheCompiledProgramLoads) {
  QUARNEL_NEEDS_PROGRAMS("iverilog");
  const test::TempFolder folder;
  folder.write("src/d.v", GetParam().text);
  // This is a fragment without a module of its own: it works on the m of the module that includes
  // it.
  folder.write("src/inc.vh", "initial $readmemh(\"i.hex\", m);\n");
  // Compiling from inside the folder keeps the source names relative, which is why the rows can
  // expect "src/d.v" and "src/inc.vh". The program is never run, so the image files needn't exist.
  const auto compiled = test::runShell("cd '" + folder.path().string() + "' && iverilog -Isrc -o d.vvp src/d.v");
  ASSERT_EQ(compiled.status, 0) << compiled.output;
  auto images = TestbenchWrites::loadedByProgram(folder.path() / "d.vvp");
  ASSERT_TRUE(images) << images.error().message();
  auto expected = GetParam().images;
  // The name alone is enough to sort by, since no row expects the same name twice.
  const auto byName = [](const Image& a, const Image& b) { return a.name < b.name; };
  std::ranges::sort(*images, byName);
  std::ranges::sort(expected, byName);
  EXPECT_EQ(*images, expected);
}

// The source expected for each image except i.hex, spelled as iverilog is given it.
const std::string d = "src/d.v";

// Names count as far as elaboration settles them. Both instances override F, so unused.hex must
// not appear. named(3) adds 3 to 48, the code of "0", and gives f3.hex; the loop gives g0.hex and
// g1.hex the same way. PADDED has room for 12 characters but holds 5, and the zero bytes in front
// must be dropped, as must the explicit 8'h00. A name held in a reg or built by $sformatf exists
// only while the simulation runs, so the last row expects nothing.
INSTANTIATE_TEST_SUITE_P(
    Designs, TestbenchWritesRealTools,
    ::testing::Values(
        ProgramRow{"LiteralsEachOnceAndIncludedText",
                   "module d;\n  reg [7:0] m [0:1];\n  initial begin\n    $readmemh(\"a.hex\", m);\n"
                   "    $readmemb(\"b.bin\", m, 0, 1);\n    $readmemh(\"a.hex\", m);\n  end\n  `include \"inc.vh\"\nendmodule\n",
                   {{"a.hex", d}, {"b.bin", d}, {"i.hex", "src/inc.vh"}}},
        ProgramRow{"ConcatenationsAndMacros",
                   "`define IMAGE {\"src/\", \"c.hex\"}\nmodule d;\n  reg [7:0] m [0:1];\n"
                   "  initial $readmemh({\"src/ro\", \"m2.hex\"}, m);\n  initial $readmemh(`IMAGE, m);\nendmodule\n",
                   {{"src/rom2.hex", d}, {"src/c.hex", d}}},
        ProgramRow{"ParametersOfEachInstance",
                   "module r #(parameter F = \"unused.hex\");\n  reg [7:0] m [0:1];\n  initial $readmemh(F, m);\n"
                   "endmodule\nmodule d;\n  localparam DIR = \"src\";\n  r #(.F(\"e.hex\")) a();\n"
                   "  r #(.F({DIR, \"/f.hex\"})) b();\nendmodule\n",
                   {{"e.hex", d}, {"src/f.hex", d}}},
        ProgramRow{"ConstantFunctionsAndGenerateLoops",
                   "module d;\n  function [8*6:1] named(input integer i);\n    named = {\"f\", 8'd48 + i[7:0], \".hex\"};\n"
                   "  endfunction\n  localparam F = named(3);\n  reg [7:0] m [0:1];\n  initial $readmemh(F, m);\n"
                   "  genvar g;\n  for (g = 0; g < 2; g = g + 1) begin : each\n"
                   "    initial $readmemh({\"g\", 8'd48 + g[7:0], \".hex\"}, m);\n  end\nendmodule\n",
                   {{"f3.hex", d}, {"g0.hex", d}, {"g1.hex", d}}},
        ProgramRow{"PaddingAndEscapes",
                   "module d;\n  parameter [8*12:1] PADDED = \"p.hex\";\n  reg [7:0] m [0:1];\n"
                   "  initial $readmemh(PADDED, m);\n  initial $readmemh({8'h00, \"q.hex\"}, m);\n"
                   "  initial $readmemh(\"a\\\"b\\\\c.hex\", m);\nendmodule\n",
                   {{"p.hex", d}, {"q.hex", d}, {"a\"b\\c.hex", d}}},
        ProgramRow{"NamesMadeAsItRunsAreNone",
                   "module d;\n  reg [8*8:1] name;\n  reg [7:0] m [0:1];\n  initial begin\n    name = \"v.hex\";\n"
                   "    $readmemh(name, m);\n    $readmemh($sformatf(\"s%0d.hex\", 1), m);\n  end\nendmodule\n",
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarnel
