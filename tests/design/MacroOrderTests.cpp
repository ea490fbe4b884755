/*
 * Checks how macros decide the order in which Verilog files are read. The first two tests feed
 * source text to usage(), which sorts macro names into defines, uses, tests and forbids; the table
 * after them feeds such sets straight to order(), so the two halves are checked apart. Uses and
 * refusals that can't all hold come back as conflicts, whereas tests that clash are dropped
 * without a report.
 */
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
  // CORE_V counts as a use although nothing expands it: its `error fires while the macro is
  // undefined, so another file has to define it first. The built-in `__FILE__ is no use, and the
  // later `undef doesn't take WIDTH out of the defines.
  EXPECT_EQ(usage.uses, (Names{"CORE_V", "WIDTH", "MAX"}));
  EXPECT_EQ(usage.tests, (Names{"FAST", "SLOW"}));
  EXPECT_EQ(usage.forbids, Names{});
  EXPECT_TRUE(MacroOrder::mayDefine("x\n`define A\n"));
  EXPECT_FALSE(MacroOrder::mayDefine("module m; endmodule\n"));
}

TEST(MacroOrder, AGuardRequiresOrRefusesTheMacroOfTheBranchItStopsIn) {
  const auto usage = MacroOrder::usage(
      "`ifdef LATE `error \"read me before late.v\" `endif\n"
      "`ifdef NEEDED\n`else\n  `error \"needed.v first\"\n`endif\n"
      "`ifndef FORBIDDEN\n`else\n`error \"too late\"\n`endif\n"
      "`ifdef PLAIN\n`elsif OTHER\n`error \"neither\"\n`endif\n"
      "`ifdef SIM\n  `ifndef MODEL\n    `error \"model.v first\"\n  `endif\n`endif\n"
      "`define CHECK `ifdef IN_BODY `error \"x\" `endif\n"
      "`ifndef OWN_V `define OWN_V\n`endif\n");
  EXPECT_EQ(usage.defines, (Names{"CHECK", "OWN_V"}));
  // NEEDED's `error stands in the `else of an `ifdef, so it is reached while the macro is
  // undefined. In the nested guard the innermost condition, MODEL, becomes the use and SIM stays a
  // test.
  EXPECT_EQ(usage.uses, (Names{"NEEDED", "MODEL"}));
  EXPECT_EQ(usage.forbids, (Names{"LATE", "FORBIDDEN"}));
  // An `error under `elsif makes neither PLAIN nor OTHER a requirement. IN_BODY is in none of the
  // sets, since a guard within a `define body doesn't guard this file.
  EXPECT_EQ(usage.tests, (Names{"PLAIN", "OTHER", "SIM", "OWN_V"}));
}

struct OrderCase {
  const char* name;
  std::vector<Usage> files;
  // File positions in reading order, then for each conflict the positions in its circle and the
  // macros that tie them.
  MacroOrder::Reading expected;
};

class MacroOrderCases : public testing::TestWithParam<OrderCase> {};

TEST_P(MacroOrderCases, EveryGuardAndUseHoldsTheGivenOrderStandsOtherwiseAndCirclesAreConflicts) {
  EXPECT_EQ(MacroOrder::order(GetParam().files), GetParam().expected);
}

// Takes forbids before tests, while Usage is filled with tests first; both are the same type, so a
// swap would compile and turn refusals into tests.
Usage defining(Names defines, Names uses = {}, Names forbids = {}, Names tests = {}) {
  return {std::move(defines), std::move(uses), std::move(tests), std::move(forbids)};
}

// In the last case file 0 needs C from 3, 3 needs B from 2, and 2 needs A from 0 again; cut at 0,
// that leaves 2, 3, 0. Files 1 and 4 refuse each other's macro and form the second circle.
INSTANTIATE_TEST_SUITE_P(
    MacroOrder, MacroOrderCases,
    testing::Values(
        OrderCase{"noMacros", {{}, {}, {}}, {{0, 1, 2}, {}}},
        // a_soc.v guards on core.v's macro, which name order reads later.
        OrderCase{"guardBeforeItsDefiner", {defining({}, {"CORE_V"}), {}, defining({"CORE_V"})}, {{2, 0, 1}, {}}},
        OrderCase{"chain", {defining({}, {"B"}), defining({"B"}, {"C"}), defining({"C"})}, {{2, 1, 0}, {}}},
        // Every file guarding itself waits for nobody.
        OrderCase{"ownIncludeGuards", {defining({"B_V"}, {}, {}, {"B_V"}), defining({"A_V"}, {}, {}, {"A_V"})},
                  {{0, 1}, {}}},
        OrderCase{"macroNoFileDefines", {defining({}, {"FROM_HEADER"}), {}}, {{0, 1}, {}}},
        OrderCase{"twoDefiners", {defining({}, {"W"}), defining({"W"}), defining({"W"})}, {{1, 2, 0}, {}}},
        OrderCase{"refusedMacroDefinedLater", {defining({"X"}), defining({}, {}, {"X"})}, {{1, 0}, {}}},
        // Each file guards on the other's macro, one of them against it: one order holds both.
        OrderCase{"guardsBothWays", {defining({"TOP"}, {}, {"CORE"}), defining({"CORE"}, {"TOP"})}, {{0, 1}, {}}},
        OrderCase{"guardsBothWaysAgainstNameOrder", {defining({"CORE"}, {"TOP"}), defining({"TOP"}, {}, {"CORE"})},
                  {{1, 0}, {}}},
        // A test gives way to a use it would otherwise turn round.
        OrderCase{"testYieldsToAUse", {defining({"A"}, {}, {}, {"B"}), defining({"B"}, {"A"})}, {{0, 1}, {}}},
        OrderCase{"testsBothWays", {defining({"A"}, {}, {}, {"B"}), defining({"B"}, {}, {}, {"A"})}, {{1, 0}, {}}},
        OrderCase{"testFollowed", {defining({}, {}, {}, {"SIM"}), defining({"SIM"})}, {{1, 0}, {}}},
        // A circle is broken at the file met first and reported.
        OrderCase{"circle",
                  {defining({"A"}, {"B"}), defining({"B"}, {"A"}), defining({}, {"A"})},
                  {{1, 0, 2}, {{{0, 1}, {"A", "B"}}}}},
        OrderCase{"guardsAgainstEachOther",
                  {{}, defining({"A"}, {}, {"B"}), defining({"B"}, {}, {"A"})},
                  {{0, 2, 1}, {{{1, 2}, {"A", "B"}}}}},
        OrderCase{"twoCirclesOfThreeAndTwo",
                  {defining({"A"}, {"C"}), defining({"X"}, {}, {"Y"}), defining({"B"}, {"A"}), defining({"C"}, {"B"}),
                   defining({"Y"}, {}, {"X"}, {"A"})},
                  {{2, 3, 0, 4, 1}, {{{0, 2, 3}, {"A", "B", "C"}}, {{1, 4}, {"X", "Y"}}}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarnel
