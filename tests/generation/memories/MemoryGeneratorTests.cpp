/*
 * Checks the block RAM estimate from the script given to yosys to the counts read from its report.
 * cellCounts reads the text and the JSON form, script builds the command line from plain words,
 * and runEstimate runs the tool in a folder of its own. Shell scripts take the place of yosys, so
 * exit codes, messages and missing options can be chosen freely.
 */
#include "generation/memories/MemoryGenerator.hpp"

#include "common/TestSupport.hpp"
#include "common/WalledFolders.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace quarnel {
namespace {

using Estimate = MemoryGenerator::Estimate;
using EstimateFailure = MemoryGenerator::EstimateFailure;

TEST(MemoryGeneratorEstimate, CountsTextStatisticsInEitherOrder) {
  // yosys 0.23 writes "type count"; the documented form is "count type".
  const auto text = MemoryGenerator::cellCounts(
      "=== m ===\n   Number of wires:   22\n   Number of wire bits: 100\n   Number of cells:   42\n"
      "     SB_DFF   27\n     SB_LUT4   14\n     SB_RAM40_4K   1\n     SB_IO   3\n     GND 1\n"
      "2 RAMB18E1\n1 RAMB36E1\n   12 wires\n  100 wire bits\n",
      30);
  // The blocks are 1 for SB_RAM40_4K, 2 × ½ for the RAMB18E1 pair and 1 for RAMB36E1. The fabric
  // cells are 27 + 14 = 41, without the IO cells and GND, and the wire lines are not cells in
  // either order.
  EXPECT_EQ(text.blocks, 3);
  EXPECT_EQ(text.available, 30);
  EXPECT_EQ(text.cells, (std::map<std::string, std::int64_t>{{"RAMB18E1", 2}, {"RAMB36E1", 1}, {"SB_RAM40_4K", 1}}));
  EXPECT_EQ(text.fabricCells, 41);
  EXPECT_FALSE(text.counted);
  EXPECT_EQ(MemoryGenerator::cellCounts(""), Estimate{});
}

TEST(MemoryGeneratorEstimate, CountsJsonStatisticsFromTheDesignTotals) {
  const auto json = MemoryGenerator::cellCounts(R"({"modules": {"\\m": {"num_cells": 3, "num_cells_by_type":
      {"SB_LUT4": 2, "SB_RAM40_4K": 1}}}, "design": {"num_cells": 5, "num_cells_by_type":
      {"SB_LUT4": 2, "SB_RAM40_4K": 2, "SB_GB": 1}}})");
  // The design totals already contain the module's block, so adding both parts would give 3.
  EXPECT_EQ(json.blocks, 2);
  EXPECT_EQ(json.fabricCells, 2);
  // Without design totals the modules are added up. Three CC_BRAM_20K count as half a block each.
  const auto modules = MemoryGenerator::cellCounts(R"({"modules": {"\\a": {"num_cells_by_type": {"CC_BRAM_20K": 1}},
      "\\b": {"num_cells_by_type": {"CC_BRAM_20K": 2}}}})");
  EXPECT_EQ(modules.blocks, 1.5);
}

TEST(MemoryGeneratorEstimate, BlocksByArithmetic) {
  // The results fit blocks of 9216 bits: 36 × 256 fills one exactly, 9 × 1025 needs a second and
  // 32 × 1024 needs four. Yet 1 × 9000 takes two although it has fewer than 9216 bits, so shape
  // matters and not only size.
  for (auto [width, depth, blocks] : {std::tuple{32, 1024, 4}, {8, 300, 1}, {36, 256, 1}, {1, 9000, 2}, {9, 1025, 2}})
    EXPECT_EQ(MemoryGenerator::blockCount(width, depth), blocks) << width << "x" << depth;
}

MemoryGenerator::EstimateRequest request(std::vector<std::string> synthesis, std::string top = "memory") {
  // init.hex is among the files but stays out of read_verilog, as the scripts below show.
  return {{{"memory.v", "module memory; endmodule\n"}, {"init.hex", "00\n"}}, std::move(top), std::move(synthesis),
          {}, std::nullopt};
}

