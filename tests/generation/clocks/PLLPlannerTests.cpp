/*
 * Checks the way from a clock request to a finished PLL module. For most families toolSteps turns
 * the request into a calculator's command lines, or refuses it, and readToolResult turns the
 * calculator's text and file back into achieved frequencies, notes and a module; run joins the two
 * inside a scratch folder. Xilinx requests go through planXilinx instead, which needs no tool. On
 * iCE40 the input pin also matters, since it decides between the PLL's pad and core forms. The run
 * tests put shell scripts in the calculators' place, so no real one has to be installed.
 */
#include "generation/clocks/PLLPlanner.hpp"
#include "generation/clocks/XilinxClocking.hpp"

#include "common/TestSupport.hpp"
#include "common/WalledFolders.hpp"
#include "devices/PackagePins.hpp"
#include "support/DecimalText.hpp"
#include "tools/ToolResolver.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace quarnel {
namespace {

using testing::HasSubstr;
using PLLPlannerFailure = PLLPlanner::Failure;
using Args = std::vector<std::string>;

// Leaves the input pin unset; fromPin and the onPin helper fill it in afterwards where the pad
// choice matters.
ClockRequest pllRequest(std::vector<ClockRequest::Output> outputs, double input = 12, std::string name = "pll") {
  return ClockRequest{std::move(name), input, std::nullopt, std::nullopt, std::move(outputs), std::nullopt};
}

// A phase of 0 counts like no phase: ecp5 adds no phase option for it, and planXilinx accepts it
// while refusing 90.
ClockRequest::Output pllOutput(double mhz, std::optional<double> phase = std::nullopt) { return {mhz, phase, std::nullopt}; }

// Names no package, so iCE40 tests that depend on a pin build their DeviceTarget in full.
DeviceTarget target(std::string family, std::string device = "dev") {
  return DeviceTarget{std::move(family), std::move(device), std::nullopt, std::nullopt};
}

// Returns the first step's arguments only. It uses EXPECT because ASSERT can't be used in a
// function that returns a value; a refused request therefore records its message and gives an
// empty list, which then fails the caller's comparison too.
Args argumentsOf(const ClockRequest& request, const DeviceTarget& on, bool pad = false) {
  auto plan = PLLPlanner::toolSteps(request, on, pad);
  EXPECT_TRUE(plan) << plan.error().message();
  return plan ? plan->steps.at(0).arguments : Args{};
}

TEST(PLLPlannerSteps, MaxOutputsAndRefusalsBeforeAnyTool) {
  EXPECT_EQ(PLLPlanner::maxOutputs("xilinx7"), 7);
  EXPECT_EQ(PLLPlanner::maxOutputs("gowin"), 2);
  EXPECT_EQ(PLLPlanner::maxOutputs("ice40"), 2);
  // A family the planner doesn't know still gets one output rather than none.
  EXPECT_EQ(PLLPlanner::maxOutputs("unheard-of"), 1);
  EXPECT_EQ(PLLPlanner::outputRange(target("ice40")), (FrequencyRange{16, 275}));
  EXPECT_EQ(PLLPlanner::outputRange(target("ecp5")), (FrequencyRange{3.125, 400}));
  const auto xilinx = PLLPlanner::outputRange(target("xilinx7"));
  ASSERT_TRUE(xilinx);
  EXPECT_LT(xilinx->lower, xilinx->upper);
  // Ties the advertised range to the solver: half the lower bound must be refused, and refused
  // because of the output, not because of the 100 MHz input.
  const auto below = XilinxClocking::solve({xilinx->lower / 2}, XilinxClocking::familyClass("dev"), "", 100);
  ASSERT_FALSE(below);
  EXPECT_TRUE(std::holds_alternative<XilinxClocking::Failure::Output>(below.error().value))
      << "the range its own search refuses by";
  EXPECT_EQ(PLLPlanner::outputRange(target("gowin")), std::nullopt);
  EXPECT_EQ(PLLPlanner::toolSteps(pllRequest({}), target("ice40"), false).error(), PLLPlannerFailure{PLLPlannerFailure::Failed{"no output"}});
  EXPECT_EQ(PLLPlanner::toolSteps(pllRequest({pllOutput(48), pllOutput(24), pllOutput(12)}), target("ice40"), false).error(),
            PLLPlannerFailure{PLLPlannerFailure::TooManyOutputs{2}});
  EXPECT_EQ(PLLPlanner::toolSteps(pllRequest({pllOutput(48), pllOutput(24)}), target("max10"), false).error(),
            PLLPlannerFailure{PLLPlannerFailure::TooManyOutputs{1}});
  // A single output passes the count check, so this refusal is about the family itself.
  EXPECT_EQ(PLLPlanner::toolSteps(pllRequest({pllOutput(48)}), target("cyclone10lp"), false).error(),
            PLLPlannerFailure{PLLPlannerFailure::IntelClocking{}});
  // toolSteps plans external calculators only, and xilinx7 has none; its requests belong to
  // planXilinx.
  EXPECT_EQ(PLLPlanner::toolSteps(pllRequest({pllOutput(48)}), target("xilinx7"), false).error(),
            PLLPlannerFailure{PLLPlannerFailure::NoCalculator{"xilinx7"}});
}

TEST(PLLPlannerSteps, Ice40) {
  const auto request = pllRequest({pllOutput(48, 90)}, 12, "pll_48m");
  EXPECT_EQ(argumentsOf(request, target("ice40")), (Args{"-i", "12", "-o", "48", "-m", "-f", "pll.v", "-n", "pll_48m"}));
  // The pad form differs from the core form by "-p" alone.
  EXPECT_EQ(argumentsOf(request, target("ice40"), true),
            (Args{"-i", "12", "-o", "48", "-p", "-m", "-f", "pll.v", "-n", "pll_48m"}));
  // The name has to match the "-f" argument, because run picks the module up from this file after
  // icepll has finished.
  EXPECT_EQ(PLLPlanner::toolSteps(request, target("ice40"), false)->outputFile, "pll.v");
}

// One request for two outputs, a and b in MHz, from a 12 MHz input. An empty pair means that one
// iCE40 PLL can't serve both, so toolSteps has to refuse.
struct ICE40PairCase {
  std::string name;
  double a = 0, b = 0;
  std::optional<PLLPlanner::ICE40Pair> pair;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const ICE40PairCase& c, std::ostream* out) { *out << c.name; }

class PLLPlannerICE40Pairs : public testing::TestWithParam<ICE40PairCase> {};

TEST_P(PLLPlannerICE40Pairs, SecondOutputFromThePLLOrTheInput) {
  const auto& c = GetParam();
  const auto request = pllRequest({pllOutput(c.a), pllOutput(c.b)}, 12);
  EXPECT_EQ(PLLPlanner::ice40Pair(request), c.pair);
  auto steps = PLLPlanner::toolSteps(request, target("ice40"), true);
  if (!c.pair) {
    ASSERT_FALSE(steps);
    // std::get throws if the error is of another kind, so this checks the kind of failure as well
    // as its text.
    EXPECT_THAT(std::get<PLLPlannerFailure::OutOfRange>(steps.error().value).text,
                HasSubstr("at half or twice it, or at the input clock's frequency"));
    return;
  }
  ASSERT_TRUE(steps) << steps.error().message();
  // Argument 3 is the value after "-o" in "-i 12 -o 48". icepll is asked only for the output the
  // PLL itself makes: for "Twice" (24, 48) the pair's index is 1, so b = 48 is passed and the 24
  // MHz is taken as its half.
  EXPECT_EQ(steps->steps.at(0).arguments.at(3), formatDecimal(c.pair->pll == 0 ? c.a : c.b)) << "icepll's -o";
}

using Other = PLLPlanner::ICE40Pair::Other;
// The pair's first member is the index of the output the PLL makes, the second says where the
// other one comes from. With 12 and 12 both "same" and "input" would fit, and "same" wins. 48 and
// 16 are refused because a third is neither half nor the 12 MHz input, whereas 12 and 36 work
// despite the same ratio, since 12 is the input.
INSTANTIATE_TEST_SUITE_P(
    Cases, PLLPlannerICE40Pairs,
    testing::Values(ICE40PairCase{"Half", 48, 24, PLLPlanner::ICE40Pair{0, Other::half}},
                    ICE40PairCase{"Twice", 24, 48, PLLPlanner::ICE40Pair{1, Other::half}},
                    ICE40PairCase{"Same", 48, 48, PLLPlanner::ICE40Pair{0, Other::same}},
                    ICE40PairCase{"InputSecond", 48, 12, PLLPlanner::ICE40Pair{0, Other::input}},
                    ICE40PairCase{"InputFirst", 12, 36, PLLPlanner::ICE40Pair{1, Other::input}},
                    ICE40PairCase{"BothInput", 12, 12, PLLPlanner::ICE40Pair{0, Other::same}},
                    ICE40PairCase{"Unrelated", 48, 30, std::nullopt},
                    ICE40PairCase{"Third", 48, 16, std::nullopt}),
    [](const auto& info) { return info.param.name; });

// A package whose pin 7 is a PLL's own pad and pin 8 its second output's.
PackagePins padTable() {
  PackagePins table;
  table.devices["up5k"]["sg48"] = {{"7", "", std::vector<std::string>{"GBIN", "PLLOUT_A"}, std::nullopt, std::nullopt},
                                   {"8", "", std::vector<std::string>{"GBIN", "PLLOUT_B"}, std::nullopt, std::nullopt},
                                   {"9", "", std::vector<std::string>{"GBIN"}, std::nullopt, std::nullopt}};
  // An empty second package makes the device ambiguous when a target names no package, which one
  // case below relies on.
  table.devices["up5k"]["uwg30"] = {};
  return table;
}

// Asks for 48 MHz from the default 12 MHz, with the clock arriving on the given pin, or on no
// named pin.
ClockRequest fromPin(std::optional<std::string> pin) {
  auto request = pllRequest({pllOutput(48)});
  request.inputPin = std::move(pin);
  return request;
}

TEST(PLLPlannerPadChoice, ThePinTableSaysWhichPinIsThePLLsPad) {
  using Choice = PLLPlanner::PadChoice;
  const auto table = padTable();
  const DeviceTarget up5k{"ice40", "up5k", std::string("sg48"), std::nullopt};
  EXPECT_EQ(PLLPlanner::padChoice(fromPin("7"), up5k, &table), (Choice{Choice::OwnPad{"7", "sg48", 12}}));
  EXPECT_EQ(PLLPlanner::padChoice(fromPin("8"), up5k, &table), (Choice{Choice::OtherPin{"8", "sg48"}}))
      << "the second output's pad is no reference";
  EXPECT_EQ(PLLPlanner::padChoice(fromPin("9"), up5k, &table), (Choice{Choice::OtherPin{"9", "sg48"}}));
  // Pin 44 isn't in the table at all and is answered like pin 9, which is listed but has no PLL
  // function.
  EXPECT_EQ(PLLPlanner::padChoice(fromPin("44"), up5k, &table), (Choice{Choice::OtherPin{"44", "sg48"}}));
  EXPECT_EQ(PLLPlanner::padChoice(fromPin(std::nullopt), up5k, &table), (Choice{Choice::NoPin{}}));
  EXPECT_EQ(PLLPlanner::padChoice(fromPin("7"), up5k, nullptr), (Choice{Choice::NoPinTable{}}));
  EXPECT_EQ(PLLPlanner::padChoice(fromPin("7"), DeviceTarget{"ice40", "up5k", std::nullopt, std::nullopt}, &table),
            (Choice{Choice::NoPinTable{}}))
      << "a part with two packages and none named";
  // The device name and the pin both match the table, so only the family makes this empty: the pad
  // question arises for iCE40 alone.
  EXPECT_EQ(PLLPlanner::padChoice(fromPin("7"), target("ecp5", "up5k"), &table), std::nullopt);

  // Builds the choices directly, without a table, to check the wording; the package name is shown
  // in capitals although it is stored in lower case.
  EXPECT_EQ((Choice{Choice::OwnPad{"35", "sg48", 12}}.message()),
            "Pin 35 is the PLL's own pad on the SG48 package, so the PLL takes the clock straight from it (the PAD "
            "form) and nothing else can be clocked from that pin: for the 12 MHz itself, add an output at 12 MHz.");
  EXPECT_EQ((Choice{Choice::OtherPin{"21", "tq144"}}.message()),
            "Pin 21 is no PLL pad on the TQ144 package, so the PLL takes the clock from the fabric (the CORE form).");
}

TEST(PLLPlannerPadChoice, ShippedPinsOfTheBoardClocks) {
  const auto& table = PackagePins::shared();
  ASSERT_TRUE(table);
  // Gives true only for a PLL's own pad. No choice at all and a choice of another pin both give
  // false, so the negative cases below don't tell those two apart.
  auto on = [&](std::string device, std::string package, std::string pin) {
    auto choice = PLLPlanner::padChoice(fromPin(std::move(pin)), {"ice40", std::move(device), std::move(package), std::nullopt}, &*table);
    return choice && choice->pad();
  };
  EXPECT_TRUE(on("up5k", "sg48", "35")) << "the iCEBreaker's clock";
  EXPECT_FALSE(on("up5k", "sg48", "20"));
  EXPECT_FALSE(on("hx1k", "tq144", "21")) << "the iCEstick's clock";
  EXPECT_TRUE(on("hx1k", "tq144", "49"));
  EXPECT_FALSE(on("hx8k", "ct256", "C8")) << "a second output's pad";
  EXPECT_TRUE(on("hx8k", "ct256", "R9") && on("hx8k", "ct256", "F7")) << "both PLLs of the 8k";
}

// A pad PLL takes the input pin for itself, so nothing else in the design could use that clock.
// keepingInputClock makes up for it by appending the input frequency as a second output, but only
// for an iCE40 request with one output on the PLL's own pad.
TEST(PLLPlannerPadChoice, APLLOnItsOwnPadHandsTheInputClockOn) {
  const DeviceTarget icebreaker{"ice40", "up5k", std::string("sg48"), std::nullopt};
  const DeviceTarget icestick{"ice40", "hx1k", std::string("tq144"), std::nullopt};
  auto onPin = [](std::vector<double> outputs, std::string pin) {
    std::vector<ClockRequest::Output> made;
    for (double mhz : outputs) made.push_back(pllOutput(mhz));
    auto request = pllRequest(std::move(made));
    request.inputPin = std::move(pin);
    return request;
  };
  const auto frequencies = [](const ClockRequest& request) {
    std::vector<double> mhz;
    for (const auto& output : request.outputs) mhz.push_back(output.mhz);
    return mhz;
  };
  EXPECT_EQ(frequencies(PLLPlanner::keepingInputClock(onPin({48}, "35"), icebreaker)), (std::vector<double>{48, 12}));
  EXPECT_EQ(frequencies(PLLPlanner::keepingInputClock(onPin({48}, "49"), icestick)), (std::vector<double>{48, 12}));
  EXPECT_EQ(frequencies(PLLPlanner::keepingInputClock(onPin({48}, "21"), icestick)), (std::vector<double>{48}))
      << "a core PLL leaves the pin to the fabric";
  EXPECT_EQ(frequencies(PLLPlanner::keepingInputClock(onPin({48, 24}, "35"), icebreaker)),
            (std::vector<double>{48, 24})) << "two outputs are the user's";
  EXPECT_EQ(frequencies(PLLPlanner::keepingInputClock(onPin({48}, "35"), target("ecp5", "up5k"))),
            (std::vector<double>{48}));

  // Gives the index of the output that repeats the input frequency, wherever it stands in the
  // request. With outputs 48 and 12 from a 12 MHz input that is 1.
  EXPECT_EQ(PLLPlanner::passedOnOutput(onPin({48, 12}, "35")), 1u);
  EXPECT_EQ(PLLPlanner::passedOnOutput(onPin({12, 48}, "35")), 0u);
  EXPECT_EQ(PLLPlanner::passedOnOutput(onPin({48, 24}, "35")), std::nullopt);
  EXPECT_EQ(PLLPlanner::passedOnOutput(onPin({48}, "35")), std::nullopt);

  // The same pin as before, but the request now includes 12 MHz, so the message says where that
  // clock comes out instead of advising to add it. Outputs are counted from one in the text, while
  // the port names run clock_out, clock_out1, so output 2 is clock_out1.
  const auto choice = PLLPlanner::padChoice(onPin({48, 12}, "35"), icebreaker);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->message(),
            "Pin 35 is the PLL's own pad on the SG48 package, so the PLL takes the clock straight from it (the PAD "
            "form) and hands the 12 MHz on at output 2 (clock_out1), since nothing else can be clocked from that pin.");
}

