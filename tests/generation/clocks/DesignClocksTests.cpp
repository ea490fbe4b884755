#include "generation/clocks/DesignClocks.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

const DeviceTarget icebreaker{"ice40", "up5k", std::string("sg48"), std::nullopt};

ClockRequest pll(std::string name, std::vector<double> outputs, std::optional<std::string> pin) {
  ClockRequest request{.name = std::move(name), .inputMHz = 12, .inputPort = "clk", .inputPin = std::move(pin)};
  for (const double mhz : outputs) request.outputs.push_back({.mhz = mhz});
  return request;
}

VerilogStructure::Module topHolding(std::vector<std::string> blocks) {
  VerilogStructure::Module top;
  top.name = "top";
  for (const char* name : {"clk", "btn"})
    top.ports.push_back({.name = name, .direction = VerilogStructure::Port::Direction::input});
  top.ports.push_back({.name = "bus", .direction = VerilogStructure::Port::Direction::input, .range = "3:0", .msb = 3,
                       .lsb = 0});
  for (auto& block : blocks) top.instances.push_back({.type = block, .name = "u_" + block});
  return top;
}

struct Case {
  std::string name;
  std::vector<ClockRequest> blocks;
  std::vector<std::string> held;    ///< the blocks the top instantiates
  bool board = true;
  std::vector<std::string> clocks;  ///< DesignClocks::of, in order
  std::vector<std::string> menu;    ///< DesignClocks::choices, in order
};

class DesignClocksTest : public ::testing::TestWithParam<Case> {};

TEST_P(DesignClocksTest, OffersClocksThatCanDriveLogic) {
  const auto& c = GetParam();
  BoardDefinition board;
  board.clocks = {BoardClock{.name = "clk", .pin = "35", .frequencyMHz = 12}};
  const auto top = topHolding(c.held);
  const auto names = [](const std::vector<DesignClock>& clocks) {
    std::vector<std::string> signals;
    for (const auto& clock : clocks) signals.push_back(clock.signal);
    return signals;
  };
  const auto* on = c.board ? &board : nullptr;
  EXPECT_EQ(names(DesignClocks::of(c.blocks, icebreaker, on, &top)), c.clocks);
  EXPECT_EQ(names(DesignClocks::choices(c.blocks, icebreaker, on, &top)), c.menu);
}

INSTANTIATE_TEST_SUITE_P(
    DesignClocks, DesignClocksTest,
    ::testing::Values(
        Case{"noBlocks", {}, {}, true, {"clk"}, {"clk", "btn"}},
        Case{"padPLLPassThroughFirst", {pll("pll_48m", {48, 12}, "35")}, {"pll_48m"}, true,
             {"pll_48m_clk1", "pll_48m_clk"}, {"pll_48m_clk1", "pll_48m_clk", "btn"}},
        Case{"padPLLWithoutBoard", {pll("pll_48m", {12, 48}, "35")}, {"pll_48m"}, false,
             {"pll_48m_clk", "pll_48m_clk1"}, {"pll_48m_clk", "pll_48m_clk1", "btn"}},
        Case{"padPLLOneOutput", {pll("pll_48m", {48}, "35")}, {"pll_48m"}, true, {"pll_48m_clk"},
             {"pll_48m_clk", "btn"}},
        Case{"corePLLLeavesThePin", {pll("pll_48m", {48}, "20")}, {"pll_48m"}, true, {"clk", "pll_48m_clk"},
             {"clk", "pll_48m_clk", "btn"}},
        Case{"blockTheTopDoesntHold", {pll("pll_48m", {48, 12}, "35")}, {}, true, {"clk"}, {"clk", "btn"}}),
    [](const auto& info) { return info.param.name; });

TEST(DesignClocks, TheInstanceClockAndWhatReplacesAPad) {
  const auto blocks = std::vector{pll("pll_48m", {48, 12}, "35")};
  const auto top = topHolding({"pll_48m"});
  const auto clocks = DesignClocks::of(blocks, icebreaker, nullptr, &top);
  EXPECT_EQ(DesignClocks::instanceClock(clocks), "pll_48m_clk1");
  ASSERT_NE(DesignClocks::named(clocks, "pll_48m_clk1"), nullptr);
  EXPECT_EQ(*DesignClocks::named(clocks, "pll_48m_clk1"), (DesignClock{"pll_48m_clk1", 12.0, "pll_48m"}));
  EXPECT_EQ(DesignClocks::replacement(blocks, icebreaker, "clk", &top), (DesignClock{"pll_48m_clk1", 12.0, "pll_48m"}));
  EXPECT_EQ(DesignClocks::replacement(blocks, icebreaker, "btn", &top), std::nullopt);
  EXPECT_EQ(DesignClocks::instanceClock({}), "clk");
}

// A further clock block can't take a board clock that a PLL takes on its
// own pad: that PLL's outputs stand in its place, the other clocks stay.
TEST(DesignClocks, AnotherBlocksInputTakesThePadPLLsOutputsForItsPin) {
  BoardDefinition board;
  board.clocks = {BoardClock{.name = "clk", .pin = "35", .frequencyMHz = 12},
                  BoardClock{.name = "osc", .pin = "20", .frequencyMHz = 25}};
  const auto names = [](const std::vector<DesignClock>& clocks) {
    std::vector<std::string> signals;
    for (const auto& clock : clocks) signals.push_back(clock.signal);
    return signals;
  };
  const auto top = topHolding({"pll_48m"});
  const auto pad = std::vector{pll("pll_48m", {48, 12}, "35")};
  const auto choices = DesignClocks::inputChoices(pad, icebreaker, board, &top);
  EXPECT_EQ(names(choices), (std::vector<std::string>{"pll_48m_clk1", "pll_48m_clk", "osc"}));
  EXPECT_EQ(choices.front(), (DesignClock{"pll_48m_clk1", 12.0, "pll_48m"}));
  EXPECT_EQ(choices.back(), (DesignClock{"osc", 25.0, std::nullopt}));
  EXPECT_EQ(names(DesignClocks::inputChoices({}, icebreaker, board, &top)), (std::vector<std::string>{"clk", "osc"}));
  EXPECT_EQ(names(DesignClocks::inputChoices({pll("pll_48m", {48}, "20")}, icebreaker, board, &top)),
            (std::vector<std::string>{"clk", "osc"}))
      << "a CORE PLL leaves its pin to others";
}

}  // namespace
}  // namespace quarnel
