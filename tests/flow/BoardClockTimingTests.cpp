/*
 * Checks how clock frequencies reported by nextpnr are re-judged at the rate the board or an
 * on-chip oscillator really delivers. Two sources feed that judgement: the placer's log, parsed by
 * read, and the yosys netlist, walked by reach from each clock's origin through buffers, gates,
 * PLLs and registers. Either mark takes both results ready made or judge gathers them itself; both
 * write the source and real frequency into the caller's clocks in place. Only then can problems,
 * defaultFrequencyNote and unusedClockSettings word their diagnostics, since they read what was
 * written there. Most expectations compare whole messages, so a change of wording has to be made
 * here too.
 */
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

// The board runs clk at 12 MHz while placerLog constrains it to 10, so what nextpnr derived from
// it is a factor of 1.2 too low in the tests that pair the two.
const std::vector<BoardClock> onTheBoard{{"clk", "35", 12, std::nullopt, std::nullopt}};
// A netlist whose PLL parameters are gone: the log's derivations settle its outputs.
const BoardClockTiming::Reach reach{{{"clk", {"clk", 12}}}, {{"u_pll48.uut", "clk"}, {"other", "ext"}}, {}};


using Printed = BoardClockTiming::Printed;

TEST(BoardClockTiming, readsThePLLsAndClockNetsThatThePlacersLogConstrainsAtTheirPrintedPrecision) {
  const auto log = BoardClockTiming::read(placerLog);
  EXPECT_EQ(log.constrained, (std::vector<std::pair<std::string, Printed>>{{"clk", {10, 0.005}}}));
  ASSERT_EQ(log.plls.size(), 2u);
  // Derived constraints belong to the PLL whose input line came last, in log order, until another
  // PLL's input line starts a new group. The VCO line between them adds nothing.
  EXPECT_EQ(log.plls[0], (BoardClockTiming::Log::PLL{
                             "u_pll48.uut", {10, 0.05}, {{"pll48_clk1", {10, 0.05}}, {"pll48_clk", {40, 0.05}}}}));
  EXPECT_EQ(log.plls[1], (BoardClockTiming::Log::PLL{"other", {25, 0.05}, {{"fast", {100, 0.05}}}}));
  // 15.9375 lies 0.0375 from the printed 15.9, inside the 0.05 that one decimal allows.
  EXPECT_TRUE((Printed{15.9, 0.05}).matches(15.9375));
  // The edge of the tolerance still counts as a match: 12.005 is accepted, 12.006 is not.
  EXPECT_TRUE((Printed{12, 0.005}).matches(12.005));
  EXPECT_FALSE((Printed{12, 0.005}).matches(12.006));
  // With no PLL line before it, a derived constraint goes to the log's own derived list, and no
  // nameless PLL is created for it.
  BoardClockTiming::Log oscillator;
  oscillator.derived = {{"x", {5, 0.05}}};
  EXPECT_EQ(BoardClockTiming::read("Info: Derived frequency constraint of 5.0 MHz for net x\n"), oscillator)
      << "an output with no PLL before it, an oscillator's";
}

TEST(BoardClockTiming, marksPLLOutputsAndTheClocksTheBoardRunsWithTheirRealFrequency) {
  // Each clock gives its name, the frequency its logic reaches and the target nextpnr timed it at.
  // The four are a PLL output, the port behind an I/O cell and a global buffer, an output of the
  // PLL on another input, and a net that only shares a prefix with the port.
  BuildReport::Timing timing{{{"pll48_clk", 44.12, 40.01}, {"clk$SB_IO_IN_$glb_clk", 90, 10}, {"fast_$glb_clk", 80, 100},
                              {"clk_div", 50, 10}},
                             {}};
  const auto log = BoardClockTiming::read(placerLog);
  // The log alone ties pll48_clk to its PLL; reach then says that this PLL is fed by clk, which is
  // what lets the board's ratio be applied to its output.
  BoardClockTiming::mark(timing.clocks, log, onTheBoard, reach);
  const auto& clocks = timing.clocks;
  EXPECT_EQ(clocks[0].pll, "u_pll48.uut");
  ASSERT_TRUE(clocks[0].boardMHz);
  // The ratio is 12 / 10 = 1.2 and it scales the report's 40.01, not the log's coarser 40.0,
  // giving 48.012 MHz.
  EXPECT_DOUBLE_EQ(*clocks[0].boardMHz, 40.01 * 1.2) << "nextpnr's target, in the board's ratio to what it took";
  EXPECT_FALSE(clocks[0].meetsTiming()) << "44.12 MHz pass at 40, not at the 48 the board runs";
  // The suffixes that nextpnr appends for the I/O cell and the global buffer are dropped before
  // the name is looked up, so this is clk itself, at 12 MHz and behind no PLL.
  EXPECT_EQ(clocks[1].boardMHz, 12);
  EXPECT_EQ(clocks[1].pll, std::nullopt);
  EXPECT_TRUE(clocks[1].meetsTiming());
  // The PLL is named from the log even though reach leads its input to ext, which is not among the
  // board's clocks; only the frequency stays empty.
  EXPECT_EQ(clocks[2].pll, "other");
  EXPECT_EQ(clocks[2].boardMHz, std::nullopt) << "its input is no board clock";
  // Equality covers the optional fields as well, so this also proves that nothing was written to
  // the clock.
  EXPECT_EQ(clocks[3], (ClockTiming{"clk_div", 50, 10})) << "logic that merely starts like the port's name";
  // A PLL's output and the port's own net both point back to the same origin at its own 12 MHz;
  // the multiplied rate is held in boardMHz alone.
  EXPECT_EQ(clocks[0].boardClock, (ClockTiming::BoardClock{"clk", 12}));
  EXPECT_EQ(clocks[1].boardClock, (ClockTiming::BoardClock{"clk", 12}));

  // One diagnostic gathers the clocks that share a mistimed source, the failing one first.
  // Frequencies are worded to at most two decimals without trailing zeros, so 48.012 reads as
  // 48.01 and 10.00 as 10.
  const BuildDiagnostic failed{
      BuildDiagnostic::Severity::error,
      "The board's oscillator runs clk at 12 MHz, but nextpnr timed it at 10 MHz. “pll48_clk” runs at 48.01 MHz "
      "on the board, not the 40.01 MHz it was timed at, and fails there: it reaches only 44.12 MHz. “clk” "
      "runs at 12 MHz on the board, not the 10 MHz it was timed at, and reaches it (90 MHz). Give clk the "
      "board's 12 MHz in the constraints to check the design as the board runs it.",
      std::nullopt, std::nullopt, std::nullopt, "nextpnr-ice40", BuildDiagnostic::Code::boardClockMistimed};
  EXPECT_EQ(BoardClockTiming::problems(timing.clocks, {log, reach}, onTheBoard, "nextpnr-ice40", true), std::vector{failed})
      << "a clock that fails where the board runs it fails the build";
  // Copying the whole diagnostic pins down that the last argument changes the severity and leaves
  // the message as it was.
  auto allowed = failed;
  allowed.severity = BuildDiagnostic::Severity::warning;
  EXPECT_EQ(BoardClockTiming::problems(timing.clocks, {log, reach}, onTheBoard, "nextpnr-ice40", false), std::vector{allowed})
      << "unless failed timing may pass";

  // 50 MHz is above the 48.012 the board needs. The wrong constraint is still reported, but as a
  // warning even with failed timing set to fail the build.
  BuildReport::Timing met{{{"pll48_clk", 50, 40.01}}, {}};
  BoardClockTiming::mark(met.clocks, log, onTheBoard, reach);
  const auto reached = BoardClockTiming::problems(met.clocks, {log, reach}, onTheBoard, "nextpnr-ice40", true);
  ASSERT_EQ(reached.size(), 1u);
  EXPECT_EQ(reached[0].severity, BuildDiagnostic::Severity::warning) << reached[0].message;
}

TEST(BoardClockTiming, aBoardClockTimedAtItsOwnFrequencyOrUnknownToTheLogIsNoProblem) {
  const auto log = BoardClockTiming::read(
      "Info: constraining clock net 'clk' to 12.00 MHz\n"
      "Info:     Input frequency of PLL 'u_pll48.uut' is constrained to 12.0 MHz\n"
      "Info:     Derived frequency constraint of 48.0 MHz for net pll48_clk\n");
  BuildReport::Timing timing{{{"pll48_clk", 44.12, 48.0}}, {}};
  BoardClockTiming::mark(timing.clocks, log, onTheBoard, reach);
  // The log's 12.00 equals the board's frequency, so the ratio is 1 and the target of 48 is taken
  // over unchanged.
  EXPECT_EQ(timing.clocks[0].boardMHz, 48);
  // 44.12 MHz misses 48, yet that is an ordinary timing failure at the right target. It shows in
  // meetsTiming below, and no mistimed clock is reported on top of it.
  EXPECT_TRUE(BoardClockTiming::problems(timing.clocks, {log, reach}, onTheBoard, "nextpnr-ice40", true).empty());
  EXPECT_FALSE(timing.clocks[0].meetsTiming());

  // 12 × 85/64 MHz: the log prints 15.9, the report's target is nextpnr's 15.944.
  const auto fine = BoardClockTiming::read(
      "Info: constraining clock net 'clk' to 12.00 MHz\n"
      "Info:     Input frequency of PLL 'u_pll48.uut' is constrained to 12.0 MHz\n"
      "Info:     Derived frequency constraint of 15.9 MHz for net pll16_clk\n");
  BuildReport::Timing slow{{{"pll16_clk_$glb_clk", 73.26, 15.943877}}, {}};
  BoardClockTiming::mark(slow.clocks, fine, onTheBoard, reach);
  // The exact comparison is deliberate: 15.943877 is within 0.05 of the printed 15.9, so the
  // report's finer figure must come through and not be replaced by 15.9 or by the computed
  // 15.9375.
  EXPECT_EQ(slow.clocks[0].boardMHz, 15.943877) << "the board runs it at what nextpnr timed";
  EXPECT_TRUE(BoardClockTiming::problems(slow.clocks, {fine, reach}, onTheBoard, "nextpnr-ice40", true).empty());

  // A PLL whose input the netlist doesn't name is a PLL, of no known board clock.
  BuildReport::Timing unknown{{{"pll48_clk", 44.12, 48.0}}, {}};
  // Leaving out the PLL inputs cuts the link from the PLL to clk, while the log still says which
  // PLL drives the net.
  BoardClockTiming::mark(unknown.clocks, log, onTheBoard, {reach.nets, {}, {}});
  EXPECT_EQ(unknown.clocks[0].pll, "u_pll48.uut");
  EXPECT_EQ(unknown.clocks[0].boardMHz, std::nullopt);
}

