// The clock, FIFO and filter tools' answers: what they copy, compute and
// advise, the agent's sentences for refused requests, and the rounded
// filter's response points and −3 dB points.
#include "answers/AnswerEncoding.hpp"
#include "answers/ClockSetupAnswer.hpp"
#include "answers/FifoSetupAnswer.hpp"
#include "answers/FilterSetupAnswer.hpp"
#include "generation/clocks/ClockGenerator.hpp"

#include <gmock/gmock.h>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace quarnel::AgentSummary {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// A hand-made planner result, so clockSetup gets exact outputs and notes to put into words without
// a real PLL being planned. The primitive and the VCO frequency are fixed, as no expectation looks
// at them.
PLLPlanner::Result plan(std::vector<PLLPlanner::Output> outputs, std::vector<PLLPlanner::Note> notes = {}) {
  return {.primitive = "MMCME2_ADV", .outputs = std::move(outputs), .vcoMHz = 742.5, .notes = std::move(notes)};
}

TEST(ClockSetupAnswer, OutputsCarryTheirPortAndErrorAndNotesBecomeSentences) {
  const ClockRequest request{.name = "pll_74m25", .inputMHz = 100, .inputPort = "sys_clk", .outputs = {}};
  // The empty file makes this a check: nothing is written, and next says so. OverGlobalBuffer
  // names its output by index from zero, so 1 is clock_out1, the second output.
  const auto answer = clockSetup(request,
                                 plan({{74.25, 74.0, std::nullopt}, {100, 100, 90.0}, {0, 5, std::nullopt}},
                                      {{PLLPlanner::Note::OverGlobalBuffer{1, 464}}, {PLLPlanner::Note::SharedVCO{}}}),
                                 std::nullopt, false, std::nullopt);
  ASSERT_EQ(answer.outputs.size(), 3u);
  // (74.0 - 74.25) / 74.25 is -0.3367 percent, kept to three decimals. The first port has no
  // number and the following ones count from 1.
  EXPECT_EQ(answer.outputs[0], (ClockOutput{"clock_out", 74.25, 74.0, -0.337, std::nullopt}));
  EXPECT_EQ(answer.outputs[1], (ClockOutput{"clock_out1", 100, 100, 0, 90.0}));
  EXPECT_EQ(answer.outputs[2].port, "clock_out2");
  EXPECT_EQ(answer.outputs[2].errorPercent, 0) << "a requested 0 MHz has no error, not a division";
  EXPECT_THAT(*answer.notes, ElementsAre(testing::StartsWith("clock_out1 is over the global buffer's 464 MHz ("),
                                         "The outputs share one VCO: check each output's error."));
  EXPECT_EQ(answer.next, "Nothing written (check). Call again without check to add it.");
  EXPECT_FALSE(answer.file);

  // A file and a true fourth argument say that the instance is already in the design, so next goes
  // straight to using the clock; with false, further down, it first asks for the instance to be
  // put in.
  const auto written = clockSetup(request, plan({{74.25, 74.25, std::nullopt}}), "src/clocks/pll_74m25.v", true, "x");
  EXPECT_FALSE(written.notes) << "no notes, no key";
  EXPECT_EQ(written.next, "Use pll_74m25_clk as the clock (and pll_74m25_locked as a reset release), then build.");
  const auto json = answerJson(written);
  ASSERT_TRUE(json);
  EXPECT_FALSE(json->contains("notes"));
  EXPECT_EQ(clockSetup(request, plan({}), "f", false, "x").next,
            "Put the instance into the design and use pll_74m25_clk as the clock, then build.");
  EXPECT_EQ(pllFailureText(PLLPlanner::Failure{PLLPlanner::Failure::TooManyOutputs{2}}),
            "This family's PLL has 2 output(s) at most.");
}

TEST(ClockSetupAnswer, TheIce40FormsReasonLeadsTheNotes) {
  using Choice = PLLPlanner::PadChoice;
  const ClockRequest request{.name = "pll_48m", .inputMHz = 12, .inputPort = "clk", .outputs = {}};
  const auto notes = [&](const PLLPlanner::Result& planned) {
    return clockSetup(request, planned, std::nullopt, false, std::nullopt).notes.value_or(std::vector<std::string>{});
  };
  auto core = plan({{48, 48, std::nullopt}}, {{PLLPlanner::Note::CorePLL{}}});
  EXPECT_THAT(notes(core), ElementsAre("SB_PLL40_CORE: the clock comes from the fabric.")) << "a plan without a choice";
  core.padChoice = Choice{Choice::OtherPin{"21", "tq144"}};
  EXPECT_THAT(notes(core), ElementsAre(Choice{Choice::OtherPin{"21", "tq144"}}.message()));
  // This plan has no notes at all, so the one sentence comes from the pad choice. The package is
  // written in upper case, sg48 as SG48.
  auto pad = plan({{48, 48, std::nullopt}});
  pad.padChoice = Choice{Choice::OwnPad{"35", "sg48", 12}};
  EXPECT_THAT(notes(pad), ElementsAre(testing::StartsWith("Pin 35 is the PLL's own pad on the SG48 package")));
}

