/*
 * Checks which issues are reported for a choice of virtual inputs and which clock is picked for
 * them. The fixture's helper runs the validation on a sample counter design, and the width test
 * indexes its own Verilog to reach the exact bit limits. Expected issues are compared as whole
 * lists, so their order matters as well as their content. The clock test needs no design source,
 * since it builds the module's ports in memory.
 */
#include "flow/instrumented/VirtualInputChecks.hpp"

#include "flow/instrumented/LogicAnalyzerChecks.hpp"

#include "InstrumentFixtures.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using VirtualInputSettingsIssue = VirtualInputSettings::Issue;
using Inputs = std::vector<VirtualInputSettings::Input>;

class VirtualInputChecksTest : public ::testing::Test {
 protected:
  test::CounterDesign design;
  DeviceDatabase database = test::databaseWithOpenXC7();

  // The defaults describe a target and flow that raise no issue of their own, so a test passes
  // only what it varies.
  std::vector<VirtualInputSettingsIssue> validate(const Inputs& inputs, std::optional<std::string> clock = std::nullopt,
                              DeviceTarget target = test::artix7(), std::optional<BuildFlow> buildWith = std::nullopt) {
    return VirtualInputChecks::validate(design.index, "top", nullptr, target, &database, buildWith, true, inputs, clock);
  }
};

TEST_F(VirtualInputChecksTest, ReportsEveryIssueInOrder) {
  EXPECT_EQ(validate({{"u_cnt.q", std::nullopt}, {"u_cnt.step", 1}}), std::vector<VirtualInputSettingsIssue>{});
  // Issues follow the order of the inputs. The second "gone" is reported only as a duplicate, not
  // as unknown again, and u_cnt.clk raises nothing because it isn't a port of the top module. The
  // default 16 needs five bits, one more than u_cnt.mode has.
  EXPECT_EQ(validate({{"gone", std::nullopt}, {"gone", std::nullopt}, {"clk", std::nullopt},
                      {"u_cnt.clk", std::nullopt}, {"u_cnt.table_mem", std::nullopt}, {"u_cnt.mode", 16}}),
            (std::vector<VirtualInputSettingsIssue>{{VirtualInputSettingsIssue::UnknownSignal{"gone"}}, {VirtualInputSettingsIssue::Duplicate{"gone"}}, {VirtualInputSettingsIssue::TopLevelPort{"clk"}},
                                {VirtualInputSettingsIssue::MemorySignal{"u_cnt.table_mem"}}, {VirtualInputSettingsIssue::DefaultTooWide{"u_cnt.mode", 4}}}));
  Inputs many;
  // Even indexes give u_cnt.value six times and odd ones u_cnt.q five times. Less the first use of
  // each, 9 repeats remain, and the last one (i = 10) is u_cnt.value.
  for (int i = 0; i < 11; ++i) many.push_back({i % 2 ? "u_cnt.q" : "u_cnt.value", std::nullopt});
  const auto repeated = validate(many);
  EXPECT_EQ(repeated.size(), 9u) << "one duplicate issue per repeat, and no total over 256";
  EXPECT_EQ(repeated.back(), (VirtualInputSettingsIssue{VirtualInputSettingsIssue::Duplicate{"u_cnt.value"}}));
  Inputs wide;
  for (int i = 0; i < 11; ++i) wide.push_back({"u_cnt.gen[" + std::to_string(i) + "].r", std::nullopt});
  EXPECT_EQ(validate(wide), std::vector<VirtualInputSettingsIssue>{}) << "generate indexes find the block's signal";
  // An empty list doesn't end the validation: the clock is still looked up and reported after it.
  EXPECT_EQ(validate({}, "led"), (std::vector<VirtualInputSettingsIssue>{{VirtualInputSettingsIssue::NoInputs{}}, {VirtualInputSettingsIssue::UnknownClock{"led"}}}));
}