// The board's clock reaches logic through the design's own buffers and
// gates, whatever the cells are named, a PLL at what its parameters make,
// and past a register as a divided clock; a divider the netlist doesn't
// settle is left to the log.
TEST(BoardClockTiming, aBoardClockReachesEveryNetThatItsCellsPassOnAtTheFrequencyTheyMake) {
  // Equal bit numbers are one net, so the main path can be followed as 2, u_io, 6, u_gb, 7, gate,
  // 9, u_pll.uut, 11, half, 12, inv, 13, logic, 14. The divider branches off at 7. Net 13 also
  // returns to the D pin of half, so the walk has to end despite a loop. Cell parameters are kept
  // because the PLL's rate is worked out from its dividers.
  const auto netlist = YosysNetlist::decode(R"({"modules": {"top": {
    "attributes": {"top": "00000000000000000000000000000001"},
    "ports": {"CLK": {"direction": "input", "bits": [2]}, "en": {"direction": "input", "bits": [3]},
              "bus": {"direction": "input", "bits": [4, 5]}},
    "cells": {
      "u_io": {"type": "SB_IO", "port_directions": {"PACKAGE_PIN": "inout", "CLOCK_ENABLE": "input", "D_IN_0": "output"},
               "connections": {"PACKAGE_PIN": [2], "CLOCK_ENABLE": ["1"], "D_IN_0": [6]}},
      "u_gb": {"type": "SB_GB", "port_directions": {"USER_SIGNAL_TO_GLOBAL_BUFFER": "input", "GLOBAL_BUFFER_OUTPUT": "output"},
               "connections": {"USER_SIGNAL_TO_GLOBAL_BUFFER": [6], "GLOBAL_BUFFER_OUTPUT": [7]}},
      "gate": {"type": "SB_LUT4", "port_directions": {"I0": "input", "I1": "input", "O": "output"},
               "connections": {"I0": [7], "I1": [3], "O": [9]}},
      "div": {"type": "CLKDIVF", "port_directions": {"CLKI": "input", "CDIVX": "output"},
              "connections": {"CLKI": [7], "CDIVX": [10]}},
      "u_pll.uut": {"type": "SB_PLL40_CORE",
                    "parameters": {"DIVR": "0000", "DIVF": "0111111", "DIVQ": "100", "FEEDBACK_PATH": "SIMPLE"},
                    "port_directions": {"REFERENCECLK": "input", "PLLOUTCORE": "output", "LOCK": "output"},
                    "connections": {"REFERENCECLK": [9], "PLLOUTCORE": [11], "LOCK": [15]}},
      "half": {"type": "SB_DFF", "port_directions": {"C": "input", "D": "input", "Q": "output"},
               "connections": {"C": [11], "D": [13], "Q": [12]}},
      "inv": {"type": "SB_LUT4", "port_directions": {"I0": "input", "O": "output"}, "connections": {"I0": [12], "O": [13]}},
      "logic": {"type": "SB_DFF", "port_directions": {"C": "input", "D": "input", "Q": "output"},
                "connections": {"C": [13], "D": [3], "Q": [14]}},
      "bare": {"type": "X", "connections": {"A": [2], "Y": [16]}},
      "wide": {"type": "SB_PLL40_CORE", "port_directions": {"REFERENCECLK": "input", "PLLOUTCORE": "output"},
               "connections": {"REFERENCECLK": [4], "PLLOUTCORE": [17]}}},
    "netnames": {"CLK": {"bits": [2]}, "clk_i": {"bits": [6]}, "clk_g": {"bits": [7]}, "pair": {"bits": [3, 9]},
                 "gclk": {"bits": [9]}, "slow": {"bits": [10]}, "fast": {"bits": [11]}, "half_q": {"bits": [12]},
                 "half_n": {"bits": [13]}, "q": {"bits": [14]}, "locked": {"bits": [15]}, "y": {"bits": [16]},
                 "other": {"bits": [17]}, "a b": {"bits": [11]}}}}})",
                                            YosysNetlist::CellParameters::kept);
  ASSERT_TRUE(netlist);
  // Two of the ports can't be followed: bus is two bits wide, and gone doesn't occur in the
  // netlist. Both still get an entry under their own name.
  const std::vector<BoardClock> ports{{"CLK", "35", 12, std::nullopt, std::nullopt},
                                      {"bus", "1", 10, std::nullopt, std::nullopt},
                                      {"gone", "2", 10, std::nullopt, std::nullopt}};
  const auto reach = BoardClockTiming::reach(&*netlist, ports);
  using Carried = BoardClockTiming::Reach::Carried;
  const Carried board{"CLK", 12};
  // Past a register the frequency is dropped, since how far it divides isn't worked out, but the
  // origin and the PLL on the way are kept.
  Carried divided{"CLK", std::nullopt, "u_pll.uut", true};
  // This names the net on the clock pin of the first register. The net q comes from a second
  // register clocked by half_n and is still expected to say fast, so the name isn't replaced
  // further down.
  divided.dividedFrom = "fast";
  // DIVF 0111111 is 63, DIVR is 0 and DIVQ 100 is 4, so the PLL makes 12 × 64 / 1 / 16 = 48 MHz.
  // Bit 9 has two names and is entered under both: gclk, and pair[1] for its place in the two-bit
  // net. The pair's other bit is the port en and gets no entry.
  EXPECT_EQ(reach.nets, (std::map<std::string, Carried>{
                            {"CLK", board}, {"clk_i", board}, {"clk_g", board}, {"pair[1]", board}, {"gclk", board},
                            {"fast", {"CLK", 48, "u_pll.uut"}}, {"a b", {"CLK", 48, "u_pll.uut"}},
                            {"half_q", divided}, {"half_n", divided},
                            {"q", divided}, {"bus", {"bus", 10}}, {"gone", {"gone", 10}},
                            {"slow", {"CLK", std::nullopt, std::nullopt, false, ClockTiming::Cell{"div", "CLKDIVF"}}}}))
      << "past the pad, the global buffer, a gate and a PLL at what its dividers make; past a register divided; "
         "past a divider unsettled, naming it; not past a PLL's lock, a cell without directions, nor from a bus";
  // The map is keyed by cell and holds the clock at the origin, not the net on the pin: the PLL's
  // reference is gclk, but CLK is recorded. The unsettled divider is listed as well, while the PLL
  // fed from the bus is not.
  EXPECT_EQ(reach.pllInputs, (std::map<std::string, std::string>{{"div", "CLK"}, {"u_pll.uut", "CLK"}}));
  // Nets 7, 9 and 11 have further names, pair[1] and “a b”, that are passed over here. CLK and
  // clk_i feed no clock pin, and half_n feeds one but has no settled frequency.
  EXPECT_EQ(reach.timedNets, (std::vector<std::pair<std::string, double>>{{"clk_g", 12}, {"gclk", 12}, {"fast", 48}}))
      << "the nets into a clock pin (the divider's) or a PLL's reference whose frequency the netlist settles, by a "
         "name a constraint line can hold";
  using Timed = std::vector<std::pair<std::string, double>>;
  // Only a net the file itself gives a frequency is left out; a plain pin assignment for CLK
  // doesn't count as timing it.
  EXPECT_EQ(BoardClockTiming::netsToTime(reach, ports, "set_io CLK 35\nset_frequency fast 50\n", ConstraintFormat::pcf),
            (Timed{{"clk_g", 12}, {"gclk", 12}}))
      << "a net the constraints time is theirs";
  // The constraint asks 15 MHz of a 12 MHz clock, a ratio of 1.25. Nets further on are raised
  // alike, so 48 becomes 60 and the extra margin isn't lost behind the buffers.
  EXPECT_EQ(BoardClockTiming::netsToTime(reach, ports, "FREQUENCY PORT \"CLK\" 15 MHZ;", ConstraintFormat::lpf),
            (Timed{{"clk_g", 15}, {"gclk", 15}, {"fast", 60}}))
      << "a board clock timed faster than the board runs it keeps its margin";
  // For this constraint format no nets are offered at all.
  EXPECT_EQ(BoardClockTiming::netsToTime(reach, ports, "", ConstraintFormat::cst), Timed{});
  // The frequency is written in full, not to the two decimals used in messages, because rounding
  // here would change what nextpnr times.
  EXPECT_EQ(BoardClockTiming::netLine("fast", 15.9375, ConstraintFormat::pcf), "set_frequency fast 15.9375");
  EXPECT_EQ(BoardClockTiming::netLine("fast", 48, ConstraintFormat::lpf), "FREQUENCY NET \"fast\" 48 MHZ;");
  // Without a netlist nothing can be followed, so only the ports themselves are known, at their
  // own frequencies.
  EXPECT_EQ(BoardClockTiming::reach(nullptr, ports).nets,
            (std::map<std::string, Carried>{{"CLK", board}, {"bus", {"bus", 10}}, {"gone", {"gone", 10}}}));

  // nextpnr names the clocks after the nets, its buffers' after theirs.
  std::vector<ClockTiming> clocks{{"gclk_$glb_clk", 9.82, 6}, {"fast_$glb_clk", 40, 12}, {"half_n_$glb_clk", 30, 12}};
  // The log constrains CLK correctly, but the reported targets of 6 and 12 MHz show that nothing
  // was derived past the gate. The real frequencies therefore have to come from the netlist walk
  // and not from a ratio.
  const auto judged = BoardClockTiming::judge(clocks, "Info: constraining clock net 'CLK' to 12.00 MHz\n", &*netlist, ports);
  EXPECT_EQ(clocks[0].boardMHz, 12);
  // 9.82 MHz passes nextpnr's target of 6 and fails at the board's 12.
  EXPECT_FALSE(clocks[0].meetsTiming());
  EXPECT_EQ(clocks[1].boardMHz, 48) << "whether or not nextpnr derived the PLL's output";
  EXPECT_EQ(clocks[1].pll, "u_pll.uut");
  EXPECT_FALSE(clocks[1].meetsTiming());
  // A divided clock gets no frequency of its own, so its origin is the only trace that it comes
  // from the board.
  EXPECT_EQ(clocks[2].boardMHz, std::nullopt);
  EXPECT_EQ(clocks[2].boardClock,
            (ClockTiming::BoardClock{"CLK", 12, true, std::nullopt, std::nullopt, "fast"}))
      << "the register that divides it takes the PLL's output";
  EXPECT_TRUE(clocks[2].meetsTiming()) << "a divided clock is judged at its target";
  // Without the netlist, the clocks judged before show the way.
  std::vector<ClockTiming> again{{"fast_$glb_clk", 50, 12}};
  // The fifth argument takes clocks that were judged earlier. A clock of the same name inherits
  // its PLL and its 48 MHz from them; the returned value isn't needed, as the clocks are updated
  // in place.
  BoardClockTiming::judge(again, "", nullptr, ports, clocks);
  EXPECT_EQ(again[0].boardMHz, 48);
  EXPECT_EQ(again[0].pll, "u_pll.uut");
  const auto problems = BoardClockTiming::problems(clocks, judged, ports, "nextpnr-ice40", true);
  // The two mistimed clocks share one error because both come from CLK, and the divided clock gets
  // a separate warning.
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].severity, BuildDiagnostic::Severity::error);
  // The ending differs from that of a wrong constraint: CLK was constrained to its own 12 MHz, so
  // the message says that no frequency reached these nets, and doesn't ask for another one on CLK.
  EXPECT_EQ(problems[0].message,
            "The board's oscillator runs CLK at 12 MHz. “gclk” runs at 12 MHz on the board, not the 6 MHz it was "
            "timed at, and fails there: it reaches only 9.82 MHz. “fast” runs at 48 MHz on the board, not the 12 MHz "
            "it was timed at, and fails there: it reaches only 40 MHz. nextpnr took no frequency for them from CLK, "
            "and the build judges them at the board's.");
  // This stays a warning although failed timing fails the build, since the real rate is unknown.
  // Moving the logic to fast is advised against: with a tenth held back, 30 MHz leaves 27, well
  // short of 48.
  EXPECT_EQ(problems[1], (BuildDiagnostic{BuildDiagnostic::Severity::warning,
                                          "“half_n” is a register's output, a clock the fabric divides from “fast”, "
                                          "which comes from CLK (12 MHz on the board): nextpnr timed it at 12 MHz, as "
                                          "for a clock it knows no frequency of, and it is judged there. Set Project "
                                          "Settings ▸ Build ▸ Clock to the frequency it runs at to have it judged "
                                          "there: its logic reaches 30 MHz. A clock enable on “fast” doesn't help: "
                                          "nextpnr would time its logic at that clock's 48 MHz, which it doesn't "
                                          "reach with a tenth in hand.",
                                          std::nullopt, std::nullopt, std::nullopt, "nextpnr-ice40",
                                          BuildDiagnostic::Code::dividedClock}));
  // Timed faster than the board runs it, nextpnr's own verdict is the stricter.
  std::vector<ClockTiming> strict{{"gclk_$glb_clk", 13.37, 25}};
  const auto faster = BoardClockTiming::judge(strict, "", &*netlist, ports);
  // 13.37 MHz covers the board's 12, so there is nothing to report about the board.
  EXPECT_TRUE(BoardClockTiming::problems(strict, faster, ports, "nextpnr-ice40", true).empty());
  // The stricter of target and board frequency decides: 13.37 is above 12 but below the 25 MHz
  // asked for, and the clock still fails.
  EXPECT_FALSE(strict[0].meetsTiming());
}