TEST(MemoryGeneratorEstimate, ScriptSplicesOnlyPlainWords) {
  EXPECT_EQ(MemoryGenerator::script(request({"synth_ice40"}), false),
            "read_verilog memory.v; synth_ice40 -top memory; tee -q -o stat.txt stat");
  // The top module goes in before the pass's own options, and the family cyclone10lp is handed
  // over as max10.
  EXPECT_EQ(MemoryGenerator::script(request({"synth_intel", "-family", "cyclone10lp"}), true),
            "read_verilog memory.v; synth_intel -top memory -family max10; tee -q -o stat.json stat -json");
  // An empty synthesis list falls back to the plain synth pass.
  auto withDefines = request({});
  withDefines.defines = {"SIM", "WIDE"};
  EXPECT_EQ(MemoryGenerator::script(withDefines, false),
            "read_verilog -DSIM -DWIDE memory.v; synth -top memory; tee -q -o stat.txt stat");

  const auto unsafe = [](const std::string& word) { return EstimateFailure{EstimateFailure::UnsafeWord{word}}; };
  // yosys splits a script at semicolons, so a word with one could begin a command of its own. The
  // top, the options, the defines and the file names are each tried below, and the error carries
  // the word as it was given.
  EXPECT_EQ(MemoryGenerator::script(request({"synth_ice40"}, "m; exec -- rm -rf x"), false).error(),
            unsafe("m; exec -- rm -rf x"));
  EXPECT_EQ(MemoryGenerator::script(request({"synth_ice40", "-abc9;", "exec"}), false).error(), unsafe("-abc9;"));
  auto badDefine = request({});
  badDefine.defines = {"A=1;exec"};
  EXPECT_EQ(MemoryGenerator::script(badDefine, false).error(), unsafe("A=1;exec"));
  auto badFile = request({});
  badFile.files["x y.v"] = "";
  EXPECT_EQ(MemoryGenerator::script(badFile, false).error(), unsafe("x y.v"));
  // This name has no special character, but it leads out of the folder the run works in.
  auto upward = request({});
  upward.files["../up.v"] = "";
  EXPECT_EQ(MemoryGenerator::script(upward, false).error(), unsafe("../up.v"));
}

// A yosys stand-in: answers the "stat" help probe, then does `body`.
std::filesystem::path fakeYosys(const test::TempFolder& folder, const std::string& body) {
  // The help probe exits before pwd, so ran-in holds the folder of the real run only.
  const auto path = folder.write("yosys", "#!/bin/sh\nif [ \"$1\" = -h ]; then echo '    -json'; exit 0; fi\npwd > " +
                                              (folder.path() / "ran-in").string() + "\n" + body);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

TEST(MemoryGeneratorEstimate, RunFailuresAreOneLineAndTheFolderGoes) {
  // The stand-in records where it ran outside the run's folder, where a
  // wall would keep it from writing.
  test::Unwalled unwalled;
  // The request has no path to yosys, and that is reported as a missing tool.
  EXPECT_EQ(MemoryGenerator::runEstimate(request({"synth_ice40"})).error(), EstimateFailure{EstimateFailure::ToolMissing{"yosys"}});

  test::TempFolder folder;
  auto run = request({"synth_ice40"});
  // The ERROR line wins over the warning before it and over the ordinary output.
  run.yosys = fakeYosys(folder, "echo 'last out'\necho 'warning' >&2\necho 'ERROR: syntax error' >&2\nexit 1\n");
  EXPECT_EQ(MemoryGenerator::runEstimate(run).error(), EstimateFailure{EstimateFailure::Failed{"ERROR: syntax error"}});
  // pwd ends its line with a newline, which is cut off here. With it the path would never exist
  // and the check would pass even if the folder had stayed.
  EXPECT_FALSE(std::filesystem::exists(folder.read("ran-in").substr(0, folder.read("ran-in").size() - 1)));

  // With nothing on the error stream, the last line of output becomes the message.
  run.yosys = fakeYosys(folder, "echo 'first'\necho 'last out'\nexit 1\n");
  EXPECT_EQ(MemoryGenerator::runEstimate(run).error(), EstimateFailure{EstimateFailure::Failed{"last out"}});

  run.yosys = fakeYosys(folder, "echo '{\"creator\": \"x\"}' > stat.json\n");
  EXPECT_EQ(MemoryGenerator::runEstimate(run).error(), EstimateFailure{EstimateFailure::Failed{"yosys wrote no cell statistics"}})
      << "statistics without cells are never an estimate of zero";

  // cat fails unless memory.v was placed in the folder of the run, and then no statistics are
  // written. A stated count of zero cells is a valid result.
  run.yosys = fakeYosys(folder, "cat memory.v > /dev/null && echo '{\"design\": {\"num_cells\": 0}}' > stat.json\n");
  EXPECT_TRUE(MemoryGenerator::runEstimate(run));
  EXPECT_THAT(folder.read("ran-in"), testing::HasSubstr("quarnel-memory-"));
}

TEST(MemoryGeneratorEstimate, YosysWithoutStatJsonGivesItsTextForm) {
  test::TempFolder folder;
  // The help lists no -json, so the run has to ask for stat.txt and return its text. The script
  // writes only that file.
  const auto path = folder.write("older-yosys", "#!/bin/sh\nif [ \"$1\" = -h ]; then echo '    -width'; exit 0; fi\n"
                                                "printf '   Number of cells: 1\\n     SB_LUT4 1\\n' > stat.txt\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  auto run = request({"synth_ice40"});
  run.yosys = path;
  const auto statistics = MemoryGenerator::runEstimate(run);
  ASSERT_TRUE(statistics) << statistics.error().message();
  // The text returned goes through the same cellCounts as JSON would.
  EXPECT_EQ(MemoryGenerator::cellCounts(*statistics).fabricCells, 1);
}

}  // namespace
}  // namespace quarnel
