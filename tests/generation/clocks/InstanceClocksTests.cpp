#include "generation/clocks/InstanceClocks.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// A core "uart" instantiated at the top, through a wrapper that takes the
// clock on a port and aliases it, beside a copy on a clock the wrapper's
// own logic makes; "uart" holds an instance of a wanted module of its own.
constexpr std::string_view design =
    "module top(input clk, input CLK_12);\n"
    "  wire pll_clk;\n"
    "  pll u_pll (.clock_in(clk), .clock_out(pll_clk));\n"
    "  uart u_direct (.clk(pll_clk), .rst(1'b0));\n"
    "  wrapper u_wrap (.sys_clk(CLK_12), .other(pll_clk));\n"
    "endmodule\n"
    "module wrapper(input sys_clk, input other);\n"
    "  wire c = sys_clk;\n"
    "  reg slow = 0;\n"
    "  always @(posedge sys_clk) slow <= ~slow;\n"
    "  uart u_aliased (.clk(c), .rst(1'b0));\n"
    "  uart u_slow (.clk(slow), .rst(1'b0));\n"
    "  uart u_unclocked (.rst(1'b0));\n"
    "endmodule\n"
    "module uart(input clk, input rst);\n"
    "  uart u_inside (.clk(clk), .rst(rst));\n"
    "endmodule\n"
    "module pll(input clock_in, output clock_out);\nendmodule\n";

TEST(InstanceClocks, FollowTheClockPortOutToTheTopsSignal) {
  ModuleIndex index;
  index.store("/project/src/top.v", VerilogStructure::parseText(design));
  const auto declarations = index.declarationsByModule();
  const auto found = InstanceClocks::find(declarations, "top", [](const ModuleIndex::Declaration& declaration) {
    return declaration.module.name == "uart";
  });
  std::vector<std::pair<std::string, std::string>> clocks;
  for (const auto& instance : found) {
    clocks.emplace_back(instance.path, instance.clock);
    EXPECT_EQ(instance.file, "/project/src/top.v");
    EXPECT_EQ(instance.instance.type, "uart");
  }
  EXPECT_EQ(clocks, (std::vector<std::pair<std::string, std::string>>{{"u_direct", "pll_clk"},
                                                                       {"u_wrap.u_aliased", "CLK_12"}}));
  EXPECT_TRUE(InstanceClocks::find(declarations, "missing", [](const auto&) { return true; }).empty());
}

}  // namespace
}  // namespace quarnel
