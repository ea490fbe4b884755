#include "flow/BoardClockTiming.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using ClockTiming = BuildReport::ClockTiming;

// What nextpnr-ice40 writes of a 12 MHz board clock told 10 MHz, through a
// two-output PLL, with a second PLL on another input.
constexpr std::string_view placerLog =
    "Info: constraining clock net 'clk' to 10.00 MHz\n"
    "Info:     Input frequency of PLL 'u_pll48.uut' is constrained to 10.0 MHz\n"
    "Info:     VCO frequency of PLL 'u_pll48.uut' is constrained to 640.2 MHz\n"
    "Info:     Derived frequency constraint of 10.0 MHz for net pll48_clk1\n"
    "Info:     Derived frequency constraint of 40.0 MHz for net pll48_clk\n"
    "Info:     Input frequency of PLL 'other' is constrained to 25.0 MHz\n"
    "Info:     Derived frequency constraint of 100.0 MHz for net fast\n"
    "Info: Max frequency for clock 'pll48_clk': 44.12 MHz (PASS at 40.01 MHz)\n";

const std::vector<BoardClock> onTheBoard{{"clk", "35", 12, std::nullopt, std::nullopt}};
const std::map<std::string, std::string> pllInputs{{"u_pll48.uut", "clk"}, {"other", "ext"}};

using Printed = BoardClockTiming::Printed;

TEST(BoardClockTiming, readsThePLLsAndClockNetsThatThePlacersLogConstrainsAtTheirPrintedPrecision) {
  const auto log = BoardClockTiming::read(placerLog);
  EXPECT_EQ(log.constrained, (std::vector<std::pair<std::string, Printed>>{{"clk", {10, 0.005}}}));
  ASSERT_EQ(log.plls.size(), 2u);
  EXPECT_EQ(log.plls[0], (BoardClockTiming::Log::PLL{
                             "u_pll48.uut", {10, 0.05}, {{"pll48_clk1", {10, 0.05}}, {"pll48_clk", {40, 0.05}}}}));
  EXPECT_EQ(log.plls[1], (BoardClockTiming::Log::PLL{"other", {25, 0.05}, {{"fast", {100, 0.05}}}}));
  EXPECT_TRUE((Printed{15.9, 0.05}).matches(15.9375));
  EXPECT_TRUE((Printed{12, 0.005}).matches(12.005));
  EXPECT_FALSE((Printed{12, 0.005}).matches(12.006));
  EXPECT_EQ(BoardClockTiming::read("Info: Derived frequency constraint of 5.0 MHz for net x\n"), BoardClockTiming::Log{})
      << "an output with no PLL before it";
}

TEST(BoardClockTiming, marksPLLOutputsAndTheClocksTheBoardRunsWithTheirRealFrequency) {
  BuildReport::Timing timing{{{"pll48_clk", 44.12, 40.01}, {"clk$SB_IO_IN_$glb_clk", 90, 10}, {"fast_$glb_clk", 80, 100},
                              {"clk_div", 50, 10}},
                             {}};
  const auto log = BoardClockTiming::read(placerLog);
  BoardClockTiming::mark(timing, log, onTheBoard, pllInputs);
  const auto& clocks = timing.clocks;
  EXPECT_EQ(clocks[0].pll, "u_pll48.uut");
  ASSERT_TRUE(clocks[0].boardMHz);
  EXPECT_DOUBLE_EQ(*clocks[0].boardMHz, 40.01 * 1.2) << "nextpnr's target, in the board's ratio to what it took";
  EXPECT_FALSE(clocks[0].meetsTiming()) << "44.12 MHz pass at 40, not at the 48 the board runs";
  EXPECT_EQ(clocks[1].boardMHz, 12);
  EXPECT_EQ(clocks[1].pll, std::nullopt);
  EXPECT_TRUE(clocks[1].meetsTiming());
  EXPECT_EQ(clocks[2].pll, "other");
  EXPECT_EQ(clocks[2].boardMHz, std::nullopt) << "its input is no board clock";
  EXPECT_EQ(clocks[3], (ClockTiming{"clk_div", 50, 10})) << "logic that merely starts like the port's name";

  const BuildDiagnostic failed{
      BuildDiagnostic::Severity::error,
      "The board's oscillator runs clk at 12 MHz, but nextpnr timed it at 10 MHz. “pll48_clk” runs at 48.01 MHz "
      "on the board, not the 40.01 MHz it was timed at, and fails there: it reaches only 44.12 MHz. “clk” "
      "runs at 12 MHz on the board, not the 10 MHz it was timed at, and reaches it (90 MHz). Time clk at the "
      "board's 12 MHz (Project Settings ▸ Build ▸ Clock and the constraints) to check the design as the "
      "board runs it.",
      std::nullopt, std::nullopt, std::nullopt, "nextpnr-ice40", BuildDiagnostic::Code::boardClockMistimed};
  EXPECT_EQ(BoardClockTiming::problems(timing, log, onTheBoard, pllInputs, "nextpnr-ice40", true), std::vector{failed})
      << "a clock that fails where the board runs it fails the build";
  auto allowed = failed;
  allowed.severity = BuildDiagnostic::Severity::warning;
  EXPECT_EQ(BoardClockTiming::problems(timing, log, onTheBoard, pllInputs, "nextpnr-ice40", false), std::vector{allowed})
      << "unless failed timing may pass";

  BuildReport::Timing met{{{"pll48_clk", 50, 40.01}}, {}};
  BoardClockTiming::mark(met, log, onTheBoard, pllInputs);
  const auto reached = BoardClockTiming::problems(met, log, onTheBoard, pllInputs, "nextpnr-ice40", true);
  ASSERT_EQ(reached.size(), 1u);
  EXPECT_EQ(reached[0].severity, BuildDiagnostic::Severity::warning) << reached[0].message;
}