/// One cell between the board's clock and a register's clock pin.
struct CellRow {
  // This becomes part of the test's name, so it has to be unique and made of letters, digits or
  // underscores.
  const char* name;
  std::string type;
  std::string parameters;  ///< as yosys writes them, a JSON object's members
  // The port names differ from one cell type to another and are spliced into the netlist, so they
  // must be those the walk looks for on this type.
  std::string input;
  std::string output;
  std::optional<double> mhz;  ///< what the walk makes of the board's 12 MHz; none where it's unsettled
  // Set for PLL types. It makes the test expect the PLL's name on the output, no clock on LOCK,
  // and runs the closing checks on derived constraints when the output is unsettled.
  bool pll = false;
};

// The fixture holds no state; what varies between the tests comes from the CellRow.
class BoardClockPastACell : public ::testing::TestWithParam<CellRow> {};

// A cell the walk doesn't know to pass a clock on unchanged, one a
// parameter makes divide and a PLL whose parameters don't settle its output
// leave the clock unsettled, and the build says so, naming the cell,
// whatever nextpnr derives; none is judged at the board's frequency.
TEST_P(BoardClockPastACell, IsFollowedAtTheFrequencyItMakesOrNamedWhereItCantBe) {
  const auto& row = GetParam();
  // The cell u sits between CLK and the register ff, and its LOCK output clocks ff2. The type,
  // parameters and port names go into the JSON as raw text, so a row whose parameters aren't valid
  // JSON members would stop the test at the decoding check.
  const auto netlist = YosysNetlist::decode(
      R"({"modules": {"top": {"attributes": {"top": "00000000000000000000000000000001"},
        "ports": {"CLK": {"direction": "input", "bits": [2]}},
        "cells": {"u": {"type": ")" + row.type + R"(", "parameters": {)" + row.parameters + R"(},
                        "port_directions": {")" + row.input + R"(": "input", ")" + row.output + R"(": "output", "LOCK": "output"},
                        "connections": {")" + row.input + R"(": [2], ")" + row.output + R"(": [3], "LOCK": [5]}},
                  "ff": {"type": "SB_DFF", "port_directions": {"C": "input", "D": "input", "Q": "output"},
                         "connections": {"C": [3], "D": [4], "Q": [4]}},
                  "ff2": {"type": "SB_DFF", "port_directions": {"C": "input", "D": "input", "Q": "output"},
                          "connections": {"C": [5], "D": [6], "Q": [6]}}},
        "netnames": {"CLK": {"bits": [2]}, "out": {"bits": [3]}, "q": {"bits": [4]}, "locked": {"bits": [5]}}}}})",
      YosysNetlist::CellParameters::kept);
  ASSERT_TRUE(netlist);
  const std::vector<BoardClock> ports{{"CLK", "35", 12, std::nullopt, std::nullopt}};
  const auto reach = BoardClockTiming::reach(&*netlist, ports);
  const ClockTiming::Cell cell{"u", row.type};
  using Carried = BoardClockTiming::Reach::Carried;
  const auto pll = row.pll ? std::optional<std::string>("u") : std::nullopt;
  const auto out = reach.nets.find("out");
  ASSERT_NE(out, reach.nets.end()) << "never passed over";
  // The frequency and the unsettled cell exclude each other: a row with a frequency expects no
  // cell, and a row without one expects u to be named.
  EXPECT_EQ(out->second, (Carried{"CLK", row.mhz, pll, false, row.mhz ? std::nullopt : std::optional(cell)}));
  // On a cell that isn't a PLL, an output called LOCK is just one more output and carries the
  // clock on.
  EXPECT_EQ(reach.nets.contains("locked"), !row.pll) << "a PLL's lock is no clock";

  std::vector<ClockTiming> clocks{{"out", 50, 12}};
  const auto judged = BoardClockTiming::judge(clocks, "", &*netlist, ports);
  EXPECT_EQ(clocks[0].boardMHz, row.mhz);
  const auto problems = BoardClockTiming::problems(clocks, judged, ports, "nextpnr-ice40", true);
  if (row.mhz) {
    // The clock is timed at 12 MHz. A pass-through cell leaves it at 12 and there is nothing to
    // say; the settled PLL makes 48, which the 50 MHz reached does cover, yet the wrong target is
    // still one problem.
    EXPECT_EQ(problems.size(), *row.mhz > 12 ? 1u : 0u);
    // What follows concerns outputs whose frequency stays unsettled.
    return;
  }
  EXPECT_EQ(clocks[0].boardClock, (ClockTiming::BoardClock{"CLK", 12, false, cell}));
  EXPECT_TRUE(clocks[0].meetsTiming()) << "judged at what nextpnr timed it at";
  EXPECT_EQ(problems, (std::vector{BuildDiagnostic{
                          BuildDiagnostic::Severity::warning,
                          "“out” comes from CLK (12 MHz on the board) through u (" + row.type +
                              "), whose output frequency the build can't work out: nextpnr timed it at 12 MHz, as for "
                              "a clock it knows no frequency of, and it is judged there. Give it the frequency it runs "
                              "at in the constraints to have it timed as it runs.",
                          std::nullopt, std::nullopt, std::nullopt, "nextpnr-ice40",
                          BuildDiagnostic::Code::unsettledClock}}));
  if (!row.pll) return;
  // What nextpnr derives for the PLL's output settles nothing: it is said
  // unsettled all the same, at what nextpnr timed it at.
  std::vector<ClockTiming> derived{{"out", 40, 48.08}};
  // The log offers a tempting answer, as 48.1 is within 0.05 of the timed 48.08. It has to be set
  // aside because the netlist is at hand and doesn't settle this PLL.
  const auto guessed = BoardClockTiming::judge(derived,
                                               "Info:     Input frequency of PLL 'u' is constrained to 12.0 MHz\n"
                                               "Info:     Derived frequency constraint of 48.1 MHz for net out\n",
                                               &*netlist, ports);
  EXPECT_EQ(derived[0].boardMHz, std::nullopt);
  EXPECT_EQ(derived[0].boardClock, (ClockTiming::BoardClock{"CLK", 12, false, cell}));
  // The PLL is still recorded, although its output has no frequency.
  EXPECT_EQ(derived[0].pll, "u");
  const auto said = BoardClockTiming::problems(derived, guessed, ports, "nextpnr-ice40", true);
  ASSERT_EQ(said.size(), 1u);
  // Only this clause is compared. It takes the place of the remark on clocks nextpnr knows no
  // frequency of, because here the target was derived and isn't a default.
  EXPECT_NE(said[0].message.find("nextpnr timed it at 48.08 MHz, which it derived from the PLL's input, and it is "
                                 "judged there."),
            std::string::npos)
      << said[0].message;
}

