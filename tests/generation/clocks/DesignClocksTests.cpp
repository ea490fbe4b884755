/*
 * Checks which signals of a design are offered as clocks, at what frequency and in what order.
 * Planned clock blocks are tested against small tops built by hand, while buffers, PLLs and
 * oscillators that the design instantiates itself are tested on parsed Verilog. DesignClocks::of
 * produces the list, and the lookups for an instance's clock, a frequency, probed signals or a
 * reason work on that list, so its order carries meaning. The tests share only a constant device
 * target and two builders.
 */
#include "generation/clocks/DesignClocks.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

const DeviceTarget icebreaker{"ice40", "up5k", std::string("sg48"), std::nullopt};

// Nothing here says PAD or CORE; that follows from the pin. On this target pin 35 is the PLL's own
// pad, while a PLL on pin 20 is a CORE one. The input is fixed at 12 MHz on clk, so an output of
// 12 is the input handed on.
ClockRequest pll(std::string name, std::vector<double> outputs, std::optional<std::string> pin) {
  ClockRequest request{.name = std::move(name), .inputMHz = 12, .inputPort = "clk", .inputPin = std::move(pin)};
  for (const double mhz : outputs) request.outputs.push_back({.mhz = mhz});
  return request;
}

// The module has ports and instances but no clocked logic, so the order of clocks in these tests
// can't come from usage. btn and bus are there as inputs that must not be offered as clocks.
VerilogStructure::Module topHolding(std::vector<std::string> blocks) {
  VerilogStructure::Module top;
  top.name = "top";
  for (const char* name : {"clk", "btn"})
    top.ports.push_back({.name = name, .direction = VerilogStructure::Port::Direction::input});
  top.ports.push_back({.name = "bus", .direction = VerilogStructure::Port::Direction::input, .range = "3:0", .msb = 3,
                       .lsb = 0});
  // The name u_ plus the block's name is that of the instance; the type is what ties it to a
  // request.
  for (auto& block : blocks) top.instances.push_back({.type = block, .name = "u_" + block});
  return top;
}

struct Case {
  std::string name;
  // Clock blocks the project knows. One that is missing from `held` must have no effect.
  std::vector<ClockRequest> blocks;
  std::vector<std::string> held;    ///< the blocks the top instantiates
  // When false, a null board is passed, so the expected clocks have to come from the blocks alone.
  bool board = true;
  std::vector<std::string> clocks;  ///< DesignClocks::of, in order
  std::vector<std::string> menu;    ///< DesignClocks::choices, in order
};

class DesignClocksTest : public ::testing::TestWithParam<Case> {};

// Both lists are reduced to signal names, so a case fixes membership and order; frequencies and
// origins are checked in the later tests.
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

// The first output's signal ends in _clk and the second's in _clk1. The output at the 12 MHz input
// frequency comes first wherever it stands: {48, 12} puts _clk1 ahead, {12, 48} puts _clk ahead.
// With a PLL on the pad clk disappears from the list, unless the top doesn't instantiate that
// block.
INSTANTIATE_TEST_SUITE_P(
    DesignClocks, DesignClocksTest,
    ::testing::Values(
        Case{"noBlocks", {}, {}, true, {"clk"}, {"clk"}},
        Case{"padPLLPassThroughFirst", {pll("pll_48m", {48, 12}, "35")}, {"pll_48m"}, true,
             {"pll_48m_clk1", "pll_48m_clk"}, {"pll_48m_clk1", "pll_48m_clk"}},
        Case{"padPLLWithoutBoard", {pll("pll_48m", {12, 48}, "35")}, {"pll_48m"}, false,
             {"pll_48m_clk", "pll_48m_clk1"}, {"pll_48m_clk", "pll_48m_clk1"}},
        Case{"padPLLOneOutput", {pll("pll_48m", {48}, "35")}, {"pll_48m"}, true, {"pll_48m_clk"}, {"pll_48m_clk"}},
        Case{"corePLLLeavesThePin", {pll("pll_48m", {48}, "20")}, {"pll_48m"}, true, {"clk", "pll_48m_clk"},
             {"clk", "pll_48m_clk"}},
        Case{"blockTheTopDoesntHold", {pll("pll_48m", {48, 12}, "35")}, {}, true, {"clk"}, {"clk"}}),
    [](const auto& info) { return info.param.name; });

