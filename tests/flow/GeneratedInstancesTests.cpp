/*
 * Checks how generated blocks are followed through synthesis: which instances of a design come
 * from them, which ones synthesis removed, and what the design before optimisation tells about the
 * cause. The first test works on indexed sources and a usage filled in by hand. The table tests
 * write a top.v, run a real yosys on it, decode the JSON it writes and ask about one instance
 * path. The last test goes the whole way from a usage through the block run to the warning's text.
 * Tests that need yosys look it up first and leave its absence to QUARNEL_MISSING_TOOL.
 */
#include "flow/GeneratedInstances.hpp"

#include "design/ModuleIndex.hpp"
#include "flow/BuildUsage.hpp"
#include "generation/fifos/FifoGenerator.hpp"
#include "common/TestSupport.hpp"
#include "tools/Runner.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Instance = GeneratedInstances::Instance;

// The FIFO and the clock carry the names of their modules. The core doesn't: the modules under
// src/lib/uart are uart_tx and baud, and neither is called uart.
Project projectWithBlocks() {
  Project project;
  project.top = "top";
  project.fifos = std::vector{FifoRequest{"rx_fifo", 8, 16, std::nullopt, std::nullopt, std::nullopt}};
  project.clocks = std::vector{ClockRequest{"pll48", 12, "clk", std::nullopt, {}, std::nullopt}};
  project.cores = std::vector{CoreEntry{"uart", "quarnel.cores", "1.0", "MIT"}};
  return project;
}

// The two rx_fifo instances inside bus each get an entry with their full path. u_plain is left out
// as the project's own module, and u_baud because the uart_tx that uses it already belongs to the
// core.
TEST(GeneratedInstances, areTheInstancesOfGeneratedModulesAndOfCoresUsedFromOutsideThem) {
  test::TempFolder folder;
  // The line breaks count, as the expected entries give line numbers: u_pll is on 2, u_tx on 4,
  // and bus starts on 7, which puts first and second on 8 and 9.
  folder.write("src/top.v",
               "module top(input clk);\n"
               "  pll48 u_pll(.clock_in(clk));\n"
               "  bus u_bus(.clk(clk));\n"
               "  uart_tx u_tx(.clk(clk));\n"
               "  plain u_plain(.clk(clk));\n"
               "endmodule\n"
               "module bus(input clk);\n  rx_fifo first(.clk(clk));\n  rx_fifo second(.clk(clk));\nendmodule\n"
               "module plain(input clk); endmodule\n");
  folder.write("src/fifos/rx_fifo.v", "module rx_fifo(input clk); endmodule\n");
  folder.write("src/clocks/pll48.v", "module pll48(input clock_in); endmodule\n");
  folder.write("src/lib/uart/uart_tx.v", "module uart_tx(input clk); baud u_baud(.clk(clk)); endmodule\n");
  folder.write("src/lib/uart/baud.v", "module baud(input clk); endmodule\n");
  const auto index = ModuleIndex::indexFile(
      {folder.path() / "src/top.v", folder.path() / "src/fifos/rx_fifo.v", folder.path() / "src/clocks/pll48.v",
       folder.path() / "src/lib/uart/uart_tx.v", folder.path() / "src/lib/uart/baud.v"});
  const auto hierarchy = DesignHierarchy::build("top", index.declarationsByFileName({}));

  const auto found = GeneratedInstances::find(projectWithBlocks(), hierarchy, folder.path());
  // The order is that of a depth-first walk, so the instances inside u_bus come before u_tx, which
  // follows it in top.
  EXPECT_EQ(found, (std::vector<Instance>{
                       {"u_pll", "the clock “pll48”", "src/top.v", 2, false},
                       {"u_bus.first", "the FIFO “rx_fifo”", "src/top.v", 8, false},
                       {"u_bus.second", "the FIFO “rx_fifo”", "src/top.v", 9, false},
                       {"u_tx", "the core “uart”", "src/top.v", 4, false},
                   }));
  EXPECT_TRUE(GeneratedInstances::find(Project{}, hierarchy, folder.path()).empty())
      << "a project that generated nothing has nothing to look for";

  // Only an instance the usage shows elaborated and without a cell is
  // removed; an instrument, which the build makes, is without its row too.
  InstanceUsage usage;
  usage.instances = {{"quarnel_la", {}, {}}, {"u_bus.first", {}, {}}, {"u_pll", {}, {}}, {"u_tx", {}, {}}};
  // Rows 0, 2 and 3 get a cell each, and a cell of any of these kinds is enough to count as kept.
  // Row 1, u_bus.first, stays empty and is reported as removed. u_bus.second has no row at all, so
  // nothing shows that it was elaborated and it isn't reported.
  usage.instances[0].total.add(CellKind::ram, "SB_RAM40_4K");
  usage.instances[2].total.add(CellKind::other, "SB_PLL40_CORE");
  usage.instances[3].total.add(CellKind::lut, "SB_LUT4");
  auto watched = found;
  std::ranges::copy(GeneratedInstances::instruments(true, true), std::back_inserter(watched));
  // The final true marks an instrument. It stands in no source of the project, so it has neither
  // file nor line.
  const Instance inputs{"quarnel_vin", "the virtual inputs", std::nullopt, std::nullopt, true};
  EXPECT_EQ(GeneratedInstances::removed(watched, usage), (std::vector{found[1], inputs}));
  // Without a reason the warning falls back to the general wording.
  EXPECT_EQ(GeneratedInstances::warning(inputs, std::nullopt).message,
            "Synthesis removed quarnel_vin, the virtual inputs: none of its logic reaches a pin.");
}