TEST(PLLPlannerSteps, Ecp5OrdersByTheSearchAndPassesPhases) {
  // A phase of 0 adds no option to the command line.
  EXPECT_EQ(argumentsOf(pllRequest({pllOutput(25, 0)}, 25, "p"), target("ecp5")),
            (Args{"-n", "p", "-i", "25", "--clkin_name", "clock_in", "-o", "25", "--clkout0_name", "clock_out", "-f",
                  "pll.v"}));
  // The faster clock goes to ecppll's first output whatever the request's order, and the port
  // names keep the two straight: 100 MHz was asked for second, so clkout0 is named clock_out1 and
  // the 25 MHz on clkout1 stays clock_out.
  EXPECT_EQ(argumentsOf(pllRequest({pllOutput(25), pllOutput(100)}, 25, "p"), target("ecp5")),
            (Args{"-n", "p", "-i", "25", "--clkin_name", "clock_in", "-o", "100", "--clkout0_name", "clock_out1",
                  "--clkout1", "25", "--clkout1_name", "clock_out", "-f", "pll.v"}));
  // The phase option is numbered by ecppll's output, so the 90° of the 50 MHz clock on clkout1
  // becomes --phase1.
  EXPECT_EQ(argumentsOf(pllRequest({pllOutput(100), pllOutput(50, 90)}, 25, "p"), target("ecp5")),
            (Args{"-n", "p", "-i", "25", "--clkin_name", "clock_in", "-o", "100", "--clkout0_name", "clock_out",
                  "--clkout1", "50", "--clkout1_name", "clock_out1", "--phase1", "90", "-f", "pll.v"}));
}