// A known divider isn't calculated: BUFR set to 4 expects no frequency at all, not 3 MHz, and only
// BYPASS passes the 12 MHz on. CE_DIVIDE is given in binary, where the trailing 10 means 2. The
// settled PLL leaves out DIVR, which then counts as 0, so 12 × 64 / 16 = 48; the same dividers
// with a shift register output selected are left unsettled.
INSTANTIATE_TEST_SUITE_P(
    Cells, BoardClockPastACell,
    ::testing::Values(
        CellRow{"GlobalBuffer", "SB_GB", "", "USER_SIGNAL_TO_GLOBAL_BUFFER", "GLOBAL_BUFFER_OUTPUT", 12},
        CellRow{"Gate", "$_AND_", "", "A", "Y", 12},
        CellRow{"RegionalBufferBypassed", "BUFR", R"("BUFR_DIVIDE": "BYPASS")", "I", "O", 12},
        CellRow{"RegionalBufferDividing", "BUFR", R"("BUFR_DIVIDE": "4")", "I", "O", std::nullopt},
        CellRow{"BufferWithABinaryDivider", "BUFHCE", R"("CE_DIVIDE": "00000000000000000000000000000010")", "I", "O",
                std::nullopt},
        CellRow{"Divider", "CLKDIVF", R"("DIV": "2.0")", "CLKI", "CDIVX", std::nullopt},
        CellRow{"EdgeClockSynchronizer", "ECLKSYNCB", "", "ECLKI", "ECLKO", 12},
        CellRow{"UnknownCell", "clock_cell", "", "A", "Y", std::nullopt},
        CellRow{"ICE40PLLSettled", "SB_PLL40_CORE", R"("DIVF": "0111111", "DIVQ": "100")", "REFERENCECLK",
                "PLLOUTCORE", 48, true},
        CellRow{"ICE40PLLShiftRegisterSelect", "SB_PLL40_CORE",
                R"("DIVF": "0111111", "DIVQ": "100", "PLLOUT_SELECT": "SHIFTREG_0deg")", "REFERENCECLK", "PLLOUTCORE",
                std::nullopt, true},
        CellRow{"ECP5PLLFedBackByTheUser", "EHXPLLL", R"("FEEDBK_PATH": "USERCLOCK")", "CLKI", "CLKOP", std::nullopt,
                true},
        CellRow{"GowinPLLWithADynamicDivider", "rPLL", R"("DYN_IDIV_SEL": "true")", "CLKIN", "CLKOUT", std::nullopt,
                true}),
    [](const auto& info) { return std::string(info.param.name); });