// The answer says the top's logic moved onto the clock the PLL hands on
// only when putting the instance in moved some.
TEST(ClockSetupAnswer, TheMovedLogicIsSaidOnlyWhenSomeMoved) {
  using Choice = PLLPlanner::PadChoice;
  ClockRequest request{.name = "pll_48m", .inputMHz = 12, .inputPort = "CLK", .inputPin = "35"};
  request.outputs = {{.mhz = 48}, {.mhz = 12}};
  auto pad = plan({{48, 48, std::nullopt}, {12, 12, std::nullopt}});
  // The last value is the index of the output that hands on the board clock: 1 is the 12 MHz
  // output, so the logic moves to pll_48m_clk1 and the advice names the other, pll_48m_clk.
  pad.padChoice = Choice{Choice::OwnPad{"35", "sg48", 12, 1}};
  // Captures request and pad by reference, so the reassignments further down take effect in later
  // calls. Capturing by value would go on testing the first order of outputs.
  const auto next = [&](bool moved) { return clockSetup(request, pad, "src/clocks/pll_48m.v", true, "x", moved).next; };
  EXPECT_EQ(next(true), "Use pll_48m_clk as the clock (and pll_48m_locked as a reset release); the top's other logic on "
                        "CLK now runs on pll_48m_clk1, the board clock the PLL hands on, then build.");
  EXPECT_EQ(next(false), "Use pll_48m_clk as the clock (and pll_48m_locked as a reset release), then build.");

  // The board clock asked for first: the 48 MHz is on the second wire.
  request.outputs = {{.mhz = 12}, {.mhz = 48}};
  pad = plan({{12, 12, std::nullopt}, {48, 48, std::nullopt}});
  pad.padChoice = Choice{Choice::OwnPad{"35", "sg48", 12, 0}};
  EXPECT_EQ(next(true), "Use pll_48m_clk1 as the clock (and pll_48m_locked as a reset release); the top's other logic "
                        "on CLK now runs on pll_48m_clk, the board clock the PLL hands on, then build.");
  EXPECT_EQ(ClockGenerator::carriedText(request), "pll_48m_clk1 carries the 48 MHz asked for");
  // Neither output runs at the 12 MHz input now, so both wires are named; in the order before, the
  // 12 MHz wire was left out.
  request.outputs = {{.mhz = 48}, {.mhz = 24}};
  EXPECT_EQ(ClockGenerator::carriedText(request), "pll_48m_clk carries the 48 MHz and pll_48m_clk1 the 24 MHz asked for");
}

TEST(FifoSetupAnswer, WhatTheMemoryIsBuiltFromFollowsTheFamilyAndWidth) {
  struct Case {
    std::string family;
    std::int64_t width;
    std::string builtWith;
  };
  // A width of 8 goes into the 10-bit mode; 40 still fits the primitive, and 41 falls back to
  // block RAM. The family is compared with case, so GateMate doesn't match gatemate.
  for (const auto& c : std::vector<Case>{{"gatemate", 8, "CC_FIFO_40K (10-bit mode)"},
                                         {"gatemate", 1, "CC_FIFO_40K (1-bit mode)"},
                                         {"gatemate", 40, "CC_FIFO_40K (40-bit mode)"},
                                         {"gatemate", 41, "block RAM"},
                                         {"GateMate", 8, "block RAM"},
                                         {"ice40", 8, "block RAM"}}) {
    const auto answer = fifoSetup(FifoRequest{.name = "f", .width = c.width, .depth = 512}, c.family, std::nullopt,
                                  std::nullopt, "clk", std::nullopt);
    EXPECT_EQ(answer.builtWith, c.builtWith) << c.family << " " << c.width;
    const bool simulationNote = answer.notes && std::ranges::any_of(*answer.notes, [](const std::string& note) {
                                  return note.starts_with("Simulation runs Quarnel's model");
                                });
    EXPECT_EQ(simulationNote, c.builtWith != "block RAM");
  }
}

TEST(FifoSetupAnswer, CostNotesAndProblems) {
  const FifoRequest request{.name = "fifo_8x512", .width = 8, .depth = 512, .separateClocks = true};
  const MemoryGenerator::Estimate small{.blocks = 0, .available = 30, .fabricCells = 12};
  auto answer = fifoSetup(request, "ice40", MemoryGenerator::EstimateResult(small), "src/fifos/fifo_8x512.v", "clk_25",
                          "Vivado");
  ASSERT_TRUE(answer.cost);
  EXPECT_TRUE(answer.cost->inLUTs);
  // ElementsAre fixes the order too: the LUT remark, then the vendor's, then the one on separate
  // clocks. The last depends on separateClocks in the request and is gone in the next case.
  EXPECT_THAT(*answer.notes, ElementsAre("Yosys puts a FIFO this small into LUTs, not block RAM.",
                                         HasSubstr("Estimated with Yosys; Vivado builds the design"),
                                         HasSubstr("Each side sees the other's pointer")));
  EXPECT_THAT(answer.instance, HasSubstr(".wr_clk(clk_25)"));
  EXPECT_EQ(answer.ports.front(), "wr_clk");
  EXPECT_EQ(answer.almostFull, 4);
  EXPECT_THAT(answer.next, testing::StartsWith("Instantiate fifo_8x512 in the design"));

  // Half a block is still block RAM, so inLUTs is false, and 0.5 exceeds the 0 available.
  const MemoryGenerator::Estimate big{.blocks = 0.5, .available = 0};
  answer = fifoSetup(FifoRequest{.name = "f", .width = 8, .depth = 512}, "ice40",
                     MemoryGenerator::EstimateResult(big), std::nullopt, "clk", std::nullopt);
  EXPECT_FALSE(answer.cost->inLUTs);
  EXPECT_THAT(*answer.notes, ElementsAre("It needs more block RAM than the part has (0)."));

  answer = fifoSetup(FifoRequest{.name = "f", .width = 8, .depth = 512}, "ice40",
                     MemoryGenerator::EstimateResult(std::unexpected(MemoryGenerator::EstimateFailure{
                         MemoryGenerator::EstimateFailure::ToolMissing{"yosys"}})),
                     std::nullopt, "clk", "Vivado");
  EXPECT_FALSE(answer.cost);
  EXPECT_EQ(answer.costProblem, "yosys wasn't found; the user installs the toolchain in Settings > Toolchains.");
  EXPECT_FALSE(answer.notes) << "no vendor note without a measurement";
  EXPECT_EQ(fifoIssueText(FifoRequest::Issue{FifoRequest::Issue::DepthNotPowerOfTwo{1000}}),
            "Depth 1000 isn't a power of two.");
}

// Leaves order, design and Q at their defaults, which the descriptions below show as order 4,
// Butterworth and 0.707. Tests call this again to drop the changes they made to an earlier
// request.
FilterRequest lowPass() {
  FilterRequest r;
  r.name = "lp";
  r.kind = FilterRequest::Kind::iir;
  r.sampleRate = 48000;
  r.frequency = 1000;
  return r;
}

TEST(FilterSetupAnswer, DescriptionsReadAsTheRequestStands) {
  // Its 63 taps appear in the FIR description alone; the IIR ones are worded from the request and
  // don't show them.
  const QuantizedFilter fir{.kind = FilterRequest::Kind::fir, .taps = std::vector<std::int64_t>(63, 1)};
  auto r = lowPass();
  EXPECT_EQ(filterDescription(r, fir), "IIR Butterworth low-pass at 1000 Hz, order 4");
  r.response = FilterRequest::Response::bandPass;
  r.design = FilterRequest::Design::chebyshev;
  r.ripple = 1;
  r.frequency = 300;
  r.upperFrequency = 3400;
  r.order = 6;
  EXPECT_EQ(filterDescription(r, fir), "IIR Chebyshev I (1 dB ripple) band-pass at 300\u20133400 Hz, order 6");
  r = lowPass();
  r.response = FilterRequest::Response::peaking;
  r.gain = -6;
  EXPECT_EQ(filterDescription(r, fir), "IIR peaking EQ at 1000 Hz, -6 dB, Q 0.707");
  // No gain reads as +0 dB: the sign is written for zero as well.
  r.gain.reset();
  EXPECT_EQ(filterDescription(r, fir), "IIR peaking EQ at 1000 Hz, +0 dB, Q 0.707");
  r = lowPass();
  r.kind = FilterRequest::Kind::fir;
  EXPECT_EQ(filterDescription(r, fir), "FIR low-pass at 1000 Hz, 63 taps (Kaiser, 60 dB stop band)");
  using F = FilterGenerator::Failure;
  // The radius is printed with five decimals, so a pole just outside the unit circle, 1.0000031,
  // reads as 1.00000.
  EXPECT_THAT(filterFailureText(F{F::Unstable{1.0000031}}), HasSubstr("(a pole at radius 1.00000)"));
  EXPECT_EQ(filterFailureText(F{FilterRequest::Issue::gainOutOfRange}), "gain must be -24 to +24 dB.");
}

TEST(FilterSetupAnswer, ResponsePointsAndCutoffsComeFromTheRoundedFilter) {
  const auto design = FilterGenerator::plan(lowPass());
  ASSERT_TRUE(design);
  EXPECT_EQ(filterResponsePoints(*design, std::nullopt).size(), 10u);
  // The steps stop below half the sample rate: at 8000 Hz, 2000 is the last under 4000. At 48000
  // Hz the same doubling reaches 16000, which makes the 10 points above.
  EXPECT_EQ(defaultResponseFrequencies(8000), (std::vector<double>{31.5, 63, 125, 250, 500, 1000, 2000}));
  // Five frequencies give three points, and 1000.25 moves from index 2 to 1, so points must be
  // matched by hz and not by their place in the request.
  const auto chosen = filterResponsePoints(*design, std::vector<double>{0, 100, 1000.25, 30000, 100});
  ASSERT_EQ(chosen.size(), 3u);
  EXPECT_EQ(chosen[1].hz, 1000.25);
  EXPECT_EQ(chosen[0].dB, std::round(chosen[0].dB * 100) / 100);
  // An empty list asks for no points, unlike nullopt, which brings the default ones.
  EXPECT_TRUE(filterResponsePoints(*design, std::vector<double>{}).empty());
  const auto cutoffs = filterCutoffs(*design);
  ASSERT_TRUE(cutoffs);
  ASSERT_EQ(cutoffs->size(), 1u);
  // The cutoff is measured on the rounded coefficients, so it may miss the 1000 Hz asked for
  // slightly; 10 Hz is the tolerance.
  EXPECT_NEAR(cutoffs->front(), 1000, 10);
  EXPECT_EQ(cutoffs->front(), std::round(cutoffs->front() * 10) / 10);

  auto peaking = lowPass();
  peaking.response = FilterRequest::Response::peaking;
  peaking.gain = 6;
  EXPECT_FALSE(filterCutoffs(*FilterGenerator::plan(peaking)));

  // A FIR whose taps are all zero is silent: -300 dB everywhere.
  auto silent = *design;
  // The gain is zero here and its logarithm minus infinity, which JSON can't hold; the floor of
  // -300 keeps the points finite.
  silent.quantized = QuantizedFilter{.kind = FilterRequest::Kind::fir, .fractionBits = 15, .taps = {0, 0, 0}};
  for (const auto& point : filterResponsePoints(silent, std::nullopt)) EXPECT_EQ(point.dB, -300);
}

TEST(FilterSetupAnswer, CostFitsThePartAndNotesFollow) {
  const auto design = FilterGenerator::plan(lowPass());
  ASSERT_TRUE(design);
  const FilterGenerator::Cost cost{.cells = {{"SB_MAC16", 6}, {"SB_LUT4", 400}}, .multipliers = 6, .fabricCells = 400};
  // 6 multipliers don't go into 4 DSP blocks, which alone makes it not fit, as 400 cells are well
  // within 1280.
  FilterSetupInputs inputs{.cost = FilterGenerator::CostResult(cost), .dspBlocks = 4, .lutCells = 1280};
  auto answer = filterSetup(*design, inputs);
  ASSERT_TRUE(answer.cost);
  EXPECT_FALSE(answer.cost->fits);
  EXPECT_EQ(answer.cost->multipliers, (std::map<std::string, std::int64_t>{{"SB_MAC16", 6}}));
  EXPECT_THAT(answer.notes->front(), testing::StartsWith("It doesn't fit this part"));
  EXPECT_THAT(answer.notes->back(), testing::StartsWith("Ports: a sample pair"));

  inputs.dspBlocks = 0;  // not compared: the multiplier is built from logic
  EXPECT_TRUE(filterSetup(*design, inputs).cost->fits);
  // An unknown limit can't be exceeded, so with neither given the filter counts as fitting.
  inputs.dspBlocks.reset();
  inputs.lutCells.reset();
  EXPECT_TRUE(filterSetup(*design, inputs).cost->fits);

  inputs.cost = FilterGenerator::CostResult(std::unexpected(MemoryGenerator::EstimateFailure{
      MemoryGenerator::EstimateFailure::Failed{"ERROR: no top"}}));
  answer = filterSetup(*design, inputs);
  EXPECT_EQ(answer.costProblem, "Yosys couldn't measure it: ERROR: no top");
  EXPECT_THAT(*answer.notes, testing::Contains("No clock given: the clock budget isn't checked (pass clockMHz)."));
  EXPECT_EQ(answer.next, "Nothing written (check). Call again without check to add it.");
  inputs.file = "src/filters/lp.v";
  EXPECT_EQ(filterSetup(*design, inputs).next,
            "Instantiate lp in the design (the instance below), then run its testbench (sim/filters/) with simulate "
            "and build.");
  // Encoding fails on NaN or infinity, so this also shows that the numbers are finite even with
  // the cost missing.
  EXPECT_TRUE(answerJson(filterSetup(*design, inputs)));
}

}  // namespace
}  // namespace quarnel::AgentSummary