/// A module `blk` and the top that uses it as the row's text says, with
/// the warning for the instance at `path`.
struct ReasonRow {
  const char* name;
  const char* top;
  // The instance names from below the top down, joined by dots; the top itself isn't part of it. A
  // generate block is a level of its own, as in g[1].u.
  const char* path;
  const char* because;  ///< after "Synthesis removed <path>, the FIFO “blk”: "; nothing: the path names no cell
};

// Has a registered output and a combinational one made from it, so a row can leave both unread or
// use just one. It holds no memory, which the memory tests below rely on.
const char* block =
    "module blk(input clk, input en, input [3:0] d, output reg [3:0] q, output flag);\n"
    "  always @(posedge clk) if (en) q <= d;\n"
    "  assign flag = q == 0;\n"
    "endmodule\n";

/// The block run's script over one file.
std::string blockRunScript() {
  // The commands come from designCommands, not from a copy here, so the tests follow the code they
  // check. The read has to come first, and its relative name means that yosys must run in the
  // test's folder.
  std::string script = "read_verilog top.v";
  for (const auto& command : GeneratedInstances::designCommands("top")) script += "; " + command;
  return script;
}

/// The design the block run writes of the folder's top.v; a failed run
/// fails the test.
std::optional<YosysNetlist> blockRunDesign(const std::filesystem::path& yosys, const test::TempFolder& folder) {
  // yosys doesn't create missing folders for its output, so this one must exist before the run.
  std::filesystem::create_directories(folder.path() / "build/.usage");
  Collector lines;
  const auto run = Runner::run({yosys, {"-q", "-p", blockRunScript()}, folder.path()}, lines.handler());
  EXPECT_TRUE(run && run->succeeded()) << lines.text(Runner::Stream::standardError);
  auto design = YosysNetlist::decode(folder.read(std::string(GeneratedInstances::designPath)));
  // The callers assert that there is a design, so one that can't be decoded ends their test at
  // that point.
  if (!design) return std::nullopt;
  return std::move(*design);
}

class GeneratedInstancesRealTools : public ::testing::TestWithParam<ReasonRow> {};

