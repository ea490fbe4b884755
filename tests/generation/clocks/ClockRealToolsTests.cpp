// Planned clocks against the installed iCE40 tools: icepll's own answers,
// a clock built into a bitstream, the stand-in's timing in Icarus, and the
// 7-series and GateMate wrappers through yosys.

#include "generation/GeneratorTesting.hpp"
#include "generation/ToolRun.hpp"
#include "generation/clocks/ClockGenerator.hpp"
#include "support/DecimalText.hpp"
#include "support/Regex.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

using testing::HasSubstr;

ClockRequest realClock(std::string name, double input, std::vector<double> outputs) {
  ClockRequest request{std::move(name), input, std::nullopt, std::nullopt, {}, std::nullopt};
  for (double f : outputs) request.outputs.push_back({f, std::nullopt, std::nullopt});
  return request;
}

DeviceTarget ice40() { return DeviceTarget{"ice40", "up5k", std::string("sg48"), std::nullopt}; }

PLLPlanner::ToolLookup installed() {
  return [](std::string_view tool) -> std::optional<std::filesystem::path> {
    const auto path = std::filesystem::path("/usr/bin") / tool;
    if (!std::filesystem::exists(path)) return std::nullopt;
    return path;
  };
}

/// "NAME: value" from icepll's report, or its "// NAME = value" comment in the module.
std::optional<std::string> setting(std::string_view text, std::string_view name) {
  const Regex pattern("(?m)(?:^|// )" + Regex::escape(name) + "\\s*[:=]\\s*([0-9.]+)");
  const auto match = pattern.search(text);
  if (!match) return std::nullopt;
  return std::string(*match->group(1));
}

class ClockRealTools : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"icepll", "yosys", "nextpnr-ice40", "icepack", "iverilog", "vvp", "verilator"})
      if (!test::hasProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  test::TempFolder folder;
};

TEST_F(ClockRealTools, IcepllSweepAgreesWithThePlanner) {
  int compared = 0;
  for (const double input : {12.0, 25.0}) {
    for (const double output : {16.0, 20.0, 25.175, 31.5, 36.0, 40.0, 48.0, 50.0, 65.0, 74.25, 100.0, 120.0, 133.0,
                                148.5, 200.0, 275.0}) {
      for (const bool pad : {false, true}) {
        const auto request = realClock("pll", input, {output});
        const auto plan = PLLPlanner::run(request, ice40(), pad, installed());
        ASSERT_TRUE(plan) << input << " → " << output << ": " << plan.error().message();
        std::vector<std::string> arguments{"-i", formatDecimal(input), "-o", formatDecimal(output)};
        if (pad) arguments.push_back("-p");
        const auto direct = test::runTool("icepll", arguments, folder.path());
        ASSERT_EQ(direct.status, 0) << direct.text;
        std::vector<std::string> achievedLines;
        for (const auto& line : PLLPlanner::lines(direct.text))
          if (line.ends_with("(achieved)")) achievedLines.push_back(line);
        EXPECT_EQ(plan->outputs[0].achievedMHz, PLLPlanner::numberAfter("F_PLLOUT:", achievedLines));
        for (const char* name : {"DIVR", "DIVF", "DIVQ", "FILTER_RANGE"})
          EXPECT_EQ(setting(plan->module, name), setting(direct.text, name)) << name << " " << input << " → " << output;
        EXPECT_EQ(plan->primitive, pad ? "SB_PLL40_PAD" : "SB_PLL40_CORE");
        ++compared;
      }
    }
  }
  EXPECT_GE(compared, 30);
  const auto refused = PLLPlanner::run(realClock("pll", 12, {1000}), ice40(), false, installed());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            PLLPlanner::Failure{PLLPlanner::Failure::OutOfRange{
                "PLL output frequency 1000.000 MHz is outside range 16 MHz - 275 MHz!"}});
}

constexpr std::string_view top = R"(module top (input wire clk, output wire led);
    reg [23:0] count = 0;
    always @(posedge clk)
        count <= count + 1'b1;
    assign led = count[23];
endmodule
)";

TEST_F(ClockRealTools, PlannedClockBuildsToABitstream) {
  test::ProjectOnDisk disk("ice40", "up5k");
  const auto request = realClock("pll_48m", 12, {48});
  const auto plan = PLLPlanner::run(request, ice40(), false, installed());
  ASSERT_TRUE(plan) << plan.error().message();
  auto added = ClockGenerator::add(request, *plan, disk.file, {"top"});
  ASSERT_TRUE(added) << added.error().message();
  const auto instance = ClockGenerator::instanceText(added->project.clocks->at(0), "clk");
  ASSERT_TRUE(instance);
  auto source = ClockGenerator::insertingInstance(*instance, "top", top);
  ASSERT_TRUE(source);
  // The counter runs from the PLL's clock once it is in the top module.
  const auto at = source->find("always @(posedge clk)");
  source->replace(at, 21, "always @(posedge pll_48m_clk)");
  disk.folder.write("src/top.v", *source);

  const auto lint = test::runTool("verilator", {"--lint-only", "-Wno-fatal", "--timing", "src/top.v", "src/clocks/pll_48m.v"},
                                  disk.folder.path());
  EXPECT_EQ(lint.status, 0) << lint.text;
  const auto synthesis = test::runTool(
      "yosys", {"-q", "-p", "read_verilog src/top.v src/clocks/pll_48m.v; synth_ice40 -top top -json top.json"},
      disk.folder.path());
  ASSERT_EQ(synthesis.status, 0) << synthesis.text;
  // Pin 35 is the PLL's own pad, which the core PLL leaves to the pad PLL.
  disk.folder.write("top.pcf", "set_io clk 20\nset_io led 39\n");
  const auto placed = test::runTool("nextpnr-ice40", {"--up5k", "--package", "sg48", "--json", "top.json", "--pcf",
                                                      "top.pcf", "--asc", "top.asc", "--freq", "48"},
                                    disk.folder.path());
  ASSERT_EQ(placed.status, 0) << placed.text;
  EXPECT_THAT(placed.text, HasSubstr("constrained PLL 'u_pll_48m.uut'"));
  const auto packed = test::runTool("icepack", {"top.asc", "top.bin"}, disk.folder.path());
  ASSERT_EQ(packed.status, 0) << packed.text;
  EXPECT_GT(std::filesystem::file_size(disk.folder.path() / "top.bin"), 1000u);

  ASSERT_TRUE(ClockGenerator::remove("pll_48m", *added));
  EXPECT_FALSE(disk.exists("src/clocks/pll_48m.v"));
}