TEST_F(VirtualInputChecksTest, WidthLimits) {
  test::TempFolder folder;
  const auto index = ModuleIndex::indexFile({folder.write(
      "wide.v", "module top(input clk);\n  reg [63:0] a, b, c, d;\n  reg e;\n  reg [64:0] big;\nendmodule\n")});
  const auto check = [&](const Inputs& inputs) {
    return VirtualInputChecks::validate(index, "top", nullptr, test::artix7(), &database, std::nullopt, true, inputs,
                                        std::nullopt);
  };
  // Four inputs of 64 bits make exactly 256. The all-ones default needs the full 64 bits, the edge
  // where a check made by shifting a 64-bit value by its width would be undefined.
  Inputs inputs{{"a", ~std::uint64_t{0}}, {"b", std::nullopt}, {"c", std::nullopt}, {"d", std::nullopt}};
  EXPECT_EQ(check(inputs), std::vector<VirtualInputSettingsIssue>{}) << "256 bits pass, and a 64-bit default of all ones";
  inputs.push_back({"e", std::nullopt});
  inputs.push_back({"big", std::nullopt});
  // The total is 256 + 1 for "e" = 257. The 65 bits of "big" are left out of it, as that input
  // already has its own issue, and the total is reported last.
  EXPECT_EQ(check(inputs),
            (std::vector<VirtualInputSettingsIssue>{{VirtualInputSettingsIssue::InputTooWide{"big", 65, 64}}, {VirtualInputSettingsIssue::TooManyBits{257, 256}}}));
  // The logic analyzer's probes have the same 256-bit limit, so the same five signals exceed it by
  // one.
  LogicAnalyzerSettings analyzer;
  analyzer.enabled = true;
  analyzer.probes = {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}};
  EXPECT_EQ(LogicAnalyzerChecks::issues(analyzer, index, "top", nullptr, test::ecp5(), nullptr, std::nullopt,
                                        std::nullopt),
            (std::vector<LogicAnalyzerSettings::Issue>{{LogicAnalyzerSettings::Issue::TooManyBits{257, 256}}}));
}

TEST_F(VirtualInputChecksTest, FamilyAndFlow) {
  const Inputs inputs{{"u_cnt.q", std::nullopt}};
  EXPECT_EQ(validate(inputs, std::nullopt, test::ice40()), std::vector<VirtualInputSettingsIssue>{{VirtualInputSettingsIssue::NotAvailable{"ice40"}}});
  EXPECT_EQ(validate(inputs, std::nullopt, {"xilinx7", "XC7A35T", "cpg236", "1"}), std::vector<VirtualInputSettingsIssue>{})
      << "the package is compared without regard to case";
  // The empty input list adds no NoInputs here: once the flow rules the family out, that is the
  // only issue.
  EXPECT_EQ(validate({}, std::nullopt, test::artix7(), BuildFlow::vivado),
            std::vector<VirtualInputSettingsIssue>{{VirtualInputSettingsIssue::VendorToolFamily{"xilinx7"}}});
}

TEST_F(VirtualInputChecksTest, ClockChoice) {
  ModuleIndex::Declaration top;
  VerilogStructure::Port clk, sys;
  clk.name = "clk", clk.direction = VerilogStructure::Port::Direction::input;
  sys.name = "sys_clk", sys.direction = VerilogStructure::Port::Direction::input;
  top.module.ports = {clk, sys};
  auto board = test::boardWithUART();
  board.clocks[0].name = "sys_clk";
  // Ports and board are read at each call, so changes to top.module.ports between the expectations
  // take effect.
  const auto clocks = [&](const BoardDefinition* on) { return DesignClocks::of({}, test::artix7(), on, &top.module); };
  // The board's clock wins over "clk", although "clk" comes first among the ports.
  EXPECT_EQ(VirtualInputChecks::clockCandidates(clocks(&board), std::nullopt), "sys_clk");
  EXPECT_EQ(VirtualInputChecks::clockCandidates(clocks(nullptr), std::nullopt), "clk");
  // A clock that was already chosen is returned as it is, even when no port has that name;
  // validate is what reports an unknown one.
  EXPECT_EQ(VirtualInputChecks::clockCandidates(clocks(nullptr), "anything"), "anything");
  top.module.ports = {sys};
  // Without a board, an input named sys_clk isn't taken for a clock, so there is no candidate.
  EXPECT_EQ(VirtualInputChecks::clockCandidates(clocks(nullptr), std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace quarnel
