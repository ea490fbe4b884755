/*
 * Runs UsageRun::measure on a command in a project folder and checks the InstanceUsage it reads
 * back from build/.usage/netlist.json and scopes.json. Most tests use a shell script in place of
 * yosys. That script never writes those two files, so each test puts them there first and the
 * script's first argument decides how the run ends. The tests at the end use the installed yosys
 * on a small two-instance design, and report a missing tool when there is none.
 */
#include "flow/UsageRun.hpp"

#include "common/TestSupport.hpp"
#include "support/Files.hpp"
#include "tools/Runner.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <thread>

namespace quarnel {
namespace {

// The LUT's src and the scope's cell_src are both a.v:1, while the scope's hdlname is a. The tests
// expect that shared position to put the one LUT on the row for path a.
const std::string usageNetlist =
    R"({"modules": {"top": {"attributes": {"top": 1}, "cells": {"l": {"type": "SB_LUT4", "attributes": {"src": "a.v:1"}, "connections": {}}}}}})";
const std::string usageScopes =
    R"({"modules": {"top": {"cells": {"s": {"type": "$scopeinfo", "attributes": {"hdlname": "a", "cell_src": "a.v:1"}, "connections": {}}}}}})";

/// A stand-in for yosys: its help tells whether it keeps scopes; its first
/// argument says what the run does.
std::filesystem::path fakeYosys(const test::TempFolder& folder, bool keepsScopes) {
  // An argument with no case of its own, such as ok, falls through to touch, which leaves the file
  // ran in the working folder. With sleep, exec puts the sleep in the shell's own process, so
  // ending the started process leaves no child behind.
  auto path = folder.write("tool/yosys", std::string("#!/bin/sh\n") +
                                             "case \"$1\" in\n"
                                             "  -h) echo '    " + (keepsScopes ? "-noscopeinfo" : "-wb") + "'; exit 0 ;;\n"
                                             "  -V) echo 'Yosys 0.23 (git sha1 7ce5011c24b)'; exit 0 ;;\n"
                                             "  fail) exit 1 ;;\n"
                                             "  sleep) exec sleep 30 ;;\n"
                                             "esac\n"
                                             "touch ran\n");
  // The script is started as a program, so it needs its execute bit.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

class UsageRunTest : public ::testing::Test {
 protected:
  test::TempFolder folder;
  void writeOutputs(bool scopes = true) {
    folder.write("build/.usage/netlist.json", usageNetlist);
    if (scopes) folder.write("build/.usage/scopes.json", usageScopes);
  }
};

TEST_F(UsageRunTest, readsTheUsageAfterASuccessfulRun) {
  writeOutputs();
  auto result = UsageRun::measure(fakeYosys(folder, true), {"ok"}, folder.path());
  ASSERT_TRUE(result.usage);
  EXPECT_EQ(InstanceUsage::rowForPath("a", *result.usage)->own.lut, 1);
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "ran"));  // ran in the project folder
}

TEST_F(UsageRunTest, failedRunsAndMissingFilesGiveNoUsage) {
  // Readable outputs lie in place before the failing run and before the tool that can't start, so
  // an empty result there shows that files left from an earlier run aren't taken for this one's.
  writeOutputs();
  const auto tool = fakeYosys(folder, true);
  EXPECT_EQ(UsageRun::measure(tool, {"fail"}, folder.path()), UsageRun::Result{});
  EXPECT_EQ(UsageRun::measure(folder.path() / "missing-tool", {"ok"}, folder.path()), UsageRun::Result{});
  // From here on the run itself succeeds and only the scope file is at fault: first absent, then
  // present but not JSON.
  std::filesystem::remove(folder.path() / "build/.usage/scopes.json");
  EXPECT_EQ(UsageRun::measure(tool, {"ok"}, folder.path()), UsageRun::Result{});
  folder.write("build/.usage/scopes.json", "not json");
  EXPECT_EQ(UsageRun::measure(tool, {"ok"}, folder.path()), UsageRun::Result{});
}

TEST_F(UsageRunTest, cancellingTheRunGivesNoUsage) {
  // With the outputs in place, a run that ignored the stop would end normally after 30 seconds and
  // give a usage, which fails the comparison below.
  writeOutputs();
  std::stop_source stop;
  // measure blocks this thread, so the stop has to come from another one. The jthread is declared
  // after the stop source and joins when destroyed, so the source outlives the lambda that refers
  // to it.
  std::jthread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop.request_stop();
  });
  const auto tool = fakeYosys(folder, true);
  EXPECT_EQ(UsageRun::measure(tool, {"sleep"}, folder.path(), stop.get_token()), UsageRun::Result{});
}