// The part's own oscillators are followed as the board's clocks are, at
// their own rate: nextpnr's derivation of one is no default of its own,
// and one whose rate the parameters don't give is named.
TEST(BoardClockTiming, ThePartsOwnOscillatorsAreJudgedAtTheirOwnRate) {
  // Three separate sources: osc drives int_osc and, through a global buffer, osc_g; g drives gclk
  // directly; the port clk drives ff3. CLKHF_DIV 0b01 halves the 48 MHz of SB_HFOSC to 24, while
  // the parameters of g say nothing about its rate.
  const auto netlist = YosysNetlist::decode(R"({"modules": {"top": {
    "attributes": {"top": "00000000000000000000000000000001"},
    "ports": {"clk": {"direction": "input", "bits": [9]}},
    "cells": {
      "osc": {"type": "SB_HFOSC", "parameters": {"CLKHF_DIV": "0b01"},
              "port_directions": {"CLKHFEN": "input", "CLKHFPU": "input", "CLKHF": "output"},
              "connections": {"CLKHFEN": ["1"], "CLKHFPU": ["1"], "CLKHF": [3]}},
      "gb": {"type": "SB_GB", "port_directions": {"USER_SIGNAL_TO_GLOBAL_BUFFER": "input", "GLOBAL_BUFFER_OUTPUT": "output"},
             "connections": {"USER_SIGNAL_TO_GLOBAL_BUFFER": [3], "GLOBAL_BUFFER_OUTPUT": [4]}},
      "ff": {"type": "SB_DFF", "port_directions": {"C": "input", "D": "input", "Q": "output"},
             "connections": {"C": [4], "D": [5], "Q": [5]}},
      "g": {"type": "OSC", "parameters": {"DEVICE": "GW5A-25"}, "port_directions": {"OSCOUT": "output"},
            "connections": {"OSCOUT": [6]}},
      "ff2": {"type": "DFF", "port_directions": {"CLK": "input", "D": "input", "Q": "output"},
              "connections": {"CLK": [6], "D": [7], "Q": [7]}},
      "ff3": {"type": "SB_DFF", "port_directions": {"C": "input", "D": "input", "Q": "output"},
              "connections": {"C": [9], "D": [8], "Q": [8]}}},
    "netnames": {"int_osc": {"bits": [3]}, "osc_g": {"bits": [4]}, "gclk": {"bits": [6]}, "clk": {"bits": [9]}}}}})",
                                            YosysNetlist::CellParameters::kept);
  ASSERT_TRUE(netlist);
  using Reach = BoardClockTiming::Reach;
  // No board clocks are passed in, so the oscillator cells are the only origins to start from.
  const auto reach = BoardClockTiming::reach(&*netlist, {});
  EXPECT_EQ(reach.oscillators, (std::map<std::string, Reach::Oscillator>{{"osc", {"SB_HFOSC", 24}},
                                                                         {"g", {"OSC", std::nullopt}}}));
  // The origin's name is here the cell's, and the final flag tells it apart from a port that might
  // have the same name.
  const Reach::Carried fromOscillator{"osc", 24, std::nullopt, false, std::nullopt, true};
  EXPECT_EQ(reach.nets.at("int_osc"), fromOscillator);
  EXPECT_EQ(reach.nets.at("osc_g"), fromOscillator);
  // The oscillator itself is the cell that leaves the frequency open, so it is named twice, as the
  // origin and as the unsettled cell.
  EXPECT_EQ(reach.nets.at("gclk"), (Reach::Carried{"g", std::nullopt, std::nullopt, false, Reach::Cell{"g", "OSC"}, true}));
  // int_osc is left out because it feeds only the buffer and no clock pin, and gclk because it has
  // no frequency to give.
  EXPECT_EQ(reach.timedNets, (std::vector<std::pair<std::string, double>>{{"osc_g", 24}}))
      << "the placer derives none past the buffer";

  // The first line tells where the oscillator was placed and carries no frequency, so only the
  // second one counts as a derivation.
  const auto log = "Info:   constrained ICESTORM_HFOSC 'osc_OSC' to X0/Y31/hfosc_1\n"
                   "Info:     Derived frequency constraint of 24.0 MHz for net int_osc\n";
  std::vector<ClockTiming> clocks{{"osc_g", 80, 24}, {"gclk", 50, 12}, {"clk", 90, 12}};
  const auto judged = BoardClockTiming::judge(clocks, log, &*netlist, {});
  EXPECT_EQ(clocks[0].boardMHz, 24);
  EXPECT_EQ(clocks[0].boardClock, (ClockTiming::BoardClock{"osc", 24, false, std::nullopt, "SB_HFOSC"}));
  EXPECT_EQ(clocks[1].boardMHz, std::nullopt);
  const auto problems = BoardClockTiming::problems(clocks, judged, {}, "nextpnr-ice40", true);
  // Only gclk is reported. osc_g was timed at its true 24 MHz, and clk isn't known as a board
  // clock here, so nothing says that its 12 MHz is wrong.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].code, BuildDiagnostic::Code::unsettledClock);
  EXPECT_EQ(problems[0].message,
            "“gclk” comes from the internal oscillator g (OSC), whose frequency the build can't work out: nextpnr "
            "timed it at 12 MHz, as for a clock it knows no frequency of, and it is judged there. Give it the "
            "frequency it runs at in the constraints to have it timed as it runs.");
  // clk has neither an origin nor a constraint in the log, so its 12 MHz can only be the tool's
  // default.
  const auto note = BoardClockTiming::defaultFrequencyNote(clocks, judged, {}, {}, "nextpnr-ice40");
  ASSERT_TRUE(note);
  EXPECT_TRUE(note->message.starts_with("nextpnr timed “clk” at its default 12 MHz")) << note->message;
  // This removes clk, the last entry, and leaves the two oscillator clocks. gclk was also timed at
  // 12 MHz, but it already has its own warning.
  clocks.pop_back();
  EXPECT_EQ(BoardClockTiming::defaultFrequencyNote(clocks, judged, {}, {}, "nextpnr-ice40"), std::nullopt)
      << "nothing of the oscillators' is a default";
  // Without the netlist, nextpnr's derivation is no default either.
  std::vector<ClockTiming> alone{{"int_osc", 80, 24}};
  // Here the log's derived line, with no PLL before it, is the only evidence that int_osc got its
  // 24 MHz from a source.
  EXPECT_EQ(BoardClockTiming::defaultFrequencyNote(alone, BoardClockTiming::judge(alone, log, nullptr, {}), {}, {},
                                                   "nextpnr-ice40"),
            std::nullopt);

  // Timed slower than it runs, by the constraints, it is judged at its rate.
  std::vector<ClockTiming> slower{{"osc_g", 20, 10}};
  // The constraint sets osc_g to 10 MHz while the netlist shows that it runs at 24.
  const auto constrained = BoardClockTiming::judge(slower, "Info: constraining clock net 'osc_g' to 10.00 MHz\n",
                                                   &*netlist, {});
  // 20 MHz is enough for the constrained 10 but not for the real 24.
  EXPECT_FALSE(slower[0].meetsTiming());
  // The advice differs from that for a board clock: the constraint may also be dropped, because
  // nextpnr derives an oscillator's rate by itself.
  EXPECT_EQ(BoardClockTiming::problems(slower, constrained, {}, "nextpnr-ice40", true),
            (std::vector{BuildDiagnostic{
                BuildDiagnostic::Severity::error,
                "The internal oscillator runs osc (SB_HFOSC) at 24 MHz, but nextpnr timed it at 10 MHz. “osc_g” runs "
                "at 24 MHz, not the 10 MHz it was timed at, and fails there: it reaches only 20 MHz. Give its clock "
                "the oscillator's 24 MHz in the constraints, or none, as nextpnr derives it, to check the design as it "
                "runs.",
                std::nullopt, std::nullopt, std::nullopt, "nextpnr-ice40", BuildDiagnostic::Code::boardClockMistimed}}));
  // The clocks judged before carry the oscillator to a placement whose netlist is gone.
  std::vector<ClockTiming> again{{"osc_g", 20, 10}};
  // With neither a log nor a netlist, the earlier result is the only source, and it has to bring
  // along the oscillator's cell and type as well as the rate.
  BoardClockTiming::judge(again, "", nullptr, {}, slower);
  EXPECT_EQ(again[0].boardMHz, 24);
  EXPECT_EQ(again[0].boardClock, slower[0].boardClock);
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

/// A divided clock whose logic reaches `achieved`, from the register on `from`.
struct EnableRow {
  // Part of the test's name, so it has to be unique and made of letters, digits or underscores.
  const char* name;
  double achieved;
  // The net on the register's clock pin, without nextpnr's buffer suffix: the board clock's name,
  // a clock in the report, or a name found in neither.
  std::string from;
  std::string roads;  ///< how the warning ends
};

class DividedClockEnable : public ::testing::TestWithParam<EnableRow> {};

// The enable is offered only where the logic reaches, with a tenth in
// hand, the frequency nextpnr times the register's own clock at: the
// board's for its pin, the placement's for a clock it timed (to the
// hundredth, as nextpnr states a frequency from picoseconds).
TEST_P(DividedClockEnable, IsOfferedOnlyWithATenthInHand) {
  const auto& row = GetParam();
  // The divided clock takes its source net from the row. The second clock is there to be looked up
  // as pll_out once its suffix is dropped, and its target of 20.0008 must be worded and compared
  // as 20. It passes by a wide margin, so it adds no problem of its own.
  const std::vector<ClockTiming> clocks{
      {"half_$glb_clk", row.achieved, 6, std::nullopt, std::nullopt,
       ClockTiming::BoardClock{"CLK", 12, true, std::nullopt, std::nullopt, row.from}},
      {"pll_out_$glb_clk", 90, 20.0008, "u_pll", 20, ClockTiming::BoardClock{"CLK", 12}}};
  // The log, reach and port list are empty, which shows that the warning needs only what the
  // clocks themselves carry.
  const auto problems = BoardClockTiming::problems(clocks, {}, {}, "nextpnr-ice40", true);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].code, BuildDiagnostic::Code::dividedClock);
  const auto& message = problems[0].message;
  EXPECT_TRUE(message.ends_with(row.roads)) << message;
}