TEST(DesignClocks, TheInstanceClockAndWhatReplacesAPad) {
  const auto blocks = std::vector{pll("pll_48m", {48, 12}, "35")};
  const auto top = topHolding({"pll_48m"});
  const auto clocks = DesignClocks::of(blocks, icebreaker, nullptr, &top);
  // The blocks are needed to tell an output made on purpose from the input handed on. Without
  // them, the first clock of the list is the answer, and with an empty list the result is still a
  // name, clk.
  EXPECT_EQ(DesignClocks::instanceClock(clocks, blocks), "pll_48m_clk")
      << "a new instance runs on the output the PLL was made for, not the input it hands on";
  EXPECT_EQ(DesignClocks::instanceClock(clocks, {}), "pll_48m_clk1");
  ASSERT_NE(DesignClocks::named(clocks, "pll_48m_clk1"), nullptr);
  EXPECT_EQ(*DesignClocks::named(clocks, "pll_48m_clk1"), (DesignClock{"pll_48m_clk1", 12.0, "pll_48m"}));
  // Logic that was on clk can move to the output with the same 12 MHz. btn is no pad taken by a
  // PLL, so nothing replaces it.
  EXPECT_EQ(DesignClocks::replacement(blocks, icebreaker, "clk", &top), (DesignClock{"pll_48m_clk1", 12.0, "pll_48m"}));
  EXPECT_EQ(DesignClocks::replacement(blocks, icebreaker, "btn", &top), std::nullopt);
  EXPECT_EQ(DesignClocks::instanceClock({}, blocks), "clk");
}