TEST_P(GeneratedInstancesRealTools, theDesignBeforeOptimisationSaysWhyAnInstanceWasRemoved) {
  const auto yosys = test::programPath("yosys");
  if (!yosys) QUARNEL_MISSING_TOOL(test::missingPrograms({"yosys"}));
  const auto& row = GetParam();
  test::TempFolder folder;
  folder.write("top.v", std::string(block) + row.top);
  const auto design = blockRunDesign(*yosys, folder);
  ASSERT_TRUE(design);

  const auto reason = GeneratedInstances::reason(*design, row.path);
  // A path that names no cell must give no reason at all, and then there is no warning to compare.
  if (!row.because) {
    EXPECT_FALSE(reason);
    return;
  }
  // The file and line are only carried into the warning. The 3 isn't where u stands in top.v; it
  // just has to come back unchanged.
  const Instance instance{row.path, "the FIFO “blk”", "top.v", 3, false};
  EXPECT_EQ(GeneratedInstances::warning(instance, reason),
            (BuildDiagnostic{BuildDiagnostic::Severity::warning,
                             "Synthesis removed " + std::string(row.path) + ", the FIFO “blk”: " + row.because + ".",
                             "top.v", 3, std::nullopt, "yosys", BuildDiagnostic::Code::generatedBlockRemoved}));
}