// It ends without punctuation because the rows go on differently: a comma when a clock enable is
// offered as well, a colon when it isn't.
const std::string setting =
    "Set Project Settings ▸ Build ▸ Clock to the frequency it runs at to have it judged there";

INSTANTIATE_TEST_SUITE_P(
    Bounds, DividedClockEnable,
    ::testing::Values(
        EnableRow{"JustATenthOverTheBoardsClock", 13.34, "CLK",
                  setting + ", or run its logic on CLK with a clock enable, which nextpnr times at that clock's 12 "
                            "MHz: its logic reaches 13.34 MHz, with a tenth in hand."},
        EnableRow{"LessThanATenth", 13.33, "CLK",
                  setting + ": its logic reaches 13.33 MHz. A clock enable on CLK doesn't help: nextpnr would time "
                            "its logic at that clock's 12 MHz, which it doesn't reach with a tenth in hand."},
        EnableRow{"OnAPLLOutputTheLogicReaches", 22.23, "pll_out",
                  setting + ", or run its logic on “pll_out” with a clock enable, which nextpnr times at that "
                            "clock's 20 MHz: its logic reaches 22.23 MHz, with a tenth in hand."},
        EnableRow{"OnAClockNotTimed", 50, "elsewhere", setting + ": its logic reaches 50 MHz."}),
    [](const auto& info) { return std::string(info.param.name); });

/// A clock of the iCEBreaker's, from the UP5K's own oscillator or the board.
ClockTiming timed(std::string name, bool oscillator, bool divided = false) {
  // The origin keeps its own rate, 48 MHz for the oscillator and 12 for the board's clock,
  // whatever the clock made from it is timed at.
  ClockTiming::BoardClock source{oscillator ? "u_osc" : "clk", oscillator ? 48.0 : 12.0, divided};
  if (oscillator) source.oscillator = "SB_HFOSC";
  // A divided clock has a target of 12 MHz and no real frequency. The others have 48 for both, so
  // a clock from clk stands for one multiplied by four on the way.
  return {std::move(name), 80, divided ? 12 : 48, std::nullopt, divided ? std::nullopt : std::optional(48.0), source};
}

// A design on the part's own oscillator alone doesn't use the board's
// clock line, whose net it lacks, nor Build ▸ Clock while that times none
// of its clocks; a board's clock among them, or nothing unused, says nothing.
TEST(BoardClockTiming, ADesignOnTheOscillatorAloneSaysWhichClockSettingsItDoesntUse) {
  const BoardClockTiming::Judged judged{
      BoardClockTiming::read("Warning: net 'clk' does not exist in design, ignoring clock constraint\n"), {}};
  // A constraint on a net that isn't in the design is collected under the net's name, which the
  // note later quotes.
  EXPECT_EQ(judged.log.ignored, std::vector<std::string>{"clk"});
  // Turns a missing note into an empty string, so that silence and exact wording can be compared
  // in the same way.
  const auto unused = [&](const std::vector<ClockTiming>& clocks, std::optional<double> projectMHz,
                          const BoardClockTiming::Judged& with) {
    const auto note = BoardClockTiming::unusedClockSettings(clocks, with, projectMHz, "nextpnr-ice40");
    return note ? note->message : std::string();
  };
  const auto lead = std::string("The design's clocks all come from the internal oscillator u_osc (SB_HFOSC, 48 MHz), "
                                "and nextpnr times them at the oscillator's own rate: ");
  const std::vector oscillator{timed("int_osc", true)};
  // Both settings are idle here, so they are joined in one sentence with a plural verb.
  EXPECT_EQ(unused(oscillator, 12, judged),
            lead + "the clock frequency the constraints give “clk” (a net the design doesn't have) and Project "
                   "Settings ▸ Build ▸ Clock (12 MHz) are unused.");
  const std::vector withDivided{timed("int_osc", true), timed("slow", true, true)};
  // One divided clock is enough: its source's rate doesn't settle its own, so the project's
  // frequency is what times it.
  EXPECT_FALSE(BoardClockTiming::timesNoClock(withDivided));
  EXPECT_EQ(unused(withDivided, 12, judged),
            lead + "the clock frequency the constraints give “clk” (a net the design doesn't have) is unused.")
      << "Build ▸ Clock times the divided clock";
  // A single clock from the board makes the opening statement about the oscillator untrue, so
  // nothing is said even though the log ignored a constraint.
  EXPECT_EQ(unused({timed("int_osc", true), timed("clk", false)}, 12, judged), "");
  // With no project frequency and no ignored constraint, no setting is left unused.
  EXPECT_EQ(unused(oscillator, std::nullopt, {}), "");
  // An empty list mustn't pass for a design whose clocks come from the oscillator, even with both
  // settings present.
  EXPECT_EQ(unused({}, 12, judged), "") << "no clock at all";
}

}  // namespace
}  // namespace quarnel