TEST(BoardClockTiming, aBoardClockTimedAtItsOwnFrequencyOrUnknownToTheLogIsNoProblem) {
  const auto log = BoardClockTiming::read(
      "Info: constraining clock net 'clk' to 12.00 MHz\n"
      "Info:     Input frequency of PLL 'u_pll48.uut' is constrained to 12.0 MHz\n"
      "Info:     Derived frequency constraint of 48.0 MHz for net pll48_clk\n");
  BuildReport::Timing timing{{{"pll48_clk", 44.12, 48.0}}, {}};
  BoardClockTiming::mark(timing, log, onTheBoard, pllInputs);
  EXPECT_EQ(timing.clocks[0].boardMHz, 48);
  EXPECT_TRUE(BoardClockTiming::problems(timing, log, onTheBoard, pllInputs, "nextpnr-ice40", true).empty());
  EXPECT_FALSE(timing.clocks[0].meetsTiming());

  // 12 × 85/64 MHz: the log prints 15.9, the report's target is nextpnr's 15.944.
  const auto fine = BoardClockTiming::read(
      "Info: constraining clock net 'clk' to 12.00 MHz\n"
      "Info:     Input frequency of PLL 'u_pll48.uut' is constrained to 12.0 MHz\n"
      "Info:     Derived frequency constraint of 15.9 MHz for net pll16_clk\n");
  BuildReport::Timing slow{{{"pll16_clk_$glb_clk", 73.26, 15.943877}}, {}};
  BoardClockTiming::mark(slow, fine, onTheBoard, pllInputs);
  EXPECT_EQ(slow.clocks[0].boardMHz, 15.943877) << "the board runs it at what nextpnr timed";
  EXPECT_TRUE(BoardClockTiming::problems(slow, fine, onTheBoard, pllInputs, "nextpnr-ice40", true).empty());

  // A PLL whose input the netlist doesn't name is a PLL, of no known board clock.
  BuildReport::Timing unknown{{{"pll48_clk", 44.12, 48.0}}, {}};
  BoardClockTiming::mark(unknown, log, onTheBoard, {});
  EXPECT_EQ(unknown.clocks[0].pll, "u_pll48.uut");
  EXPECT_EQ(unknown.clocks[0].boardMHz, std::nullopt);
}

TEST(BoardClockTiming, findsTheInputPortThatACellTakesStraight) {
  const auto netlist = YosysNetlist::decode(R"({"modules": {"top": {
    "attributes": {"top": "00000000000000000000000000000001"},
    "ports": {"clk": {"direction": "input", "bits": [2]}, "led": {"direction": "output", "bits": [3]},
              "bus": {"direction": "input", "bits": [4, 5]}},
    "cells": {
      "u_pll48.uut": {"type": "SB_PLL40_PAD", "port_directions": {"PACKAGEPIN": "input", "PLLOUTCORE": "output"},
                      "connections": {"PACKAGEPIN": [2], "PLLOUTCORE": [6]}},
      "second": {"type": "SB_PLL40_CORE", "port_directions": {"REFERENCECLK": "input"},
                 "connections": {"REFERENCECLK": [6]}},
      "wide": {"type": "X", "connections": {"A": [4]}}}}}})");
  ASSERT_TRUE(netlist);
  EXPECT_EQ(BoardClockTiming::inputPortOf(*netlist, "u_pll48.uut"), "clk");
  EXPECT_EQ(BoardClockTiming::inputPortOf(*netlist, "second"), std::nullopt) << "fed by another PLL";
  EXPECT_EQ(BoardClockTiming::inputPortOf(*netlist, "wide"), std::nullopt) << "a bit of a bus is no clock port";
  EXPECT_EQ(BoardClockTiming::inputPortOf(*netlist, "missing"), std::nullopt);
}

}  // namespace
}  // namespace quarnel