// An unread output is reported even for blk u(), whose inputs are open too; those aren't called
// undriven, while inputs joined to a net without a driver are. A net that nothing drives is named
// in the text when a single input is concerned, as clock is for clk. With two inputs only the
// ports are listed, d before en although the module declares en first. When the connections show
// no fault on either side, as in the rows with a process or an assign, the general wording
// remains.
INSTANTIATE_TEST_SUITE_P(
    Designs, GeneratedInstancesRealTools,
    ::testing::Values(
        ReasonRow{"NothingConnected", "module top(input clk); blk u(); endmodule\n", "u",
                  "its outputs drive nothing"},
        ReasonRow{"OnlyTheClockConnected", "module top(input clk); blk u(.clk(clk)); endmodule\n", "u",
                  "its outputs drive nothing"},
        ReasonRow{"AnUndeclaredClock",
                  "module top(input clk, output [3:0] led); blk u(.clk(clock), .en(1'b1), .d(4'd3), .q(led)); "
                  "endmodule\n",
                  "u", "its input clk is undriven (nothing drives clock)"},
        ReasonRow{"UndrivenInputsAndUnreadOutputs",
                  "module top(input clk); wire e; wire [3:0] v; blk u(.clk(clk), .en(e), .d(v)); endmodule\n", "u",
                  "its inputs d and en are undriven, and its outputs drive nothing"},
        // Read by a process, driven by one and tied to constants: each counts.
        ReasonRow{"ReadAndDrivenByProcesses",
                  "module top(input clk, output reg led); reg en = 0; wire f;\n"
                  "  always @(posedge clk) begin en <= ~en; led <= f; end\n"
                  "  blk u(.clk(clk), .en(en), .d(4'd0), .flag(f)); endmodule\n",
                  "u", "none of its logic reaches a pin"},
        ReasonRow{"ThroughAnAssignToAPin",
                  "module top(input clk, output [3:0] led); wire [3:0] q; assign led = q;\n"
                  "  blk u(.clk(clk), .en(1'b1), .d(4'd1), .q(q)); endmodule\n",
                  "u", "none of its logic reaches a pin"},
        ReasonRow{"BelowAnotherInstance",
                  "module mid(input clk); blk u(.clk(clk)); endmodule\n"
                  "module top(input clk); mid m(.clk(clk)); endmodule\n",
                  "m.u", "its outputs drive nothing"},
        ReasonRow{"InAGenerateBlock",
                  "module top(input clk); genvar i; generate for (i = 0; i < 2; i = i + 1) begin : g\n"
                  "  blk u(.clk(clk)); end endgenerate endmodule\n",
                  "g[1].u", "its outputs drive nothing"},
        ReasonRow{"APathThatNamesNoCell", "module top(input clk); blk u(); endmodule\n", "v", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

/// A top holding the FIFO "fifo8" (its read side as the row connects it)
/// and the warning for an instance that lost its memory, if any.
struct MemoryRow {
  const char* name;
  const char* top;
  const char* path;
  // The instance's output ports that carry memory data nobody reads. It is empty when the data is
  // read, when the block has no memory and when the path names no cell.
  std::optional<std::vector<std::string>> unread;
};

class GeneratedMemoriesRealTools : public ::testing::TestWithParam<MemoryRow> {};

TEST_P(GeneratedMemoriesRealTools, theDesignBeforeOptimisationSaysWhetherAnythingReadsAMemorysData) {
  const auto yosys = test::programPath("yosys");
  if (!yosys) QUARNEL_MISSING_TOOL(test::missingPrograms({"yosys"}));
  const auto& row = GetParam();
  test::TempFolder folder;
  // 512 words of 8 bits are 4096 bits, which is the size of one iCE40 block RAM.
  const FifoRequest fifo{"fifo8", 8, 512, std::nullopt, std::nullopt, std::nullopt};
  // The helper modules stand in each row's file, whether its top uses them or not. wrap passes the
  // inner FIFO's rd_data out through its own port, so an unread memory there must be reported as
  // data, the name seen on the instance asked about.
  folder.write("top.v", FifoGenerator::moduleText(fifo, "ice40") + std::string(block) +
                            "module rom(input clk, input [3:0] a, output reg [3:0] q);\n"
                            "  reg [3:0] m [0:15]; initial m[3] = 4'd9; always @(posedge clk) q <= m[a];\nendmodule\n"
                            "module wrap(input clk, input we, output full, output [7:0] data);\n"
                            "  fifo8 inner(.clk(clk), .reset(1'b0), .wr_en(we), .wr_data(8'd5), .full(full), .rd_en(we),\n"
                            "            .rd_data(data));\nendmodule\n" +
                            row.top);
  const auto design = blockRunDesign(*yosys, folder);
  ASSERT_TRUE(design);
  EXPECT_EQ(GeneratedInstances::unreadMemoryOutputs(*design, row.path), row.unread);
}

// In the first row full reaches a pin, so the FIFO as a whole is in use and only its stored data
// goes nowhere. The ^d in a process folds the eight bits into one and still counts as reading
// them. blk has a register but no memory, so it has nothing to report.
INSTANTIATE_TEST_SUITE_P(
    Designs, GeneratedMemoriesRealTools,
    ::testing::Values(
        MemoryRow{"AFifoWhoseReadSideIsOpen",
                  "module top(input clk, input we, output led);\n"
                  "  fifo8 u(.clk(clk), .reset(1'b0), .wr_en(we), .wr_data(8'd1), .full(led), .rd_en(), .rd_data());\n"
                  "endmodule\n",
                  "u", std::vector<std::string>{"rd_data"}},
        MemoryRow{"AFifoWhoseDataIsRead",
                  "module top(input clk, input we, output [7:0] led);\n"
                  "  fifo8 u(.clk(clk), .reset(1'b0), .wr_en(we), .wr_data(8'd1), .rd_en(we), .rd_data(led));\n"
                  "endmodule\n",
                  "u", std::nullopt},
        MemoryRow{"AFifoReadThroughAProcess",
                  "module top(input clk, input we, output reg led);\n  wire [7:0] d;\n"
                  "  always @(posedge clk) led <= ^d;\n"
                  "  fifo8 u(.clk(clk), .reset(1'b0), .wr_en(we), .wr_data(8'd1), .rd_en(we), .rd_data(d));\n"
                  "endmodule\n",
                  "u", std::nullopt},
        MemoryRow{"ARomStraightToAPin",
                  "module top(input clk, input [3:0] a, output [3:0] led); rom u(.clk(clk), .a(a), .q(led)); endmodule\n",
                  "u", std::nullopt},
        MemoryRow{"AMemoryInsideTheBlockWhoseDataGoesNowhere",
                  "module top(input clk, input we, output led); wrap u(.clk(clk), .we(we), .full(led)); endmodule\n",
                  "u", std::vector<std::string>{"data"}},
        MemoryRow{"ABlockWithoutAMemory",
                  "module top(input clk, output [3:0] led); blk u(.clk(clk), .en(1'b1), .d(4'd1), .q(led)); endmodule\n",
                  "u", std::nullopt},
        MemoryRow{"APathThatNamesNoCell", "module top(input clk); rom u(.clk(clk)); endmodule\n", "v", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The design file serves as the sign that the block run took place: it must be missing after the
// first call and there after the second.
TEST(GeneratedInstancesRealTools, theBlockRunRunsOnlyForARemovedInstanceAndAFailedOneLeavesTheReasonOut) {
  const auto yosys = test::programPath("yosys");
  if (!yosys) QUARNEL_MISSING_TOOL(test::missingPrograms({"yosys"}));
  test::TempFolder folder;
  folder.write("top.v", std::string(block) + "module top(input clk); blk u(.clk(clk)); endmodule\n");
  std::filesystem::create_directories(folder.path() / "build/.usage");
  const BuildPlan::Step blockRun{BuildPlan::Phase::synthesis, "yosys", {"-q", "-p", blockRunScript()}};
  const std::vector<Instance> instances{{"u", "the FIFO “blk”", "top.v", 5, false}};
  InstanceUsage usage;
  usage.instances = {{"u", {}, {}}};
  // A flip-flop and a block RAM together mean that neither the block nor a memory of it was lost,
  // so there is no question for the block run to answer.
  usage.instances[0].total.add(CellKind::ff, "SB_DFFE");
  usage.instances[0].total.add(CellKind::ram, "SB_RAM40_4K");

  EXPECT_TRUE(BuildUsage::removedBlocks(*yosys, blockRun, folder.path(), instances, usage, {}).empty());
  EXPECT_FALSE(std::filesystem::exists(folder.path() / GeneratedInstances::designPath))
      << "a block with its cells and its block RAM asks for no block run";
  // Without a RAM the block might have lost its memory, and only the design can tell. So the run
  // is made, finds no memory in blk, and no warning follows.
  usage.instances[0].total.ram = 0;
  EXPECT_TRUE(BuildUsage::removedBlocks(*yosys, blockRun, folder.path(), instances, usage, {}).empty())
      << "a block without a memory lost none";
  EXPECT_TRUE(std::filesystem::exists(folder.path() / GeneratedInstances::designPath));

  // The row stays but holds no cells, which is what marks an instance as removed. top connects
  // only clk, so the reason is that the outputs drive nothing.
  usage.instances[0].total = {};
  auto warnings = BuildUsage::removedBlocks(*yosys, blockRun, folder.path(), instances, usage, {});
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].message, "Synthesis removed u, the FIFO “blk”: its outputs drive nothing.");

  // The design of the earlier run has to go, or it could still supply a reason after the next run
  // has failed.
  std::filesystem::remove(folder.path() / GeneratedInstances::designPath);
  // missing.v doesn't exist, so yosys stops with an error and writes no design. The warning must
  // still come, now with the general wording in place of the reason.
  const BuildPlan::Step failing{BuildPlan::Phase::synthesis, "yosys", {"-q", "-p", "read_verilog missing.v"}};
  warnings = BuildUsage::removedBlocks(*yosys, failing, folder.path(), instances, usage, {});
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].message, "Synthesis removed u, the FIFO “blk”: none of its logic reaches a pin.");
}

}  // namespace
}  // namespace quarnel