// A second Gowin output is the PLL's clock through a CLKDIV, so the two frequencies must stand in
// a ratio that the divider offers. The pair holds the index of the faster output, which the PLL
// makes, and the ratio: 70 / 20 = 3.5 fits, while 100 / 30 = 3.33 doesn't.
TEST(PLLPlannerSteps, GowinPairs) {
  using Pair = PLLPlanner::GowinPair;
  EXPECT_EQ(PLLPlanner::gowinDividerPair(pllRequest({pllOutput(100), pllOutput(50)})), (Pair{0, 2}));
  EXPECT_EQ(PLLPlanner::gowinDividerPair(pllRequest({pllOutput(50), pllOutput(100)})), (Pair{1, 2}));
  EXPECT_EQ(PLLPlanner::gowinDividerPair(pllRequest({pllOutput(70), pllOutput(20)})), (Pair{0, 3.5}));
  EXPECT_EQ(PLLPlanner::gowinDividerPair(pllRequest({pllOutput(100), pllOutput(30)})), std::nullopt);
  // The tool is asked for the faster clock only. Its module is named p_rpll because the wrapper
  // around it takes the requested name p.
  EXPECT_EQ(argumentsOf(pllRequest({pllOutput(50), pllOutput(100)}, 27, "p"), target("gowin", "GW1NR-LV9QN88PC6/I5")),
            (Args{"-i", "27", "-o", "100", "-d", "GW1NR-LV9QN88PC6/I5", "-f", "pll.v", "-m", "p_rpll"}));
  const auto refused = PLLPlanner::toolSteps(pllRequest({pllOutput(100), pllOutput(30)}), target("gowin"), false);
  ASSERT_FALSE(refused);
  EXPECT_THAT(std::get<PLLPlannerFailure::OutOfRange>(refused.error().value).text, HasSubstr("÷ 2, 3.5, 4 or 5"));
}

