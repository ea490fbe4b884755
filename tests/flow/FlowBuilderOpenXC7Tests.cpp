/*
 * Plans builds for a Xilinx 7-series part with the openXC7 tools and compares the plans with exact
 * expectations, without running a tool. The helpers supply a device database that claims the host
 * can run openXC7, a part location and a small project, which each planning test then alters. From
 * these, FlowBuilder::plan yields the steps, the files that link them and the notes, or a failure
 * when the part has no matching location. The last test checks the resource limits on their own.
 */
#include "flow/FlowBuilder.hpp"
#include "flow/InstanceUsage.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quarnel {
namespace {

using XC7Strings = std::vector<std::string>;

// Works on a copy with the host flag set, so the tests behave the same on every host and leave the
// shared database alone.
DeviceDatabase xc7Database() {
  auto database = *DeviceDatabase::shared();
  database.hostRunsOpenXC7 = true;
  return database;
}

// The family path ends in a slash on purpose: the expected arguments show it without one.
const OpenXC7Install::PartLocation xc7Location{"xc7a35tcsg324-1", "artix7", std::nullopt,
                                               "/opt/openxc7/share/nextpnr/external/prjxray-db/artix7/"};

FlowBuilder::Inputs xc7Inputs() {
  FlowBuilder::Inputs in;
  in.project.top = "blinky";
  in.project.target = {"xilinx7", "XC7A35T", "CSG324", "1"};
  in.sources = {"src/blinky.v"};
  in.constraints = {"arty.xdc"};
  in.topMayHaveInout = false;
  in.partLocation = xc7Location;
  return in;
}

TEST(FlowBuilderOpenXC7, PlanHasTheFlowsExactArguments) {
  auto in = xc7Inputs();
  // The repeated -flatten appears once in the expected command, while -widemux keeps its value 8
  // right behind it.
  in.project.flow.yosys.extraArgs = {"-flatten", "-widemux", "8", "-flatten"};
  // This flow can't honour the setting, so the plan still succeeds and carries a note about it.
  in.project.flow.yosys.abc9 = false;
  in.project.flow.nextpnr.freqMHz = 100;
  in.project.flow.nextpnr.seed = 3;
  in.project.flow.nextpnr.timingAllowFail = true;
  in.constraintsMentionClock = true;
  const auto plan = FlowBuilder::plan(in, xc7Database());
  ASSERT_TRUE(plan) << plan.error().message();

  const std::string synthesis = "synth_xilinx -top blinky -family xc7 -flatten -widemux 8";
  ASSERT_EQ(plan->steps.size(), 4u);
  EXPECT_EQ(plan->steps[0].tool, "yosys");
  EXPECT_EQ(plan->steps[0].arguments,
            (XC7Strings{"-p", "read_verilog src/blinky.v; " + synthesis + "; simplemap t:$buf; write_json build/blinky.json"}));
  EXPECT_EQ(plan->steps[1], (BuildPlan::Step{BuildPlan::Phase::placeAndRoute, "nextpnr-xilinx",
                                             {"--device", "xc7a35tcsg324-1", "--top", "blinky", "--freq", "100",
                                              "--seed", "3", "--timing-allow-fail", "--json", "build/blinky.json",
                                              "--report", "build/report.json", "-o", "xdc=build/constraints.xdc",
                                              "-o", "fasm=build/blinky.fasm", "--write", "build/routed.json"}}));
  // The trailing slash is gone, so joining "/xc7a35tcsg324-1/part.yaml" gives no double slash.
  const std::string family = "/opt/openxc7/share/nextpnr/external/prjxray-db/artix7";
  EXPECT_EQ(plan->steps[2], (BuildPlan::Step{BuildPlan::Phase::pack, "fasm2frames",
                                             {"--part", "xc7a35tcsg324-1", "--db-root", family, "build/blinky.fasm",
                                              "build/blinky.frames"}}));
  EXPECT_EQ(plan->steps[3],
            (BuildPlan::Step{BuildPlan::Phase::pack, "xc7frames2bit",
                             {"--part_file", family + "/xc7a35tcsg324-1/part.yaml", "--part_name", "xc7a35tcsg324-1",
                              "--frm_file", "build/blinky.frames", "--output_file", "build/blinky.bit"}}));
  EXPECT_EQ(plan->usageScopes, "build/.usage/scopes.json");
  ASSERT_TRUE(plan->scopeRun);
  EXPECT_EQ(plan->scopeRun->arguments.back(),
            "read_verilog src/blinky.v; hierarchy -top blinky; delete p:*; delete =A:whitebox =A:blackbox; flatten; "
            "select -set quarnel_scopes t:$scopeinfo; write_json -selected build/.usage/scopes.json");

  // The last two values come from the inputs: the constraints mention a clock, and 100 MHz was
  // asked for.
  EXPECT_EQ(plan->constraintMerge, (BuildPlan::ConstraintMerge{{"arty.xdc"}, "build/constraints.xdc",
                                                               ConstraintFormat::xdc, true, 100.0}));
  EXPECT_EQ(plan->artifacts, (BuildPlan::Artifacts{"build", "build/blinky.json", "build/blinky.fasm",
                                                   "build/blinky.bit", "build/report.json"}));
  EXPECT_EQ(plan->openXC7Part, "xc7a35tcsg324-1");
  EXPECT_EQ(plan->fasmRepair, (BuildPlan::FASMRepair{"build/blinky.fasm", family + "/segbits_riob18.db"}));
  ASSERT_EQ(plan->notes.size(), 1u);
  EXPECT_EQ(plan->notes[0], (BuildPlan::Note{BuildPlan::Note::Abc9CannotBeDisabled{"xilinx7"}}));
  ASSERT_TRUE(plan->resourceLimits);
  // The limit is twice the device's LUT6 count, here 2 * 20800 = 41600.
  EXPECT_EQ(plan->resourceLimits->front(), (BuildPlan::ResourceLimit{"SLICE_LUTX", 41600}));
}

TEST(FlowBuilderOpenXC7, AChipDatabaseComesFirstAndTheFlowNeedsItsPart) {
  auto in = xc7Inputs();
  in.partLocation->chipDatabase = "/addon/chipdb-xc7a35t.bin";
  // A path that is nothing but a slash must survive the trimming, or --db-root would get an empty
  // argument.
  in.partLocation->prjxrayFamily = "/";
  const auto plan = FlowBuilder::plan(in, xc7Database());
  ASSERT_TRUE(plan);
  EXPECT_EQ((XC7Strings(plan->steps[1].arguments.begin(), plan->steps[1].arguments.begin() + 4)),
            (XC7Strings{"--chipdb", "/addon/chipdb-xc7a35t.bin", "--device", "xc7a35tcsg324-1"}));
  EXPECT_EQ(plan->steps[2].arguments[3], "/");
  // No frequency was set in this project, so the merge has none to pass on.
  EXPECT_FALSE(plan->constraintMerge->frequencyMHz);

  using F = FlowBuilder::Failure;
  // Planning fails both without a location and with one for another package, cpg236 instead of
  // csg324. The error names the part the project wants, not the one that was found.
  for (const auto& location : {std::optional<OpenXC7Install::PartLocation>{},
                               std::optional(OpenXC7Install::PartLocation{"xc7a35tcpg236-1", "artix7", {}, "/x"})}) {
    in.partLocation = location;
    const auto failed = FlowBuilder::plan(in, xc7Database());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), F{F::OpenXC7Unavailable{"xc7a35tcsg324-1"}});
  }
  // Vivado is kept when the project asks for it or the package isn't one openXC7 builds.
  in.project.flow.buildWith = BuildFlow::vivado;
  // The location still belongs to the wrong part here, which doesn't matter once Vivado does the
  // build.
  EXPECT_TRUE(FlowBuilder::plan(in, xc7Database())->vivado);
  // Clearing the choice leaves it to the target, so the next plan shows that the package alone can
  // rule openXC7 out.
  in.project.flow.buildWith.reset();
  in.project.target.package = "FGG484";
  in.project.target.device = "XC7A100T";
  EXPECT_FALSE(FlowBuilder::plan(in, xc7Database())->openXC7Part);
}