// The stand-in: 100 MHz at 0°, 100 MHz at 90°, 25 MHz counted from the
// first, and lock after 20 periods of output 0.
constexpr std::string_view standInBench = R"(`timescale 1ns / 1ps
module tb;
    reg clk = 0;
    wire c0, c1, c2, locked;
    sim_clock dut (.clock_in(clk), .clock_out(c0), .clock_out1(c1), .clock_out2(c2), .locked(locked));
    realtime r0 = 0, p0 = 0, r1 = 0, r2 = 0, p2 = 0, lockedAt = 0;
    integer errors = 0, edges0 = 0;
    always @(posedge c0) begin if (r0 > 0) p0 = $realtime - r0; r0 = $realtime; edges0 = edges0 + 1; end
    always @(posedge c1) r1 = $realtime;
    always @(posedge c2) begin if (r2 > 0) p2 = $realtime - r2; r2 = $realtime;
        if (r0 != $realtime) begin errors = errors + 1; $display("FAIL c2 rises off c0"); end end
    always @(posedge locked) lockedAt = $realtime;
    initial begin
        #1000;
        if (p0 != 10) begin errors = errors + 1; $display("FAIL period0 %f", p0); end
        if (p2 != 40) begin errors = errors + 1; $display("FAIL period2 %f", p2); end
        if (r1 - r0 != 2.5 && r1 - r0 != -7.5) begin errors = errors + 1; $display("FAIL phase %f", r1 - r0); end
        if (lockedAt != 200) begin errors = errors + 1; $display("FAIL locked at %f", lockedAt); end
        if (errors == 0) $display("PASS");
        $finish;
    end
endmodule
)";

TEST_F(ClockRealTools, StandInKeepsPeriodsAndPhases) {
  auto request = realClock("sim_clock", 10, {100, 100, 25});
  request.outputs[1].phase = 90;
  PLLPlanner::Result plan;
  plan.primitive = "CC_PLL + divider";
  plan.module = PLLPlanner::gateMateWrapperText(request, 0, {std::nullopt, std::nullopt, 4});
  folder.write("clock.v", ClockGenerator::moduleText(request, plan));
  folder.write("tb.v", standInBench);
  const auto compiled = test::runTool("iverilog", {"-g2012", "-o", "sim", "tb.v", "clock.v"}, folder.path());
  ASSERT_EQ(compiled.status, 0) << compiled.text;
  const auto run = test::runTool("vvp", {"-n", "sim"}, folder.path());
  EXPECT_THAT(run.text, HasSubstr("PASS")) << run.text;
  // yosys 0.23 refuses the divider counters' initial values on GateMate, so
  // the synthesis side is only linted here.
  const auto lint = test::runTool("verilator", {"--lint-only", "--timing", "-Wno-fatal", "clock.v"}, folder.path());
  EXPECT_EQ(lint.status, 0) << lint.text;
}

TEST_F(ClockRealTools, XilinxWrappersSynthesise) {
  const DeviceTarget artix{"xilinx7", "xc7a35t", std::string("csg324"), std::string("1")};
  for (const auto& request : {realClock("one", 100, {25.175}), realClock("many", 12, {148.5, 74.25, 37.125}),
                              realClock("seven", 100, {100, 50, 25, 200, 10, 20, 40})}) {
    const auto plan = PLLPlanner::run(request, artix, false, installed());
    ASSERT_TRUE(plan) << plan.error().message();
    folder.write(request.name + ".v", ClockGenerator::moduleText(request.withAchievedFrequencies(plan->achievedMHz()), *plan));
    const auto synthesis = test::runTool(
        "yosys", {"-q", "-p", "read_verilog " + request.name + ".v; synth_xilinx -top " + request.name}, folder.path());
    EXPECT_EQ(synthesis.status, 0) << request.name << "\n" << synthesis.text;
    const auto lint = test::runTool("verilator", {"--lint-only", "--timing", "-Wno-fatal", request.name + ".v"}, folder.path());
    EXPECT_EQ(lint.status, 0) << lint.text;
  }
}

}  // namespace
}  // namespace quarnel