// A GateMate plan names the output that sets the PLL's frequency and gives each output a divider,
// or none when it comes straight from one of the PLL's phases. Here 100 MHz at 0° and at 90° are
// direct, and 25 MHz is 100 / 4. The phases are limited to quarter turns.
TEST(PLLPlannerSteps, GateMatePlanAndProbe) {
  using Plan = PLLPlanner::GateMatePlan;
  EXPECT_EQ(PLLPlanner::gateMatePlan(pllRequest({pllOutput(100), pllOutput(100, 90), pllOutput(25)})),
            (Plan{0, {std::nullopt, std::nullopt, 4}}));
  EXPECT_EQ(PLLPlanner::gateMatePlan(pllRequest({pllOutput(100), pllOutput(33.333)})), std::nullopt) << "ratio 3.00003";
  EXPECT_EQ(PLLPlanner::gateMatePlan(pllRequest({pllOutput(100, 45)})), std::nullopt);
  // A phase is possible only on a direct output, so 90° on a clock divided by 2 is refused
  // although 90° alone would be fine.
  EXPECT_EQ(PLLPlanner::gateMatePlan(pllRequest({pllOutput(100), pllOutput(50, 90)})), std::nullopt);
  EXPECT_EQ(PLLPlanner::gateMatePlan(pllRequest({pllOutput(1), pllOutput(100)})), std::nullopt) << "100 is beyond divider 64";

  // The 25 MHz output comes first in the request, yet the PLL is set to 100 MHz, because the
  // slower clock is divided from the faster one.
  const auto plan = PLLPlanner::toolSteps(pllRequest({pllOutput(25), pllOutput(100)}, 10), target("gatemate", "CCGM1A1"), false);
  ASSERT_TRUE(plan);
  // No tool writes the module here; the planner writes it, and the run only serves to learn the
  // frequency that is reached.
  EXPECT_EQ(plan->outputFile, std::nullopt);
  EXPECT_THAT(plan->files.at("top.v"), HasSubstr(R"(CC_PLL #(.REF_CLK("10"), .OUT_CLK("100"), .PERF_MD("SPEED"))"));
  EXPECT_EQ(plan->files.at("top.ccf"), "Net \"clk\" Loc = \"IO_SB_A8\";\n");
  ASSERT_EQ(plan->steps.size(), 2u);
  // The second step is nextpnr, run on the first step's top.json. "--pack-only" ends it before
  // placement.
  EXPECT_EQ(plan->steps[1].arguments,
            (Args{"--device", "CCGM1A1", "--json", "top.json", "--vopt", "ccf=top.ccf", "--vopt", "allow-unconstrained",
                  "--pack-only"}));
  EXPECT_THAT(std::get<PLLPlannerFailure::Phase>(
                  PLLPlanner::toolSteps(pllRequest({pllOutput(100, 45)}), target("gatemate"), false).error().value).text,
              HasSubstr("90, 180 or 270°"));
}

// Index 1 marks clock_out1 as the PLL's own output, so clock_out is the divided one. The divider
// is written as given: 100 / 50 would be 2, but the 3.5 passed in is what appears in DIV_MODE.
// RESETN follows locked, so the divider stays in reset until the PLL has locked.
TEST(PLLPlannerWrappers, Gowin) {
  const auto text = PLLPlanner::gowinWrapperText(pllRequest({pllOutput(50), pllOutput(100)}, 27, "p"), 1, 3.5);
  EXPECT_EQ(text,
            "module p (\n    input  wire clock_in,\n    output wire clock_out,\n    output wire clock_out1,\n"
            "    output wire locked\n);\n"
            "    p_rpll u_rpll (.clock_in(clock_in), .clock_out(clock_out1), .locked(locked));\n"
            "    CLKDIV #(.DIV_MODE(\"3.5\")) u_clkdiv (.HCLKIN(clock_out1), .RESETN(locked), .CALIB(1'b0), "
            ".CLKOUT(clock_out));\nendmodule\n");
}

// Direct outputs are wired to the PLL's phase pins, and divided ones get a counter of their own.
// For ÷ 4 the counter runs 0 to 3 in two bits and the clock is high while it is under 2, which
// gives an even duty cycle. The divided clock then passes through a CC_BUFG.
TEST(PLLPlannerWrappers, GateMate) {
  const auto request = pllRequest({pllOutput(100), pllOutput(100, 90), pllOutput(25), pllOutput(50)}, 10, "g");
  const auto text = PLLPlanner::gateMateWrapperText(request, 0, {std::nullopt, std::nullopt, 4, 2});
  EXPECT_THAT(text, HasSubstr("    wire pll_clk0, pll_clk90;\n"));
  EXPECT_THAT(text, HasSubstr("        .CLK0(pll_clk0), .CLK90(pll_clk90),\n        .USR_PLL_LOCKED(locked)\n"));
  EXPECT_THAT(text, HasSubstr("    assign clock_out = pll_clk0;\n    assign clock_out1 = pll_clk90;\n"));
  EXPECT_THAT(text, HasSubstr("    // clock_out2: the PLL's clock ÷ 4.\n    reg [1:0] clock_out2_count = 0;\n"));
  EXPECT_THAT(text, HasSubstr("clock_out2_count <= clock_out2_count == 3 ? 0 : clock_out2_count + 1'b1;\n"
                              "        clock_out2_div <= clock_out2_count < 2;\n"));
  EXPECT_THAT(text, HasSubstr("reg [0:0] clock_out3_count = 0;"));
  EXPECT_THAT(text, HasSubstr("clock_out3_div <= clock_out3_count < 1;"));
  EXPECT_THAT(text, HasSubstr("    CC_BUFG clock_out3_bufg (.I(clock_out3_div), .O(clock_out3));\nendmodule\n"));
  // The largest divider fixes the counter's limits: 6 bits, wrapping at 63, high while under 32.
  // One bit fewer could not hold 63.
  const auto by64 = PLLPlanner::gateMateWrapperText(pllRequest({pllOutput(64), pllOutput(1)}), 0, {std::nullopt, 64});
  EXPECT_THAT(by64, HasSubstr("reg [5:0] clock_out1_count"));
  EXPECT_THAT(by64, HasSubstr("== 63 ? 0"));
  EXPECT_THAT(by64, HasSubstr("< 32;"));
}

// The quoted tool output below follows the icepll run of this machine; the
// ecppll, gowin_pll and nextpnr-himbaechel lines are built from the
// documented messages and are not verified against the tools, which Debian
// does not package.
TEST(PLLPlannerReading, Ice40) {
  // icepll prints F_PLLOUT twice, once as requested and once as achieved, and only the achieved
  // line counts as a result.
  const std::string output =
      "\nF_PLLIN:    12.000 MHz (given)\nF_PLLOUT:   48.000 MHz (requested)\nF_PLLOUT:   48.000 MHz (achieved)\n\n"
      "FEEDBACK: SIMPLE\nF_PFD:   12.000 MHz\nF_VCO:  768.000 MHz\n";
  const auto request = pllRequest({pllOutput(48)});
  // After the request and family come the tool's text, its exit code, the content of its output
  // file if there was one, and whether the pad form was asked for.
  const auto result = PLLPlanner::readToolResult(request, "ice40", output, 0, "module pll();", false);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->outputs, (std::vector<PLLPlanner::Output>{{48, 48, std::nullopt}}));
  EXPECT_EQ(result->vcoMHz, 768);
  EXPECT_EQ(result->pfdMHz, 12);
  EXPECT_EQ(result->primitive, "SB_PLL40_CORE");
  EXPECT_EQ(result->notes, (std::vector<PLLPlanner::Note>{{PLLPlanner::Note::CorePLL{}}}));
  EXPECT_EQ(PLLPlanner::readToolResult(request, "ice40", output, 0, "m", true)->primitive, "SB_PLL40_PAD");

  // An error about a range loses its "Error: " prefix and becomes OutOfRange; the other error
  // below keeps its whole line as Failed.
  EXPECT_EQ(PLLPlanner::readToolResult(
                request, "ice40", "Error: PLL output frequency 1000.000 MHz is outside range 16 MHz - 275 MHz!\n", 1,
                std::nullopt, false)
                .error(),
            PLLPlannerFailure{PLLPlannerFailure::OutOfRange{"PLL output frequency 1000.000 MHz is outside range 16 MHz - 275 MHz!"}});
  EXPECT_EQ(PLLPlanner::readToolResult(request, "ice40", "Error: bad\n", 1, std::nullopt, false).error(),
            PLLPlannerFailure{PLLPlannerFailure::Failed{"Error: bad"}});
  // Exit code 0 isn't enough: without an achieved line the last line of the text becomes the
  // failure, and with no text at all a fixed message names the tool.
  EXPECT_EQ(PLLPlanner::readToolResult(request, "ice40", "F_PLLOUT: 48 MHz (requested)\nlast\n", 0, "m", false).error(),
            PLLPlannerFailure{PLLPlannerFailure::Failed{"last"}});
  EXPECT_EQ(PLLPlanner::readToolResult(request, "ice40", "", 1, std::nullopt, false).error(),
            PLLPlannerFailure{PLLPlannerFailure::Failed{"icepll gave no result"}});
}

// The full report with dividers, which a module for two outputs needs. The numbers agree with each
// other: 12 × (63 + 1) = 768 MHz for the VCO, and 768 / 2^4 = 48 MHz.
constexpr std::string_view icepllReport =
    "F_PLLIN:    12.000 MHz (given)\nF_PLLOUT:   48.000 MHz (requested)\nF_PLLOUT:   48.000 MHz (achieved)\n\n"
    "FEEDBACK: SIMPLE\nF_PFD:   12.000 MHz\nF_VCO:  768.000 MHz\n\nDIVR:  0 (4'b0000)\nDIVF: 63 (7'b0111111)\n"
    "DIVQ:  4 (3'b100)\n\nFILTER_RANGE: 1 (3'b001)\n";

// For two outputs the planner writes the module itself from the reported dividers, where a single
// output uses icepll's file. The primitive depends on where the second clock comes from and on
// whether the input pin is the PLL's pad.
TEST(PLLPlannerReading, Ice40TwoOutputs) {
  const auto half = pllRequest({pllOutput(24), pllOutput(48)}, 12, "p");
  const auto pad = PLLPlanner::readToolResult(half, "ice40", icepllReport, 0, "module p();", true);
  ASSERT_TRUE(pad) << pad.error().message();
  EXPECT_EQ(pad->primitive, "SB_PLL40_2F_PAD");
  EXPECT_EQ(pad->outputs, (std::vector<PLLPlanner::Output>{{24, 24, std::nullopt}, {48, 48, std::nullopt}}));
  EXPECT_TRUE(pad->notes.empty());
  // Port A carries the full 48 MHz and port B its half. The request lists 24 first, so A drives
  // clock_out1 and B drives clock_out.
  EXPECT_THAT(pad->module, HasSubstr("    SB_PLL40_2F_PAD #(\n        .FEEDBACK_PATH(\"SIMPLE\"),\n"
                                     "        .PLLOUT_SELECT_PORTA(\"GENCLK\"),\n"
                                     "        .PLLOUT_SELECT_PORTB(\"GENCLK_HALF\"),\n"
                                     "        .DIVR(4'd0),\n        .DIVF(7'd63),\n        .DIVQ(3'd4),\n"
                                     "        .FILTER_RANGE(3'd1)\n"));
  EXPECT_THAT(pad->module, HasSubstr(".PACKAGEPIN(clock_in), .PLLOUTGLOBALA(clock_out1), .PLLOUTGLOBALB(clock_out)\n"));

  const auto passed = pllRequest({pllOutput(48), pllOutput(12)}, 12, "p");
  const auto twoPad = PLLPlanner::readToolResult(passed, "ice40", icepllReport, 0, "m", true);
  ASSERT_TRUE(twoPad);
  EXPECT_EQ(twoPad->primitive, "SB_PLL40_2_PAD");
  EXPECT_EQ(twoPad->outputs[1], (PLLPlanner::Output{12, 12, std::nullopt}));
  EXPECT_THAT(twoPad->module, HasSubstr(".PLLOUTGLOBALA(clock_out1), .PLLOUTGLOBALB(clock_out)\n"))
      << "port A passes the pad's clock";
  // The same request without the pad needs no two-port PLL: the fabric still has the input clock,
  // so the second output is a plain assignment from clock_in.
  const auto core = PLLPlanner::readToolResult(passed, "ice40", icepllReport, 0, "m", false);
  ASSERT_TRUE(core);
  EXPECT_EQ(core->primitive, "SB_PLL40_CORE");
  EXPECT_EQ(core->notes, (std::vector<PLLPlanner::Note>{{PLLPlanner::Note::CorePLL{}}}));
  EXPECT_THAT(core->module, HasSubstr(".REFERENCECLK(clock_in), .PLLOUTGLOBAL(clock_out)\n    );\n"
                                      "    assign clock_out1 = clock_in;\nendmodule\n"));

  // Cuts the report from DIVR on and leaves the achieved frequency in place, so the failure can
  // only come from the missing dividers.
  std::string noDividers(icepllReport);
  noDividers.erase(noDividers.find("DIVR"));
  EXPECT_EQ(PLLPlanner::readToolResult(half, "ice40", noDividers, 0, "m", true).error(),
            PLLPlannerFailure{PLLPlannerFailure::Failed{"icepll didn't report its dividers"}});
}

TEST(PLLPlannerReading, Ecp5) {
  const auto request = pllRequest({pllOutput(25), pllOutput(100)}, 25);
  // ecppll numbers its outputs with the faster one first, while the result has to follow the
  // request: clkout0's 100 MHz lands at index 1 and clkout1's 25 MHz at index 0.
  const std::string output = "Pll parameters:\nclkout0 frequency: 100 MHz\nclkout1 frequency: 25 MHz\nVCO frequency: 600\n";
  const auto result = PLLPlanner::readToolResult(request, "ecp5", output, 0, "module p();", false);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->outputs, (std::vector<PLLPlanner::Output>{{25, 25, std::nullopt}, {100, 100, std::nullopt}}));
  EXPECT_EQ(result->vcoMHz, 600);
  EXPECT_EQ(result->pfdMHz, std::nullopt);
  EXPECT_EQ(result->notes, (std::vector<PLLPlanner::Note>{{PLLPlanner::Note::SharedVCO{}}}));
  // ecppll exits with 0 here, so the warning's text alone has to turn the result into a failure.
  EXPECT_EQ(PLLPlanner::readToolResult(request, "ecp5", "Warning: clkout1 frequency not in range\n", 0, "m", false)
                .error(),
            PLLPlannerFailure{PLLPlannerFailure::OutOfRange{"clkout1 frequency not in range"}});
  EXPECT_EQ(PLLPlanner::readToolResult(request, "ecp5", "clkout0 frequency: 100 MHz\n", 0, "m", false).error(),
            PLLPlannerFailure{PLLPlannerFailure::Failed{"ecppll didn't report output 1"}});
}

TEST(PLLPlannerReading, Gowin) {
  const auto request = pllRequest({pllOutput(24), pllOutput(48)}, 27, "p");
  const std::string file =
      "/**\n * PLL configuration\n * Target-Device:                GW1NR-9 C6/I5\n"
      " * Achieved output frequency:    48 MHz\n * VCO = 768 MHz, PFD = 3 MHz\n */\nmodule p_rpll();\nendmodule\n";
  // The exit code is 1, yet the result counts, because for Gowin the written file decides. The
  // tool reports only the 48 MHz; 24 MHz is that divided by 2.
  const auto result = PLLPlanner::readToolResult(request, "gowin", "", 1, file, false);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->primitive, "rPLL + CLKDIV");
  EXPECT_EQ(result->outputs, (std::vector<PLLPlanner::Output>{{24, 24, std::nullopt}, {48, 48, std::nullopt}}));
  EXPECT_TRUE(result->notes.empty());
  EXPECT_EQ(result->vcoMHz, 768);
  EXPECT_EQ(result->pfdMHz, 3);
  // The module holds two definitions, the tool's p_rpll first and then the wrapper p that
  // instantiates it.
  EXPECT_THAT(result->module, HasSubstr("endmodule\n\nmodule p (\n"));

  std::string untested = file;
  // Removes just the Target-Device line, by erasing up to where the next one starts. Without that
  // line the result still stands but carries a note that the part is untested.
  untested.erase(untested.find(" * Target-Device"), untested.find(" * Achieved") - untested.find(" * Target-Device"));
  EXPECT_EQ(PLLPlanner::readToolResult(pllRequest({pllOutput(48)}), "gowin", "", 0, untested, false)->notes,
            (std::vector<PLLPlanner::Note>{{PLLPlanner::Note::UntestedPart{""}}}));
  // With neither a file nor an error message, the planner takes it that no divider setting was
  // found. An error that says the device isn't found means instead that there is no calculator for
  // the part.
  EXPECT_EQ(PLLPlanner::readToolResult(request, "gowin", "", 0, std::nullopt, false).error(),
            PLLPlannerFailure{PLLPlannerFailure::OutOfRange{"no divider combination reaches 24 MHz"}});
  EXPECT_EQ(PLLPlanner::readToolResult(request, "gowin", "ERROR: device GW9 not found\n", 1, std::nullopt, false).error(),
            PLLPlannerFailure{PLLPlannerFailure::NoCalculator{"device GW9 not found"}});
}

TEST(PLLPlannerReading, GateMate) {
  const auto request = pllRequest({pllOutput(100), pllOutput(25)}, 10, "g");
  // Only the PLL's 100 MHz appears in the text; the second output's 25 MHz is worked out from the
  // planned divider, 100 / 4.
  const auto result =
      PLLPlanner::readToolResult(request, "gatemate", "Info: PLL fout=  100.000 MHz\n", 0, std::nullopt, false);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->primitive, "CC_PLL + divider");
  EXPECT_EQ(result->outputs[1].achievedMHz, 25);
  // Without "MHz" after it the number isn't accepted, so the last line is reported as the failure.
  EXPECT_EQ(PLLPlanner::readToolResult(request, "gatemate", "PLL fout=100\nend\n", 0, std::nullopt, false).error(),
            PLLPlannerFailure{PLLPlannerFailure::Failed{"end"}});
  EXPECT_EQ(PLLPlanner::readToolResult(request, "gatemate", "ERROR: value out of range\n", 1, std::nullopt, false)
                .error(),
            PLLPlannerFailure{PLLPlannerFailure::OutOfRange{"value out of range"}});
  EXPECT_EQ(PLLPlanner::readToolResult(request, "lattice", "", 0, std::nullopt, false).error(),
            PLLPlannerFailure{PLLPlannerFailure::NoCalculator{"lattice"}});
}

TEST(PLLPlannerReading, Numbers) {
  EXPECT_EQ(PLLPlanner::numberAfter("F:", {"F: x", "F: 3"}), std::nullopt) << "only the first line counts";
  EXPECT_EQ(PLLPlanner::numberAfter("F:", {"F:  2.5 MHz"}), 2.5);
  // Both marks must be present and the number is taken from between them; leading text and padding
  // spaces don't matter.
  EXPECT_EQ(PLLPlanner::numberBetween("PLL fout=", "MHz", "a PLL fout= 12.5 MHz"), 12.5);
  EXPECT_EQ(PLLPlanner::numberBetween("PLL fout=", "MHz", "PLL fout=12.5"), std::nullopt);
}

TEST(PLLPlannerXilinx, PlansWithNotes) {
  auto on = target("xilinx7", "xc7a35t");
  EXPECT_EQ(PLLPlanner::planXilinx(pllRequest({}), on).error(), PLLPlannerFailure{PLLPlannerFailure::Failed{"no output"}});
  // Eight copies of one output, one more than the seven allowed.
  EXPECT_EQ(PLLPlanner::planXilinx(pllRequest(std::vector(8, pllOutput(100)), 100), on).error(), PLLPlannerFailure{PLLPlannerFailure::TooManyOutputs{7}});
  EXPECT_TRUE(std::holds_alternative<PLLPlannerFailure::Phase>(PLLPlanner::planXilinx(pllRequest({pllOutput(100, 90)}), on).error().value));
  EXPECT_EQ(PLLPlanner::planXilinx(pllRequest({pllOutput(100)}, 5), on).error(),
            PLLPlannerFailure{PLLPlannerFailure::OutOfRange{"input 5 MHz outside the MMCME2/PLLE2 range [10, 800] MHz"}});

  const auto one = PLLPlanner::planXilinx(pllRequest({pllOutput(100, 0)}, 100, "p"), on);
  ASSERT_TRUE(one);
  EXPECT_TRUE(one->notes.empty());
  EXPECT_EQ(one->primitive, "PLLE2_BASE");
  EXPECT_THAT(one->module, HasSubstr("module p ("));

  const auto two = PLLPlanner::planXilinx(pllRequest({pllOutput(100), pllOutput(500)}, 100), on);
  ASSERT_TRUE(two);
  // Two outputs from one PLL share its VCO, which earns the first note. The second names output
  // index 1: its 500 MHz is over the 464 MHz a global buffer takes on this part.
  EXPECT_EQ(two->notes, (std::vector<PLLPlanner::Note>{{PLLPlanner::Note::SharedVCO{}},
                                                       {PLLPlanner::Note::OverGlobalBuffer{1, 464}}}));
  // 464 and 232 are exact multiples of the 116 MHz input (4 × and 2 ×), so the achieved value
  // meets the limit exactly and shows that the comparison is strict.
  const auto atMaximum = PLLPlanner::planXilinx(pllRequest({pllOutput(464), pllOutput(232)}, 116), on);
  ASSERT_TRUE(atMaximum);
  EXPECT_EQ(atMaximum->outputs[0].achievedMHz, 464);
  EXPECT_EQ(atMaximum->notes, (std::vector<PLLPlanner::Note>{{PLLPlanner::Note::SharedVCO{}}}))
      << "exactly the buffer's maximum is no note";
}

// A calculator stand-in: a script that records the folder it ran in.
struct FakeTools {
  test::TempFolder folder;
  // The stand-ins record where they ran outside the run's folder, where a
  // wall would keep them from writing.
  test::Unwalled unwalled;
  // Records the folder before the body runs, so a script that fails or is stopped still leaves its
  // entry. The record's path is absolute because the script runs in run's scratch folder, not
  // here. The file needs the execute permission set below to be started at all.
  std::filesystem::path write(const std::string& name, const std::string& body) {
    const auto path = folder.write(name, "#!/bin/sh\npwd >> " + (folder.path() / "folders").string() + "\n" + body);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }
  // Gives one entry per script started, in the order they ran.
  std::vector<std::string> folders() const {
    std::vector<std::string> found;
    std::istringstream lines(folder.read("folders"));
    for (std::string line; std::getline(lines, line);) found.push_back(line);
    return found;
  }
};

// The script answers on both channels that run reads: the frequency on standard output and the
// module in pll.v, in the current folder.
TEST(PLLPlannerRun, RunsTheCalculatorInAScratchFolderThatIsRemoved) {
  FakeTools fake;
  const auto icepll = fake.write("icepll", "echo 'F_PLLOUT: 48 MHz (achieved)'\necho 'module pll_48m(); endmodule' > pll.v\n");
  const auto result = PLLPlanner::run(pllRequest({pllOutput(48)}, 12, "pll_48m"), target("ice40"), false,
                                      [&](std::string_view) { return std::optional(icepll); });
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->module, "module pll_48m(); endmodule\n");
  ASSERT_EQ(fake.folders().size(), 1u);
  // Makes sure the recorded folder really is run's scratch folder; otherwise the check that it's
  // gone would prove little.
  EXPECT_THAT(fake.folders()[0], HasSubstr("quarnel-pll-"));
  EXPECT_FALSE(std::filesystem::exists(fake.folders()[0]));
}

// Covers three ways to fail: a tool that reports an error, one that fails without a word, and one
// that isn't found.
TEST(PLLPlannerRun, FailuresStillRemoveTheFolder) {
  FakeTools fake;
  // Ordinary text goes to standard output and the error to standard error; the error line is the
  // one that must be reported.
  const auto yosys = fake.write("yosys", "echo 'first'\necho 'ERROR: no CC_PLL' >&2\nexit 1\n");
  const auto silent = fake.write("silent", "exit 3\n");
  // Leaves a file behind if it ever runs, which shows below that a failed first step ends the
  // plan.
  const auto nextpnr = fake.write("nextpnr", "echo ran > " + (fake.folder.path() / "nextpnr-ran").string() + "\n");
  const auto request = pllRequest({pllOutput(100)}, 10, "g");
  auto tools = [&](const std::filesystem::path& first) {
    // Copies "first", because the returned lambda outlives this call's parameter; a reference to
    // it would dangle.
    return [&, first](std::string_view tool) {
      return std::optional(tool == "yosys" ? first : nextpnr);
    };
  };
  EXPECT_EQ(PLLPlanner::run(request, target("gatemate"), false, tools(yosys)).error(),
            PLLPlannerFailure{PLLPlannerFailure::Failed{"ERROR: no CC_PLL"}});
  // A tool that fails without printing anything is reported by its name alone.
  EXPECT_EQ(PLLPlanner::run(request, target("gatemate"), false, tools(silent)).error(),
            PLLPlannerFailure{PLLPlannerFailure::Failed{"yosys"}});
  EXPECT_FALSE(std::filesystem::exists(fake.folder.path() / "nextpnr-ran"));
  EXPECT_EQ(PLLPlanner::run(request, target("gatemate"), false, [](std::string_view) { return std::nullopt; }).error(),
            PLLPlannerFailure{PLLPlannerFailure::ToolMissing{"yosys"}});
  for (const auto& folder : fake.folders()) EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
}

// The script would sleep for 30 seconds, so returning in under 10 shows that the tool was stopped
// and not waited for.
TEST(PLLPlannerRun, CancellationStopsTheToolAndIsItsOwnOutcome) {
  FakeTools fake;
  const auto slow = fake.write("icepll", "sleep 30\n");
  std::stop_source stop;
  std::jthread canceller([&] {
    // Gives the script time to start and record its folder, which the check for exactly one entry
    // below needs. An earlier stop could leave nothing recorded.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop.request_stop();
  });
  const auto started = std::chrono::steady_clock::now();
  const auto result = PLLPlanner::run(pllRequest({pllOutput(48)}), target("ice40"), false,
                                      [&](std::string_view) { return std::optional(slow); }, stop.get_token());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(result.error(), PLLPlannerFailure{Cancelled{}});
  ASSERT_EQ(fake.folders().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(fake.folders()[0]));
}

// This form of run takes no pad flag: it looks the input pin up in the shipped pin table and
// chooses the form itself, then hands the choice back with the result.
TEST(PLLPlannerRun, ChoosesTheFormFromTheInputPin) {
  FakeTools fake;
  // Appends its arguments to a file, so both runs can be compared together at the end.
  const auto icepll = fake.write(
      "icepll", "echo \"$@\" >> " + (fake.folder.path() / "arguments").string() +
                    "\necho 'F_PLLOUT: 48 MHz (achieved)'\necho 'module pll(); endmodule' > pll.v\n");
  const auto tools = [&](std::string_view) { return std::optional(icepll); };
  const DeviceTarget icebreaker{"ice40", "up5k", std::string("sg48"), std::nullopt};
  const auto pad = PLLPlanner::run(fromPin("35"), icebreaker, tools);
  ASSERT_TRUE(pad) << pad.error().message();
  EXPECT_EQ(pad->primitive, "SB_PLL40_PAD");
  ASSERT_TRUE(pad->padChoice);
  EXPECT_TRUE(pad->padChoice->pad());
  const auto core = PLLPlanner::run(fromPin("20"), icebreaker, tools);
  ASSERT_TRUE(core);
  EXPECT_EQ(core->primitive, "SB_PLL40_CORE");
  EXPECT_EQ(core->padChoice, (PLLPlanner::PadChoice{PLLPlanner::PadChoice::OtherPin{"20", "sg48"}}));
  // One line per run, in order: pin 35 is the PLL's own pad and adds "-p", pin 20 isn't and
  // doesn't.
  EXPECT_EQ(fake.folder.read("arguments"), "-i 12 -o 48 -p -m -f pll.v -n pll\n-i 12 -o 48 -m -f pll.v -n pll\n");
  EXPECT_EQ(PLLPlanner::run(pllRequest({pllOutput(100)}, 100), target("xilinx7", "xc7a35t"), tools)->padChoice,
            std::nullopt);
}

// The resolver searches the folders it is given for a file with the tool's name, so the script has
// to be called exactly "icepll". Once the folders are cleared the lookup finds nothing, and run
// names the tool it missed.
TEST(PLLPlannerRun, FindsToolsThroughTheResolver) {
  FakeTools fake;
  fake.write("icepll", "echo 'F_PLLOUT: 48 MHz (achieved)'\necho 'module pll(); endmodule' > pll.v\n");
  ToolResolver resolver;
  resolver.pathFolders = {fake.folder.path()};
  EXPECT_TRUE(PLLPlanner::run(pllRequest({pllOutput(48)}), target("ice40"), false, PLLPlanner::lookupThrough(resolver)));
  resolver.pathFolders.clear();
  EXPECT_EQ(PLLPlanner::run(pllRequest({pllOutput(48)}), target("ice40"), false, PLLPlanner::lookupThrough(resolver)).error(),
            PLLPlannerFailure{PLLPlannerFailure::ToolMissing{"icepll"}});
}

// The lookup counts its calls and never finds anything. The Xilinx request succeeds regardless,
// and the iCE40 one is refused in planning, since 30 MHz is neither 100 MHz, its half, nor the 12
// MHz input. A count of 0 shows that run plans before it looks for any tool.
TEST(PLLPlannerRun, XilinxAndRefusedRequestsRunNothing) {
  int asked = 0;
  auto tools = [&](std::string_view) -> std::optional<std::filesystem::path> {
    ++asked;
    return std::nullopt;
  };
  EXPECT_TRUE(PLLPlanner::run(pllRequest({pllOutput(100)}, 100), target("xilinx7", "xc7a35t"), false, tools));
  EXPECT_FALSE(PLLPlanner::run(pllRequest({pllOutput(100), pllOutput(30)}), target("ice40"), false, tools));
  EXPECT_EQ(asked, 0);
}

}  // namespace
}  // namespace quarnel
