/*
 * Checks that the cells of a flattened netlist are counted to the design instances they came from.
 * Usage is read from two files, the netlist and a scope file that tells which source location
 * belongs to which instance. Small hand-written files cover the reading and its failures. The
 * tests with an installed Yosys then produce both files in separate runs over the same sources and
 * compare the flip-flop counts per instance.
 */
#include "flow/BuildUsage.hpp"
#include "flow/InstrumentedBuild.hpp"

#include "common/TestSupport.hpp"
#include "support/Files.hpp"
#include "tools/Runner.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <thread>

namespace quarnel {
namespace {

// One LUT whose src is "a.v:1". The scope text below gives the same location to instance "a", and
// that shared string is what ties the cell to the instance.
const std::string usageNetlist =
    R"({"modules": {"top": {"attributes": {"top": 1}, "cells": {"l": {"type": "SB_LUT4", "attributes": {"src": "a.v:1"}, "connections": {}}}}}})";
const std::string usageScopes =
    R"({"modules": {"top": {"cells": {"s": {"type": "$scopeinfo", "attributes": {"hdlname": "a", "cell_src": "a.v:1"}, "connections": {}}}}}})";

class BuildUsageTest : public ::testing::Test {
 protected:
  test::TempFolder folder;
  // Both paths are relative to the temporary folder, so a test chooses its case just by which of
  // the two files it writes.
  std::optional<InstanceUsage> read() const {
    return BuildUsage::read(folder.path(), "build/top.json", "build/.usage/scopes.json");
  }
};

TEST_F(BuildUsageTest, countsTheNetlistByTheScopesOfEitherKindOfYosys) {
  folder.write("build/top.json", usageNetlist);
  folder.write("build/.usage/scopes.json", usageScopes);
  auto usage = read();
  ASSERT_TRUE(usage);
  EXPECT_EQ(InstanceUsage::rowForPath("a", *usage)->own.lut, 1);
  // A yosys without scope cells writes the unflattened design as the scope file.
  folder.write("build/.usage/scopes.json",
               R"({"modules": {"top": {"attributes": {"top": 1}, "cells": {"\\a": {"type": "child", "attributes": )"
               R"({"src": "a.v:1"}, "connections": {}}}}, "child": {"cells": {}}}})");
  usage = read();
  ASSERT_TRUE(usage);
  EXPECT_EQ(InstanceUsage::rowForPath("a", *usage)->own.lut, 1);
}

// The steps remove one cause at a time: no files, a netlist alone, a scope file that is not JSON,
// then good scopes with a netlist that has no modules.
TEST_F(BuildUsageTest, aMissingOrUnreadableFileGivesNoUsage) {
  EXPECT_FALSE(read());
  folder.write("build/top.json", usageNetlist);
  EXPECT_FALSE(read());
  folder.write("build/.usage/scopes.json", "not json");
  EXPECT_FALSE(read());
  folder.write("build/.usage/scopes.json", usageScopes);
  folder.write("build/top.json", R"({"modules": {}})");
  EXPECT_FALSE(read()) << "a netlist without a top";
}

// A four-bit counter instantiated twice, so four flip-flops are due to each instance and eight to
// the whole.
const std::string design =
    "module child(input clk, output reg [3:0] q); always @(posedge clk) q <= q + 1; endmodule\n"
    "module top(input clk, output [3:0] a, output [3:0] b);\n"
    "  child one(.clk(clk), .q(a));\n  child two(.clk(clk), .q(b));\nendmodule\n";

TEST(BuildUsageRealTools, countsEachInstanceOfAPlainSynthesisByTheScopeRunsFileWithTheInstalledYosys) {
  auto yosys = test::programPath("yosys");
  if (!yosys) QUARNEL_MISSING_TOOL(test::missingPrograms({"yosys"}));
  test::TempFolder folder;
  folder.write("top.v", design);
  // Both runs write below build, so the folders must exist before Yosys opens its output files.
  std::filesystem::create_directories(folder.path() / "build/.usage");
  std::string scopes = "read_verilog top.v";
  // The commands depend on whether this Yosys keeps scope cells. If that can't be found out, it is
  // taken as no. They are joined by semicolons because -p takes the script as one string.
  for (const auto& command : InstanceUsage::scopeCommands("top", BuildUsage::keepsScopes(*yosys).value_or(false)))
    scopes += "; " + command;
  // The scope file comes from a run of its own, and the synthesis script holds nothing about
  // scopes. Both start in the same folder and read "top.v" by the same relative name, so their
  // source locations can match.
  for (const auto& script : {scopes, std::string("read_verilog top.v; synth_ice40 -top top -json build/top.json")}) {
    Collector lines;
    auto run = Runner::run({*yosys, {"-q", "-p", script}, folder.path()}, lines.handler());
    ASSERT_TRUE(run && run->succeeded()) << lines.text(Runner::Stream::standardError);
  }
  auto usage = BuildUsage::read(folder.path(), "build/top.json", InstanceUsage::scopesPath);
  ASSERT_TRUE(usage);
  EXPECT_EQ(InstanceUsage::rowForPath("one", *usage)->total.ff, 4);
  EXPECT_EQ(InstanceUsage::rowForPath("two", *usage)->total.ff, 4);
  // The empty path is the top's row. Its total includes the instances below it: 4 + 4, with no
  // flip-flop of its own.
  EXPECT_EQ(InstanceUsage::rowForPath("", *usage)->total.ff, 8);
}

// The wrapper of an instrumented build around the user's top and the
// virtual-input core, flattened by a real synthesis: each core's cells
// count to it, though flattening puts the wrapper's place first in them.
TEST(BuildUsageRealTools, countsTheVirtualInputsOfAnInstrumentedBuildInTheirOwnRow) {
  auto yosys = test::programPath("yosys");
  if (!yosys) QUARNEL_MISSING_TOOL(test::missingPrograms({"yosys"}));
  test::TempFolder folder;
  folder.write("top.v", "module top(input clk, input go, output reg led); always @(posedge clk) led <= go; endmodule\n");
  folder.write(std::string(InstrumentedBuild::coreFile),
               "module quarnel_vin(input clk, output reg [1:0] out = 0); always @(posedge clk) out <= out + 1; endmodule\n");
  folder.write(std::string(InstrumentedBuild::wrapperFile),
               "module quarnel_la_top(input clk, output led);\n  wire [1:0] v;\n"
               "  quarnel_vin u_vin(.clk(clk), .out(v));\n  top u_top(.clk(clk), .go(v[0]), .led(led));\nendmodule\n");
  std::filesystem::create_directories(folder.path() / "build/.usage");
  // The scope run reads only the user's file and takes "top" as its top, while the synthesis below
  // has the wrapper as its top. Rows are therefore named from the user's top, and the added core
  // has to get a row of its own.
  std::string scopes = "read_verilog top.v";
  for (const auto& command : InstanceUsage::scopeCommands("top", BuildUsage::keepsScopes(*yosys).value_or(false)))
    scopes += "; " + command;
  const auto synthesis = "read_verilog top.v " + std::string(InstrumentedBuild::coreFile) + " " +
                         std::string(InstrumentedBuild::wrapperFile) +
                         "; synth_ice40 -top quarnel_la_top -json build/top.json";
  for (const auto& script : {scopes, synthesis}) {
    Collector lines;
    auto run = Runner::run({*yosys, {"-q", "-p", script}, folder.path()}, lines.handler());
    ASSERT_TRUE(run && run->succeeded()) << lines.text(Runner::Stream::standardError);
  }
  auto usage = BuildUsage::read(folder.path(), "build/top.json", InstanceUsage::scopesPath);
  ASSERT_TRUE(usage);
  const auto inputs = InstanceUsage::rowForPath("quarnel_vin", *usage);
  ASSERT_TRUE(inputs);
  // The core declares two bits, but the wrapper passes only v[0] on, so synthesis removes the
  // register of v[1] and one flip-flop is left.
  EXPECT_EQ(inputs->total.ff, 1) << "the counter's upper bit drives nothing";
  EXPECT_EQ(InstanceUsage::rowForPath("quarnel_la", *usage), std::nullopt) << "no analyzer is built in";
  // This is the led register of the user's top. The core's flip-flop must not be counted here as
  // well.
  EXPECT_EQ(InstanceUsage::rowForPath("", *usage)->own.ff, 1);
}

TEST(BuildUsageRealTools, countsARealSynthesizedNetlist) {
  auto yosys = test::programPath("yosys");
  if (!yosys) QUARNEL_MISSING_TOOL(test::missingPrograms({"yosys"}));
  test::TempFolder folder;
  folder.write("top.v", design);
  Collector lines;
  auto run = Runner::run({*yosys, {"-q", "-p", "read_verilog top.v; synth_ice40 -top top; write_json netlist.json"},
                          folder.path()},
                         lines.handler());
  ASSERT_TRUE(run && run->succeeded()) << lines.text(Runner::Stream::standardError);
  // A scope text with no modules is still readable and yields usage, unlike a missing scope file.
  // Nothing names the two child instances in that case.
  auto usage = InstanceUsage::fromNetlist(folder.read("netlist.json"), R"({"modules": {}})");
  ASSERT_TRUE(usage) << usage.error().message();
  EXPECT_EQ(usage->totals.ff, 8);
  EXPECT_GT(usage->totals.lut, 0);
  auto whole = InstanceUsage::rowForPath("", *usage)->total;
  // The row's total is copied before merging, so usage itself stays unchanged. The check is that
  // no cell is lost or counted twice: the top's total plus the unassigned cells must equal the
  // totals of the netlist.
  whole.merge(usage->unassigned);
  EXPECT_EQ(whole, usage->totals);
}

}  // namespace
}  // namespace quarnel