TEST_F(UsageRunTest, aYosysWithoutScopesMeasuresFromTheUnflattenedDesign) {
  // Such a yosys writes the design with its instances as the scope file.
  folder.write("build/.usage/netlist.json", usageNetlist);
  // Inside the raw string the JSON text holds two backslashes, which decode to one: the cell is
  // named \a, and its row is still looked up as a.
  folder.write("build/.usage/scopes.json",
               R"({"modules": {"top": {"attributes": {"top": 1}, "cells": {"\\a": {"type": "child", "attributes": )"
               R"({"src": "a.v:1"}, "connections": {}}}}, "child": {"cells": {}}}})");
  auto result = UsageRun::measure(fakeYosys(folder, false), {"ok"}, folder.path());
  ASSERT_TRUE(result.usage);
  EXPECT_EQ(InstanceUsage::rowForPath("a", *result.usage)->own.lut, 1);
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "ran"));
}

// Each child is a 4-bit counter, so it needs 4 flip-flops, and top holds 8 through its two
// instances.
const std::string design =
    "module child(input clk, output reg [3:0] q); always @(posedge clk) q <= q + 1; endmodule\n"
    "module top(input clk, output [3:0] a, output [3:0] b);\n"
    "  child one(.clk(clk), .q(a));\n  child two(.clk(clk), .q(b));\nendmodule\n";

TEST(UsageRunRealTools, measuresEachInstanceWithTheInstalledYosys) {
  auto yosys = test::programPath("yosys");
  if (!yosys) QUARNEL_MISSING_TOOL(test::missingPrograms({"yosys"}));
  test::TempFolder folder;
  folder.write("top.v", design);
  // write_json needs the folder to exist already, and here no fixture file has created it.
  std::filesystem::create_directories(folder.path() / "build/.usage");
  std::string script = "read_verilog top.v";
  // The scope commands go before synth_ice40, because that command flattens the design and the
  // instances one and two are gone afterwards. A failed query for the scope support counts as no
  // support.
  for (const auto& command : InstanceUsage::scopeCommands("top", UsageRun::keepsScopes(*yosys).value_or(false)))
    script += "; " + command;
  script += "; synth_ice40 -top top; write_json build/.usage/netlist.json";
  auto result = UsageRun::measure(*yosys, {"-q", "-p", script}, folder.path());
  ASSERT_TRUE(result.usage);
  EXPECT_EQ(InstanceUsage::rowForPath("one", *result.usage)->total.ff, 4);
  EXPECT_EQ(InstanceUsage::rowForPath("two", *result.usage)->total.ff, 4);
  // The empty path is the top module, whose total includes its children: 4 + 4 = 8.
  EXPECT_EQ(InstanceUsage::rowForPath("", *result.usage)->total.ff, 8);
}

TEST(UsageRunRealTools, countsARealSynthesizedNetlist) {
  auto yosys = test::programPath("yosys");
  if (!yosys) QUARNEL_MISSING_TOOL(test::missingPrograms({"yosys"}));
  test::TempFolder folder;
  folder.write("top.v", design);
  Collector lines;
  auto run = Runner::run({*yosys, {"-q", "-p", "read_verilog top.v; synth_ice40 -top top; write_json netlist.json"},
                          folder.path()},
                         lines.handler());
  ASSERT_TRUE(run && run->succeeded()) << lines.text(Runner::Stream::standardError);
  // A scope file without modules offers no instances to assign cells to, yet the netlist must
  // still be counted in full.
  auto usage = InstanceUsage::fromNetlist(folder.read("netlist.json"), R"({"modules": {}})");
  ASSERT_TRUE(usage) << usage.error().message();
  EXPECT_EQ(usage->totals.ff, 8);
  EXPECT_GT(usage->totals.lut, 0);
  // The merge works on a copy, so usage keeps its values for the comparison. Top's total plus the
  // unassigned cells must equal the totals, meaning that no cell is lost or counted twice.
  auto whole = InstanceUsage::rowForPath("", *usage)->total;
  whole.merge(usage->unassigned);
  EXPECT_EQ(whole, usage->totals);
}

}  // namespace
}  // namespace quarnel