TEST(FlowBuilderOpenXC7, ResourceLimitsFollowTheDevice) {
  constexpr auto unlimited = std::numeric_limits<std::int64_t>::max();
  DeviceResources resources;
  resources.lut6 = 100;
  resources.flipFlops = 200;
  resources.bramBlocks = 10;
  resources.dsp = 5;
  // One LUT6 counts as two SLICE_LUTX, four LUT6 allow one CARRY4, and one block RAM is either one
  // RAMB36E1 or two RAMB18E1. The clock cells are listed with the largest 64-bit value, so no use
  // of them can exceed the limit.
  EXPECT_EQ(FlowBuilder::xilinxResourceLimits(resources),
            (std::vector<BuildPlan::ResourceLimit>{{"SLICE_LUTX", 200}, {"SLICE_FFX", 200}, {"CARRY4", 25},
                                                   {"RAMB36E1", 10}, {"RAMB18E1", 20}, {"DSP48E1", 5},
                                                   {"BUFGCTRL", unlimited}, {"PLLE2_ADV", unlimited},
                                                   {"MMCME2_ADV", unlimited}}));
  // An odd count shows the rounding: 101 doubles to 202, while 101 / 4 is cut to 25.
  resources.lut6 = 101;
  resources.flipFlops.reset();
  const auto odd = FlowBuilder::xilinxResourceLimits(resources);
  ASSERT_TRUE(odd);
  EXPECT_EQ((*odd)[0].limit, 202);
  // Without a flip-flop count its row is left out, not set to zero, so CARRY4 moves up to index 1.
  EXPECT_EQ((*odd)[1], (BuildPlan::ResourceLimit{"CARRY4", 25}));
  resources.lut6.reset();
  // The LUT count is required: without it there is no list at all, even though block RAM and DSP
  // counts are still set.
  EXPECT_FALSE(FlowBuilder::xilinxResourceLimits(resources));
  EXPECT_FALSE(FlowBuilder::xilinxResourceLimits(std::nullopt));
}

}  // namespace
}  // namespace quarnel
