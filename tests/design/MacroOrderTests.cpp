#include "design/MacroOrder.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Usage = MacroOrder::Usage;
using Names = std::set<std::string>;

TEST(MacroOrder, UsageFindsDefinitionsUsesAndConditionsButNotCommentsOrStrings) {
  const auto usage = MacroOrder::usage(
      "`define WIDTH 8\n"
      "`define MAX(a, b) ((a) > (b) ? (a) : (b))\r\n"
      "`ifndef CORE_V `error \"core.v must be read first\" `endif\n"
      "`ifdef FAST\n`elsif SLOW\n`endif\n"
      "`include \"defs.vh\"\n"
      "`timescale 1ns/1ps\n"
      "module m; wire [`WIDTH-1:0] w = `MAX(1, 2); // `IN_COMMENT\n"
      "/* `IN_BLOCK\n   `STILL_IN_BLOCK */ initial $display(\"`IN_STRING %s\", `__FILE__);\n"
      "`undef WIDTH\nendmodule\n");
  EXPECT_EQ(usage.defines, (Names{"WIDTH", "MAX"}));
  EXPECT_EQ(usage.uses, (Names{"CORE_V", "error", "FAST", "SLOW", "WIDTH", "MAX"}));
  EXPECT_TRUE(MacroOrder::mayDefine("x\n`define A\n"));
  EXPECT_FALSE(MacroOrder::mayDefine("module m; endmodule\n"));
}

struct OrderCase {
  const char* name;
  std::vector<Usage> files;
  std::vector<std::size_t> expected;
};

class MacroOrderCases : public testing::TestWithParam<OrderCase> {};

TEST_P(MacroOrderCases, DefinersComeJustBeforeTheirFirstUserAndTheGivenOrderStandsOtherwise) {
  EXPECT_EQ(MacroOrder::order(GetParam().files), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    MacroOrder, MacroOrderCases,
    testing::Values(
        OrderCase{"noMacros", {{}, {}, {}}, {0, 1, 2}},
        // a_soc.v guards on core.v's macro, which name order reads later.
        OrderCase{"guardBeforeItsDefiner", {{{}, {"CORE_V"}}, {}, {{"CORE_V"}, {}}}, {2, 0, 1}},
        OrderCase{"chain", {{{}, {"B"}}, {{"B"}, {"C"}}, {{"C"}, {}}}, {2, 1, 0}},
        // Every file guarding itself waits for nobody.
        OrderCase{"ownIncludeGuards", {{{"B_V"}, {"B_V"}}, {{"A_V"}, {"A_V"}}}, {0, 1}},
        OrderCase{"macroNoFileDefines", {{{}, {"FROM_HEADER"}}, {}}, {0, 1}},
        OrderCase{"twoDefiners", {{{}, {"W"}}, {{"W"}, {}}, {{"W"}, {}}}, {1, 2, 0}},
        // A circle is broken at the file met first.
        OrderCase{"circle", {{{"A"}, {"B"}}, {{"B"}, {"A"}}, {{}, {"A"}}}, {1, 0, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarnel
