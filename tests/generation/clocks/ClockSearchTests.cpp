// The two in-application divider searches, checked against the Parts'
// cases and, for whole tables of requests, against the datasheet ranges
// that every solution must keep.

#include "generation/clocks/DerivedClock.hpp"
#include "generation/clocks/ECP5Clocking.hpp"
#include "generation/clocks/XilinxClocking.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quarnel {
namespace {

using Sources = std::vector<std::optional<DerivedClock>>;

// Each entry is empty or names a faster output by index with the divisor from it. For {100, 50,
// 25} the last one comes from 100 by 4 and not from 50 by 2. A ratio of 1.5 or 1 gives nothing,
// the first of two equal sources is taken, and 100 / 33.3333 = 3.000003 is not whole enough.
TEST(DerivedClockSources, FastestWholeMultipleWins) {
  EXPECT_EQ(derivedClockSources({100, 50, 25}), (Sources{std::nullopt, DerivedClock{0, 2}, DerivedClock{0, 4}}));
  EXPECT_EQ(derivedClockSources({75, 50}), (Sources{std::nullopt, std::nullopt}));
  EXPECT_EQ(derivedClockSources({100, 100}), (Sources{std::nullopt, std::nullopt}));
  EXPECT_EQ(derivedClockSources({50, 100, 100}), (Sources{DerivedClock{1, 2}, std::nullopt, std::nullopt}));
  EXPECT_EQ(derivedClockSources({100, 33.3333}), (Sources{std::nullopt, std::nullopt}));
}

TEST(ECP5Clocking, RefusesFrequenciesOutOfRange) {
  using F = ECP5Clocking::Failure;
  // The failure carries the offending number: 7.9 MHz as input, or 3.1 MHz out of a list whose
  // other output is fine. An empty list is reported as having no combination, and 400 MHz still
  // counts as a valid input.
  EXPECT_EQ(ECP5Clocking::solve({100}, 7.9).error(), F{F::Input{7.9}});
  EXPECT_EQ(ECP5Clocking::solve({100, 3.1}, 25).error(), F{F::Output{3.1}});
  EXPECT_EQ(ECP5Clocking::solve({}, 25).error(), F{F::NoCombination{}});
  EXPECT_TRUE(ECP5Clocking::solve({100}, 400));
}

// An exact ratio between dividers keeps derived outputs in step with their source. If the first
// divider were 6, the others would have to be 12 and 24.
TEST(ECP5Clocking, DerivedOutputsKeepExactMultiplesOfTheirSource) {
  const auto solution = ECP5Clocking::solve({100, 50, 25}, 25);
  ASSERT_TRUE(solution);
  EXPECT_EQ(solution->dividers[1], 2 * solution->dividers[0]);
  EXPECT_EQ(solution->dividers[2], 4 * solution->dividers[0]);
  EXPECT_EQ(solution->worstErrorPercent, 0);
}

TEST(ECP5Clocking, TiesGoToTheSmallerInputDividerThenTheFasterFeedback) {
  // Either output can close the loop here. With a 600 MHz VCO the dividers are 24 and 6, and both
  // 25 × 1 × 24 and 25 × 4 × 6 reach it without error, so only the tie rule decides.
  const auto solution = ECP5Clocking::solve({25, 100}, 25);
  ASSERT_TRUE(solution);
  EXPECT_EQ(solution->inputDivider, 1);
  EXPECT_EQ(solution->feedbackOutput, 1) << "the 100 MHz output closes the loop";
  EXPECT_EQ(solution->achievedMHz, (std::vector<double>{25, 100}));
}

// One row of the tables below, in MHz; both datasheet tests use it.
struct Request {
  double input;
  std::vector<double> outputs;
};

// Datasheet ranges of the ECP5 PLL (the calculator itself is not packaged
// here, so every solution is held to them instead).
TEST(ECP5Clocking, EverySolutionStaysInTheDatasheetRanges) {
  // Some rows sit on the limits themselves, such as 400 MHz in and out, or 3.125 MHz, which is the
  // lowest VCO over the largest divider: 400 / 128. The checks concern ranges and consistency, not
  // closeness to the request.
  const Request requests[] = {{12, {25.175}},         {25, {125, 25}},      {100, {48, 12, 96}},
                              {8, {3.125}},           {400, {400}},         {27, {148.5, 74.25, 371.25}},
                              {50, {33.3333, 66.6667}}, {12, {100, 50, 25, 10}}};
  for (const auto& request : requests) {
    const auto solution = ECP5Clocking::solve(request.outputs, request.input);
    ASSERT_TRUE(solution) << request.input;
    const double pfd = request.input / double(solution->inputDivider);
    EXPECT_GE(pfd, 3.125);
    EXPECT_LE(pfd, 400);
    EXPECT_GE(solution->vcoMHz, 400);
    EXPECT_LE(solution->vcoMHz, 800);
    // The feedback is taken from an output, behind its divider, so that divider multiplies the VCO
    // as well: 25 MHz × 4 × 6 = 600 MHz.
    EXPECT_DOUBLE_EQ(solution->vcoMHz, pfd * double(solution->feedbackDivider) *
                                           double(solution->dividers[std::size_t(solution->feedbackOutput)]));
    for (std::size_t i = 0; i < request.outputs.size(); ++i) {
      EXPECT_GE(solution->dividers[i], 1);
      EXPECT_LE(solution->dividers[i], 128);
      EXPECT_DOUBLE_EQ(solution->achievedMHz[i], solution->vcoMHz / double(solution->dividers[i]));
      EXPECT_GE(solution->achievedMHz[i], 3.125);
      EXPECT_LE(solution->achievedMHz[i], 400);
    }
  }
}

using X = XilinxClocking;

TEST(XilinxClocking, ClassesAndSpeedGrades) {
  // Case doesn't matter, and for xc7z parts the number decides the class. Without a number the
  // part falls back to artix.
  EXPECT_EQ(X::familyClass("XC7Z030"), X::FabricClass::kintex);
  EXPECT_EQ(X::familyClass("xc7z045"), X::FabricClass::kintex);
  EXPECT_EQ(X::familyClass("xc7z020"), X::FabricClass::artix);
  EXPECT_EQ(X::familyClass("xc7z"), X::FabricClass::artix);
  EXPECT_EQ(X::familyClass("xc7s50"), X::FabricClass::spartan);
  EXPECT_EQ(X::familyClass("xc7a35t"), X::FabricClass::artix);
  EXPECT_EQ(X::familyClass("xc7k325t"), X::FabricClass::kintex);
  // Text that is not a plain number, "2L" included, gives grade 1; numbers are held to 1 to 3, so
  // 9 becomes 3 and 0 becomes 1.
  for (auto [text, grade] : {std::pair{"2L", 1}, {"3", 3}, {"2", 2}, {"", 1}, {"-2", 1}, {"9", 3}, {"0", 1}, {"x", 1}})
    EXPECT_EQ(X::speedGrade(text), grade) << text;
  // Spartan has no limits of its own for grade 3 and uses those of grade 2.
  EXPECT_EQ(X::limits(X::Primitive::mmcm, X::FabricClass::spartan, "3"),
            X::limits(X::Primitive::mmcm, X::FabricClass::spartan, "2"));
  EXPECT_EQ(X::limits(X::Primitive::pll, X::FabricClass::kintex, "3").input.upper, 1066);
  EXPECT_EQ(X::bufferLimits(X::FabricClass::artix, "1").bufg, 464);
}

TEST(XilinxClocking, Refusals) {
  using F = X::Failure;
  // Parentheses matter: this is eight outputs of 100 MHz, one above the limit of seven, where
  // braces would make a list of 8 and 100.
  const std::vector<double> eight(8, 100);
  EXPECT_EQ(X::solve(eight, X::FabricClass::artix, "1", 100).error(), F{F::TooManyOutputs{7}});
  EXPECT_EQ(X::solve({100}, X::FabricClass::artix, "2", 9).error(), (F{F::Input{9, {10, 800}}}));
  EXPECT_EQ(X::solve({4.6}, X::FabricClass::artix, "1", 100).error(), (F{F::Output{4.6, {4.69, 800}}}));
  EXPECT_EQ(X::solve({}, X::FabricClass::artix, "1", 100).error(), F{F::NoCombination{}});
  // 4.688 MHz is just under the 4.69 limit. Refusing it and rounding it up are both accepted, but
  // a solution must not end below the limit.
  const auto slow = X::solve({4.688}, X::FabricClass::artix, "1", 100);
  if (slow) { EXPECT_GE(slow->achievedMHz()[0], 4.69); }
}

TEST(XilinxClocking, PrefersThePLLAndUsesFractionsOnlyOnTheMMCMsFirstOutput) {
  const auto plain = X::solve({100}, X::FabricClass::artix, "1", 100);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->primitive, X::Primitive::pll);
  EXPECT_EQ(plain->achievedMHz()[0], 100);

  const auto seven = X::solve({100, 50, 25, 200, 10, 20, 40}, X::FabricClass::artix, "1", 100);
  ASSERT_TRUE(seven);
  EXPECT_EQ(seven->primitive, X::Primitive::mmcm);

  // 125.875 is five times 25.175, and neither divides evenly from 100 MHz, which invites
  // fractions. Only the divider at index 0 may have one, so the loop starts at 1. Between 1 and 2
  // no divider is allowed at all, because the MMCM's fractional division starts at 2.
  const auto odd = X::solve({25.175, 125.875}, X::FabricClass::artix, "1", 100);
  ASSERT_TRUE(odd);
  for (std::size_t i = 1; i < odd->dividers.size(); ++i) EXPECT_EQ(odd->dividers[i], std::floor(odd->dividers[i]));
  for (double d : odd->dividers) EXPECT_FALSE(d > 1 && d < 2);
}

TEST(XilinxClocking, EverySolutionStaysInTheDatasheetRanges) {
  const Request requests[] = {{100, {25.175}},       {12, {148.5, 74.25}}, {125, {200, 100, 50}},
                              {50, {33.3333, 66.6667, 100}}, {200, {742.5}},      {27, {65, 130, 32.5}},
                              {100, {100, 50, 25, 200, 10, 20, 40}}};
  // Every request must be solvable in all three classes at speed grade 1, and the limits are
  // looked up for the primitive the solver chose, since PLL and MMCM differ.
  for (const auto fabric : {X::FabricClass::artix, X::FabricClass::kintex, X::FabricClass::spartan}) {
    for (const auto& request : requests) {
      const auto solution = X::solve(request.outputs, fabric, "1", request.input);
      ASSERT_TRUE(solution) << request.input << " " << request.outputs[0];
      const auto limit = X::limits(solution->primitive, fabric, "1");
      EXPECT_TRUE(limit.pfd.contains(request.input / double(solution->divclk)));
      EXPECT_TRUE(limit.vco.contains(solution->vcoMHz()));
      EXPECT_LE(solution->divclk, limit.maxInputDivider);
      EXPECT_LE(std::int64_t(solution->dividers.size()), limit.outputs);
      // The multiplier moves in steps of an eighth: 62.5 × 8 = 500 is whole, while 10.3 × 8 = 82.4
      // is not.
      EXPECT_EQ(solution->multiplier * 8, std::floor(solution->multiplier * 8));
      for (const double achieved : solution->achievedMHz()) EXPECT_TRUE(limit.output.contains(achieved));
      for (std::size_t i = 0; i < request.outputs.size(); ++i)
        EXPECT_NEAR(solution->achievedMHz()[i], request.outputs[i], request.outputs[i] * 0.01);
    }
  }
}

TEST(XilinxClocking, WrapperText) {
  // 100 MHz × 10 gives a 1000 MHz VCO, divided by 20 and 40 to 50 and 25 MHz. The text is compared
  // in full, so a change in spacing or pin order fails as well. The first output has no number in
  // its port name; the second is clock_out1.
  const X::Solution mmcm{X::Primitive::mmcm, 100, 1, 10, {20, 40}};
  EXPECT_EQ(X::instanceText("pll_50m", mmcm),
            "module pll_50m (\n"
            "    input  wire clock_in,\n"
            "    output wire clock_out,\n"
            "    output wire clock_out1,\n"
            "    output wire locked\n"
            ");\n"
            "    wire feedback, clock_out_unbuffered, clock_out1_unbuffered;\n"
            "    MMCME2_BASE #(\n"
            "        .CLKIN1_PERIOD(10.000),\n"
            "        .DIVCLK_DIVIDE(1),\n"
            "        .CLKFBOUT_MULT_F(10.000),\n"
            "        .CLKOUT0_DIVIDE_F(20.000),\n"
            "        .CLKOUT1_DIVIDE(40)\n"
            "    ) pll (\n"
            "        .CLKIN1(clock_in), .CLKFBOUT(feedback), .CLKFBIN(feedback),\n"
            "        .CLKOUT0(clock_out_unbuffered), .CLKOUT0B(), .CLKOUT1(clock_out1_unbuffered), .CLKOUT1B(), "
            ".CLKOUT2(), .CLKOUT2B(), .CLKOUT3(), .CLKOUT3B(), .CLKOUT4(), .CLKOUT5(), .CLKOUT6(), .CLKFBOUTB(),\n"
            "        .LOCKED(locked), .RST(1'b0), .PWRDWN(1'b0)\n"
            "    );\n"
            "    BUFG bufg0 (.I(clock_out_unbuffered), .O(clock_out));\n"
            "    BUFG bufg1 (.I(clock_out1_unbuffered), .O(clock_out1));\n"
            "endmodule\n");
  // 1000 / 12 gives the period of 83.333 ns. A PLL takes whole numbers only, so its parameters
  // have neither the _F suffix nor decimals. It ends at CLKOUT5 and has no inverted outputs, so
  // neither "B()" nor CLKOUT6 may appear.
  const auto pll = X::instanceText("p", {X::Primitive::pll, 12, 1, 64, {8}});
  EXPECT_NE(pll.find(".CLKIN1_PERIOD(83.333),"), std::string::npos);
  EXPECT_NE(pll.find(".CLKFBOUT_MULT(64),"), std::string::npos);
  EXPECT_NE(pll.find(".CLKOUT0_DIVIDE(8)\n"), std::string::npos);
  EXPECT_NE(pll.find(".CLKOUT5()"), std::string::npos);
  EXPECT_EQ(pll.find("B()"), std::string::npos);
  EXPECT_EQ(pll.find(".CLKOUT6"), std::string::npos);
  // These values only exercise the formatting of eighths, printed with three decimals;
  // instanceText writes what it is given without checking the VCO range.
  const auto fractional = X::instanceText("p", {X::Primitive::mmcm, 100, 1, 62.5, {9.125}});
  EXPECT_NE(fractional.find(".CLKFBOUT_MULT_F(62.500)"), std::string::npos);
  EXPECT_NE(fractional.find(".CLKOUT0_DIVIDE_F(9.125)"), std::string::npos);
}

}  // namespace
}  // namespace quarnel