// The design's own primitives make its clocks: the board's pin taken on
// the pad of an SB_GB_IO clocks nothing else, its buffer's output runs at
// the board's frequency and the PLL's at what its dividers make; data
// inputs are no clocks, an input its logic clocks on or named as clocks
// are is one.
TEST(DesignClocks, TheDesignsOwnBuffersAndPLLsMakeItsClocks) {
  const auto parsed = VerilogStructure::parseText(std::string_view(R"(
module top(input CLK, input btn, input uart_rx, input ext_clk, input strobe, output [1:0] led);
  wire clk_g, fast, gated;
  SB_GB_IO #(.PIN_TYPE(6'b000001)) u_pad (.PACKAGE_PIN(CLK), .GLOBAL_BUFFER_OUTPUT(clk_g));
  SB_PLL40_CORE #(.FEEDBACK_PATH("SIMPLE"), .DIVR(4'd0), .DIVF(7'd63), .DIVQ(3'd4), .FILTER_RANGE(3'd1))
    u_pll (.REFERENCECLK(clk_g), .PLLOUTCORE(fast), .LOCK(locked), .RESETB(1'b1), .BYPASS(1'b0));
  SB_LUT4 #(.LUT_INIT(16'h8888)) u_gate (.I0(fast), .I1(btn), .O(gated));
  reg a, b;
  always @(posedge gated) a <= uart_rx;
  always @(posedge strobe) b <= a;
  assign led = {a, b};
endmodule
)"));
  // This refers into `parsed`, which therefore has to outlive every use of `top`.
  const auto& top = parsed.modules.front();
  BoardDefinition board;
  board.clocks = {BoardClock{.name = "CLK", .pin = "35", .frequencyMHz = 12}};
  // The PLL makes 12 × (63 + 1) / 2^4 = 48 MHz. The LUT passes that rate on to gated, since its
  // other input, btn, is no clock. The last field names the instance that drives the signal.
  const std::vector<DesignClock> made{{"clk_g", 12.0, std::nullopt, "u_pad"},
                                      {"fast", 48.0, std::nullopt, "u_pll"},
                                      {"gated", 48.0, std::nullopt, "u_gate"}};
  const auto clocks = DesignClocks::of({}, icebreaker, &board, &top);
  // Only gated moves to the front, because a register runs on it; clk_g and fast keep their order.
  EXPECT_EQ(clocks, (std::vector{made[2], made[0], made[1]})) << "the logic runs on gated";
  auto menu = clocks;
  // The menu is wider than the list: ext_clk gets in by its name and strobe by its use in an
  // always block, both without a frequency because nothing states one. btn and uart_rx stay out.
  menu.push_back({"ext_clk", std::nullopt, std::nullopt});
  menu.push_back({"strobe", std::nullopt, std::nullopt});
  EXPECT_EQ(DesignClocks::choices({}, icebreaker, &board, &top), menu);
  // No board is passed here, so the buffer's output is found but its frequency stays unknown.
  EXPECT_EQ(DesignClocks::replacement({}, icebreaker, "CLK", &top),
            (DesignClock{"clk_g", std::nullopt, std::nullopt, "u_pad"}));
  // All three clocks are internal nets, none an input port of the top, so nothing is left.
  EXPECT_EQ(DesignClocks::ports(clocks), std::vector<DesignClock>{});
  // 6 is the fallback for a clock of unknown rate. It differs from 48, so the result shows that
  // the rate came from the PLL.
  EXPECT_EQ(DesignClocks::frequencyOf(clocks, "fast", 6, &top), 48);
}

// A PLL's text parameters are read from the source as its dividers are:
// fed back by its delay line, its output skips DIVQ (48 MHz, not 3).
TEST(DesignClocks, APLLsFeedbackPathGivenAsATextSetsItsRate) {
  const auto parsed = VerilogStructure::parseText(std::string_view(R"(
module top(input CLK, output led);
  wire clk_g, fast;
  SB_GB_IO #(.PIN_TYPE(6'b000001)) u_pad (.PACKAGE_PIN(CLK), .GLOBAL_BUFFER_OUTPUT(clk_g));
  SB_PLL40_CORE #(.FEEDBACK_PATH("DELAY"), .DIVR(4'd0), .DIVF(7'd3), .DIVQ(3'd4), .FILTER_RANGE(3'd1))
    u_pll (.REFERENCECLK(clk_g), .PLLOUTCORE(fast), .RESETB(1'b1), .BYPASS(1'b0));
  reg a;
  always @(posedge fast) a <= !a;
  assign led = a;
endmodule
)"));
  BoardDefinition board;
  board.clocks = {BoardClock{.name = "CLK", .pin = "35", .frequencyMHz = 12}};
  const auto& top = parsed.modules.front();
  // With DELAY feedback the output is 12 × (3 + 1) = 48 MHz; a division by 2^4 would give 3. The
  // fallback of 6 matches neither, so it can't pass for a computed rate.
  EXPECT_EQ(DesignClocks::frequencyOf(DesignClocks::of({}, icebreaker, &board, &top), "fast", 6, &top), 48);
}

// The UPduino's blink: no clock input, the UP5K's own oscillators clock
// the logic, each at its own rate (a divider given as a text, as the
// vendor writes it, included), and a buffer after one at that rate.
TEST(DesignClocks, ThePartsOwnOscillatorsAreClocksAtTheirRate) {
  const auto parsed = VerilogStructure::parseText(std::string_view(R"(
module top(output led, output slow_led);
  wire int_osc, slow_osc, osc_g;
  SB_HFOSC u_hfosc (.CLKHFPU(1'b1), .CLKHFEN(1'b1), .CLKHF(int_osc));
  SB_HFOSC #(.CLKHF_DIV("0b01")) u_half (.CLKHFPU(1'b1), .CLKHFEN(1'b1), .CLKHF(half_osc));
  SB_LFOSC u_lfosc (.CLKLFPU(1'b1), .CLKLFEN(1'b1), .CLKLF(slow_osc));
  SB_GB u_gb (.USER_SIGNAL_TO_GLOBAL_BUFFER(int_osc), .GLOBAL_BUFFER_OUTPUT(osc_g));
  reg [23:0] a, b;
  always @(posedge osc_g) a <= a + 1;
  always @(posedge int_osc) a <= a + 2;
  always @(posedge osc_g) a <= a + 3;
  always @(posedge slow_osc) b <= b + 1;
  assign led = a[23];
  assign slow_led = b[3];
endmodule
)"));
  const auto& top = parsed.modules.front();
  // The oscillator gives 48 MHz by default and half of it with "0b01"; the slow one gives 10 kHz,
  // written as 0.01 MHz. osc_g leads because two always blocks run on it. The others follow in
  // source order, including half_osc, which clocks nothing and is an implicit net with no wire
  // declaration.
  const std::vector<DesignClock> expected{{"osc_g", 48.0, std::nullopt, "u_gb"},
                                          {"int_osc", 48.0, std::nullopt, "u_hfosc"},
                                          {"half_osc", 24.0, std::nullopt, "u_half"},
                                          {"slow_osc", 0.01, std::nullopt, "u_lfosc"}};
  const BoardDefinition noClocks;
  // A missing board and a board without clocks must give the same answers. The cast gives both
  // list elements one pointer type, without which the loop's list would not compile.
  for (const auto* board : {static_cast<const BoardDefinition*>(nullptr), &noClocks}) {
    const auto clocks = DesignClocks::of({}, icebreaker, board, &top);
    EXPECT_EQ(clocks, expected) << "the logic runs on osc_g most";
    EXPECT_EQ(DesignClocks::choices({}, icebreaker, board, &top), expected);
    EXPECT_EQ(DesignClocks::instanceClock(clocks, {}), "osc_g");
    EXPECT_EQ(DesignClocks::frequencyOf(clocks, "int_osc", 12, &top), 48) << "its own rate, not Build ▸ Clock";
    EXPECT_EQ(DesignClocks::frequencyOf(clocks, "half_osc", 12, &top), 24);
  }
}

// Lattice's own instantiation of the oscillator sets its divider with a
// defparam, which may come before the instance and wins over its #( ).
TEST(DesignClocks, AnOscillatorsDividerSetByADefparamCounts) {
  const auto parsed = VerilogStructure::parseText(std::string_view(R"(
module top(output led);
  wire clk;
  defparam OSCInst0.CLKHF_DIV = "0b10", other.X = 1;
  SB_HFOSC #(.CLKHF_DIV("0b00")) OSCInst0 (.CLKHFEN(1'b1), .CLKHFPU(1'b1), .CLKHF(clk));
  reg [23:0] a;
  always @(posedge clk) a <= a + 1;
  assign led = a[23];
endmodule
)"));
  const auto& top = parsed.modules.front();
  // "0b10" divides by four, 48 / 4 = 12 MHz, where the instance's own "0b00" would leave 48. The
  // same defparam statement also sets a parameter of another instance, which must not be mixed in.
  EXPECT_EQ(DesignClocks::choices({}, icebreaker, nullptr, &top),
            (std::vector<DesignClock>{{"clk", 12.0, std::nullopt, "OSCInst0"}}));
}

// A further clock block can't take a board clock that a PLL takes on its
// own pad: that PLL's outputs stand in its place, the other clocks stay.
TEST(DesignClocks, AnotherBlocksInputTakesThePadPLLsOutputsForItsPin) {
  BoardDefinition board;
  // osc is not a port of the top, yet it is expected among the choices: they come from the board's
  // clocks.
  board.clocks = {BoardClock{.name = "clk", .pin = "35", .frequencyMHz = 12},
                  BoardClock{.name = "osc", .pin = "20", .frequencyMHz = 25}};
  const auto names = [](const std::vector<DesignClock>& clocks) {
    std::vector<std::string> signals;
    for (const auto& clock : clocks) signals.push_back(clock.signal);
    return signals;
  };
  const auto top = topHolding({"pll_48m"});
  const auto pad = std::vector{pll("pll_48m", {48, 12}, "35")};
  // The PLL's two outputs take clk's position at the front, the handed-on one first, and osc keeps
  // its place behind them.
  const auto choices = DesignClocks::inputChoices(pad, icebreaker, board, &top);
  EXPECT_EQ(names(choices), (std::vector<std::string>{"pll_48m_clk1", "pll_48m_clk", "osc"}));
  EXPECT_EQ(choices.front(), (DesignClock{"pll_48m_clk1", 12.0, "pll_48m"}));
  EXPECT_EQ(choices.back(), (DesignClock{"osc", 25.0, std::nullopt}));
  // The top still instantiates pll_48m, but with no request for it nothing is known to take the
  // pad, so clk stays available.
  EXPECT_EQ(names(DesignClocks::inputChoices({}, icebreaker, board, &top)), (std::vector<std::string>{"clk", "osc"}));
  EXPECT_EQ(names(DesignClocks::inputChoices({pll("pll_48m", {48}, "20")}, icebreaker, board, &top)),
            (std::vector<std::string>{"clk", "osc"}))
      << "a CORE PLL leaves its pin to others";
}

// The clock the top's logic runs on comes first, through the nets that
// carry it, and says so; probed signals take the clock of the logic that
// drives them.
TEST(DesignClocks, TheClockTheLogicRunsOnComesFirst) {
  BoardDefinition board;
  board.clocks = {BoardClock{.name = "clk", .pin = "35", .frequencyMHz = 12}};
  const auto blocks = std::vector{pll("pll_48m", {48, 12}, "35")};
  const auto parsed = VerilogStructure::parseText(std::string_view(R"(
module top(input wire clk, input wire btn, output wire [3:0] led);
    wire pll_48m_clk, pll_48m_clk1, pll_48m_locked;
    pll_48m u_pll_48m (.clock_in(clk), .clock_out(pll_48m_clk), .clock_out1(pll_48m_clk1), .locked(pll_48m_locked));
    wire logic_clk;
    assign logic_clk = pll_48m_clk;
    reg [25:0] count = 0;
    reg [3:0] pattern = 1;
    reg slow = 0;
    always @(posedge logic_clk) begin
        if (count[25]) pattern[3:0] <= {pattern[2:0], pattern[3]};
        else count <= count + 1;
    end
    always @(posedge pll_48m_clk1 or posedge btn) slow <= ~slow;
    uart u_uart (.clk(logic_clk), .tx(led[0]));
    assign led = pattern;
endmodule
)"));
  ASSERT_EQ(parsed.modules.size(), 1u);
  const auto& top = parsed.modules.front();
  EXPECT_EQ(top.clockedLogic, (std::vector<VerilogStructure::ClockedLogic>{
                                  {"logic_clk", {"pattern", "count"}, 10}, {"pll_48m_clk1", {"slow"}, 14}}));
  EXPECT_EQ(top.aliasedSignal("logic_clk"), "pll_48m_clk");
  // Only a plain copy of a whole net is an alias, by wire or by assign. An expression such as f |
  // g or a single bit such as i[0] is none. Aliases are followed to the end: c leads to a, and a
  // to b.
  const auto nets = VerilogStructure::parseText(std::string_view(
      "module m; wire a = b; wire [1:0] w = v; assign c = a; assign e = f | g; wire h = i[0]; endmodule"));
  EXPECT_EQ(nets.modules.front().aliases, (std::map<std::string, std::string>{{"a", "b"}, {"c", "a"}, {"w", "v"}}));
  EXPECT_EQ(nets.modules.front().aliasedSignal("c"), "b");

  const auto clocks = DesignClocks::of(blocks, icebreaker, &board, &top);
  ASSERT_FALSE(clocks.empty());
  EXPECT_EQ(DesignClocks::instanceClock(clocks, blocks), "pll_48m_clk") << "two of three clocked pieces run at 48 MHz";
  // The logic names logic_clk, which is in no list of clocks; the alias leads from it to the PLL's
  // output.
  EXPECT_EQ(DesignClocks::reason(clocks.front(), clocks, &top), "the clock most of top's logic runs on");
  EXPECT_EQ(DesignClocks::runningOn(clocks, &top, {"slow"})->signal, "pll_48m_clk1");
  // The part before the dot names an instance, so its clock is read from what the instance is
  // connected to: logic_clk, and through the alias pll_48m_clk. The uart module itself isn't in
  // the parsed text.
  EXPECT_EQ(DesignClocks::runningOn(clocks, &top, {"u_uart.tx_shift"})->signal, "pll_48m_clk");
  // When probes are given, their clock is the reason stated, even though most of the logic runs on
  // another one.
  EXPECT_EQ(DesignClocks::reason(clocks[1], clocks, &top, {"slow"}), "the clock the probed signals run on");
  EXPECT_EQ(DesignClocks::runningOn(clocks, &top, {"led"}), nullptr) << "no clocked logic drives it";

  // A design whose logic names none of the clocks keeps the pass-through first.
  const auto idle = topHolding({"pll_48m"});
  const auto kept = DesignClocks::of(blocks, icebreaker, &board, &idle);
  EXPECT_EQ(kept.front().signal, "pll_48m_clk1");
  // The order of the list and the clock for a new instance are separate decisions: the handed-on
  // 12 MHz leads the list, while a new instance still gets the 48 MHz output. With no logic to
  // point to, the reason names the block the clock comes from.
  EXPECT_EQ(DesignClocks::instanceClock(kept, blocks), "pll_48m_clk");
  EXPECT_EQ(DesignClocks::reason(kept.front(), kept, &idle), "an output of pll_48m");
}

}  // namespace
}  // namespace quarnel
