// The problem explainer: every code's headline and fixes from a message and
// its context, the general forms without context, and the fixes' titles.

#include "flow/InstrumentedBuild.hpp"
#include "flow/WriteWallProblems.hpp"
#include "tools/ProjectLayer.hpp"
#include "instruments/LogicAnalyzerLayout.hpp"
#include "workspace/ProblemExplainer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace quarnel {
namespace {

using Code = BuildDiagnostic::Code;

BuildDiagnostic problem(Code code, std::string message, std::optional<std::string> file = std::nullopt,
                        std::optional<std::int64_t> line = std::nullopt, std::string tool = "nextpnr-ice40") {
  // The values are positional, in the order BuildDiagnostic declares its members. The empty one
  // between line and tool stays unset in each problem built here, so a member inserted or moved in
  // that struct has to be followed in this list.
  return {BuildDiagnostic::Severity::error, std::move(message), std::move(file), line, std::nullopt, std::move(tool),
          code};
}

// Turns fixes into the titles their buttons show. The result keeps the order, so a comparison
// against it checks which fix comes first as well as which ones are there.
std::vector<std::string> labels(const std::vector<ProblemFix>& fixes) {
  std::vector<std::string> texts;
  for (const auto& fix : fixes) texts.push_back(fix.label());
  return texts;
}

// Makes a run with exactly one report, the place and route one, holding the given cell counts and
// clocks. Both lists may be empty: the timing is then present but without clocks, and the
// explainer has to fall back to its general headline. Tests that add to the run afterwards rely on
// that single report being reports.front().
BuildRun placedRun(std::vector<BuildReport::Resource> resources, std::vector<BuildReport::ClockTiming> clocks) {
  BuildReport place;
  place.phase = BuildReport::Phase::placeAndRoute;
  place.utilization = std::move(resources);
  place.timing = BuildReport::Timing{std::move(clocks), {}};
  BuildRun run;
  run.reports = {place};
  return run;
}

// One row of the table: a problem and the exact headline and button titles expected for it under
// the shared context of the test below. The name becomes the last part of the test's name, so it
// has to be unique in the table and made of letters and digits. Several rows may share a code, for
// instance where another message of the same code leads to another headline.
struct CodeRow {
  const char* name;
  BuildDiagnostic problem;
  std::string headline;
  std::vector<std::string> fixes;
};

// Carries no state of its own. It gives the parameterized test and its table a common suite name
// and fixes the parameter type.
class EveryCode : public testing::TestWithParam<CodeRow> {};

// Runs each row against the same run, project and constraints files, so a headline that quotes a
// part, a cell count or a frequency takes it from the values set here and not from the row.
// Changing one of them changes the expected text of several rows at once.
TEST_P(EveryCode, HasItsHeadlineAndFixes) {
  const auto& row = GetParam();
  Project project;
  // With no device database in the context, this part appears in headlines by its id and package,
  // “hx1k (tq144)”.
  project.target = {"ice40", "hx1k", "tq144", std::nullopt};
  // The figures are chosen so that one resource and one clock stand out. The logic cells are over
  // by 1500/1280, about 1.17, the IO cells by 120/96, which is 1.25, and the RAMs fit, so the
  // doesNotFit row names SB_IO. The first clock has no required frequency and can't fail; the
  // second reaches 48.04 of 400 MHz, which the timingFailed row shows rounded as 48.0 and, without
  // its buffer suffix, as “clk”.
  const BuildRun run = placedRun({{"ICESTORM_LC", 1500, 1280}, {"SB_IO", 120, 96}, {"ICESTORM_RAM", 2, 16}},
                                 {{"$iopadmap$clk", 80.25, std::nullopt}, {"clk_IBUF_O", 48.04, 400.0}});
  // Members in order: the run, the project, the device database (none here) and the constraints
  // files. Of the two files the first is the one the fixes open. Their texts aren't given, so no
  // line can be worked out and the title stays “Open icestick.pcf”.
  const ProblemExplainer::Context context{&run, &project, nullptr, {"constraints/icestick.pcf", "other.pcf"}};
  const auto explanation = ProblemExplainer::explain(row.problem, context);
  // explain returns an optional that is empty where it has nothing to say. The check has to be
  // fatal, because each line after it reads through the result.
  ASSERT_TRUE(explanation);
  EXPECT_EQ(explanation->headline, row.headline);
  // The advice is only required to exist here. Its wording is checked in the tests further down,
  // where the context is varied to suit it.
  EXPECT_FALSE(explanation->advice.empty());
  EXPECT_EQ(labels(explanation->fixes), row.fixes);
  // A clock of the part's own oscillator is never said to be the board's.
  if (row.problem.message.starts_with("The internal oscillator")) {
    // Applies to messages that begin with the oscillator, as in the row
    // boardClockMistimedOnTheInternalOscillator. There the word may not occur at all, not even in
    // a phrase such as “on the board”.
    EXPECT_EQ(explanation->advice.find("board"), std::string::npos) << explanation->advice;
  }
  // The weaker form of the check above, for a message that mentions the oscillator further in, as
  // clockPassedOverForThePartsOscillator does. Only the possessive is ruled out here, so the
  // advice may still speak of a board elsewhere.
  if (row.problem.message.find("of the internal oscillator") != std::string::npos) {
    EXPECT_EQ(explanation->advice.find("board's"), std::string::npos) << explanation->advice;
  }
}

// Button titles that recur in the table. Each is a whole expected list, not a single title, so a
// row that expects one of these buttons together with another writes its list out in full.
const std::vector<std::string> console{"Show Console"};
const std::vector<std::string> again{"Try Again"};
// Also used by later tests as an expected list. Two tests below declare a local iterator of the
// same name, which hides this one inside them.
const std::vector<std::string> settings{"Project Settings…"};
// The title holds the last path component of the context's first constraints file,
// constraints/icestick.pcf, so it has to change together with that path.
const std::vector<std::string> pcf{"Open icestick.pcf"};

// Rows whose message is just “x” show that the headline comes from the code, tool, file or context
// alone. The others carry text in the form a tool or one of our own checks writes it, because
// names and numbers are read out of it: “expects 4 bits” and “generates 8 bits” give “has 8 bits,
// but only 4 are used”. Rewording such a message in the program without its row, or the reverse,
// leaves the reader untested against the real sentence.
INSTANTIATE_TEST_SUITE_P(
    ProblemExplainer, EveryCode,
    testing::Values(
        CodeRow{"syntaxError", problem(Code::syntaxError, "syntax error", "src/deep/top.v", 12),
            "Verilog syntax error in top.v, line 12", {"Open top.v, Line 12"}},
        CodeRow{"undefinedMacro",
            problem(Code::undefinedMacro, "Unimplemented compiler directive or undefined macro `WIDTH.", "src/b.v", 4),
            "Macro “`WIDTH” isn't defined when b.v is read", {"Open b.v, Line 4"}},
        CodeRow{"errorDirective",
            problem(Code::undefinedMacro, "Unimplemented compiler directive or undefined macro `error.", "src/b.v", 2),
            "b.v stopped the build with `error", {"Open b.v, Line 2"}},
        CodeRow{"macroDefinedNowhere",
            problem(Code::macroDefinedNowhere, "No file in the project folder defines `__def_fw_img.", "src/ram.v", 9),
            "No file defines the macro “`__def_fw_img”", {"Open ram.v, Line 9"}},
        CodeRow{"macroInUnreadFile",
            problem(Code::macroInUnreadFile, "The build doesn't read inc/defs.vh, which defines `WIDTH.", "src/b.v", 4),
            "“`WIDTH” is defined only in inc/defs.vh, which the build doesn't read", {"Project Settings…", "Open b.v, Line 4"}},
        CodeRow{"blockLeftOut",
            problem(Code::blockLeftOut, "The folder's own build gives yosys -DICE40 (icicle.ys), which this build doesn't: "
                                        "it leaves out what `ifdef ICE40 holds in top.sv (lines 45-63). Add -DICE40 to "
                                        "the Yosys Arguments to build it.", "top.sv", 45),
            "The build leaves out what `ifdef ICE40 holds", settings},
        CodeRow{"latch", problem(Code::latch, "Latch inferred for signal 'top.u.q'", "top.v", 3),
            "“q” keeps its old value on some paths: a latch", {"Open top.v, Line 3"}},
        CodeRow{"widthMismatch",
            problem(Code::widthMismatch, "Operator ASSIGN expects 4 bits on the Assign RHS, but Assign RHS's VARREF "
                                         "'wide' generates 8 bits.", "top.v", 9),
            "“wide” has 8 bits, but only 4 are used: the upper bits are lost", {"Open top.v, Line 9"}},
        CodeRow{"undrivenSignal", problem(Code::undrivenSignal, "Signal is not driven: 'x'"), "Nothing drives “x”", {}},
        CodeRow{"multipleDrivers", problem(Code::multipleDrivers, "Multiple driven: 'y'", "a.v"),
            "“y” is written in more than one place", {"Open a.v"}},
        CodeRow{"blockingInClockedLogic", problem(Code::blockingInClockedLogic, "blocking"), "“=” in clocked logic", {}},
        CodeRow{"unusedSignal", problem(Code::unusedSignal, "Signal is not used: 'spare'"), "“spare” isn't used", {}},
        CodeRow{"missingPort",
            problem(Code::missingPort, "Module `\\sub' referenced in module `\\top' in cell `\\u1' does not have a "
                                       "port named 'foo'."),
            "Instance “\\u1” connects port “foo”, which module “\\sub” doesn't have", {}},
        CodeRow{"doesNotFit", problem(Code::doesNotFit, "does not fit"),
            "The design needs 120 SB_IO cells, but the hx1k (tq144) has 96", {"Show Report", "Project Settings…"}},
        CodeRow{"timingFailed", problem(Code::timingFailed, "timing"),
            "Clock “clk” reaches 48.0 MHz, but 400.0 MHz are required", {"Show Report", "Project Settings…"}},
        CodeRow{"dspStartValue", problem(Code::dspStartValue, "x"),
            "Yosys can't put a register with a start value into a DSP block", settings},
        CodeRow{"missingBUFR", problem(Code::missingBUFR, "x"),
            "The installed openXC7 add-on has no regional clock buffers (BUFR)", {"Toolchain Settings…"}},
        CodeRow{"clockOverDataWires", problem(Code::clockOverDataWires, "x"),
            "Some flip-flops get their clock over ordinary wires", {"Show Report"}},
        CodeRow{"clockNotOnClockPin", problem(Code::clockNotOnClockPin, "x"),
            "A clock can't reach the chip's clock network", console},
        CodeRow{"inoutPinConstant", problem(Code::inoutPinConstant, "x"),
            "A pin the design should read became a fixed value", console},
        CodeRow{"pinNotInPackage",
            problem(Code::pinNotInPackage, "ERROR: package does not have a pin named 'Z99' (on line 3)",
                    "constraints/icestick.pcf", 3),
            "Pin “Z99” doesn't exist on the hx1k (tq144)", {"Open icestick.pcf, Line 3", "Project Settings…"}},
        CodeRow{"unconstrainedIO", problem(Code::unconstrainedIO, "Unconstrained IO: led_OBUF_O"),
            "Port “led” has no pin assigned", pcf},
        CodeRow{"bankStandardConflict", problem(Code::bankStandardConflict, "x"),
            "Pins in one I/O bank have different I/O standards", pcf},
        CodeRow{"pinTaken", problem(Code::pinTaken, "Can't place pin location PIN_AB12"), "Pin AB12 is taken", pcf},
        CodeRow{"toolFailed", problem(Code::toolFailed, "x", std::nullopt, std::nullopt, "icepack"),
            "icepack stopped without a message Quarnel recognises", console},
        CodeRow{"toolFailedByItsEnding",
            problem(Code::toolFailed, "vvp ended with exit status 66.", std::nullopt, std::nullopt, "vvp"),
            "vvp ended with exit status 66", console},
        CodeRow{"outputIncomplete", problem(Code::outputIncomplete, "x", std::nullopt, std::nullopt, "yosys"),
            "yosys's output is incomplete", console},
        CodeRow{"padFeedsOnlyPLL",
            problem(Code::padFeedsOnlyPLL, "PLL 'u_top.u_pll_48m.uut' clock input 'clk$SB_IO_IN' can only drive PLL"),
            "“clk” can only drive the PLL on its pin", console},
        CodeRow{"pllsUsedUp", problem(Code::pllsUsedUp, "PLL 'u_pll.uut' couldn't be placed anywhere, no suitable BEL found."),
            "The design asks for more PLLs than the hx1k (tq144) has", console},
        // Our own checks' problems, in the sentences they write.
        CodeRow{"missingModule",
            problem(Code::missingModule, "No source declares the module uart, which the instance u in top needs.",
                    "src/top.v", 7),
            "No source declares the module uart", {"Open top.v, Line 7"}},
        CodeRow{"generatedBlockRemoved",
            problem(Code::generatedBlockRemoved, "Synthesis removed u_pll, a clock block: none of its logic reaches a pin.",
                    "src/top.v", 3),
            "Synthesis removed u_pll, a clock block", {"Open top.v, Line 3"}},
        CodeRow{"generatedMemoryRemoved",
            problem(Code::generatedMemoryRemoved,
                    "u_fifo, the FIFO “buffer”, kept part of its logic but lost its memory: nothing reads its data "
                    "output (rd_data), so synthesis removed the memory.",
                    "src/top.v", 6),
            "u_fifo, the FIFO “buffer”, lost its memory", {"Open top.v, Line 6"}},
        CodeRow{"constantProbe",
            problem(Code::constantProbe,
                    "The probe u_core.mode is a constant after synthesis: the analyzer will always read 2 on it."),
            "The probe u_core.mode never changes", {"Show the Logic Analyzer"}},
        CodeRow{"boardClockMistimed",
            problem(Code::boardClockMistimed, "The board's oscillator runs clk at 12 MHz, but nextpnr timed it at 10 "
                                              "MHz. “pll48_clk” runs at 48 MHz on the board, not the 40.01 MHz it was "
                                              "timed at, and fails there: it reaches only 44.12 MHz."),
            "A clock from “clk” fails at the frequency the board runs it", {"Project Settings…", "Show Report"}},
        CodeRow{"boardClockMistimedPastAGate",
            problem(Code::boardClockMistimed, "The board's oscillator runs CLK at 12 MHz. “fast” runs at 48 MHz on the "
                                              "board, not the 12 MHz it was timed at, and fails there: it reaches only "
                                              "38.43 MHz. nextpnr took no frequency for it from CLK, and the build "
                                              "judges it at the board's."),
            "A clock from “CLK” fails at the frequency the board runs it", {"Project Settings…", "Show Report"}},
        CodeRow{"boardClockMistimedOnTheInternalOscillator",
            problem(Code::boardClockMistimed, "The internal oscillator runs u_hfosc (SB_HFOSC) at 48 MHz, but nextpnr "
                                              "timed it at 12 MHz. “osc” runs at 48 MHz, not the 12 MHz it was timed "
                                              "at, and fails there: it reaches only 30 MHz."),
            "A clock from “u_hfosc (SB_HFOSC)” fails at the frequency its oscillator runs it",
            {"Project Settings…", "Show Report"}},
        CodeRow{"dividedClock",
            problem(Code::dividedClock, "“half” is a register's output, a clock the fabric divides from CLK (12 MHz on "
                                        "the board): nextpnr timed it at 12 MHz, as for a clock it knows no frequency "
                                        "of, and it is judged there."),
            "“half” is a clock a register makes", {"Project Settings…", "Show Report"}},
        CodeRow{"unsettledClock",
            problem(Code::unsettledClock, "“slow” comes from CLK (12 MHz on the board) through div (CLKDIVF), whose "
                                          "output frequency the build can't work out: nextpnr timed it at 12 MHz."),
            "“slow” runs at a frequency the build can't work out", {"Project Settings…", "Show Report"}},
        CodeRow{"unusedClockSettings",
            problem(Code::unusedClockSettings, "The design's clocks all come from the internal oscillator u_osc "
                                               "(SB_HFOSC, 48 MHz), and nextpnr times them at the oscillator's own "
                                               "rate: the clock frequency the constraints give “clk” (a net the design "
                                               "doesn't have) and Project Settings ▸ Build ▸ Clock (12 MHz) are "
                                               "unused."),
            "The design runs on the part's own oscillator and doesn't use these clock settings",
            {"Drop the Unused Clock Settings"}},
        CodeRow{"clockPassedOverForThePartsOscillator",
            problem(Code::clockPassedOver, "Project Settings ▸ Build ▸ Clock (100 MHz) is passed over for “int_osc” of "
                                           "the internal oscillator u_osc (SB_HFOSC, 48 MHz): nextpnr times it."),
            "Build ▸ Clock doesn't time a clock the part's own oscillator gives", {"Project Settings…"}},
        CodeRow{"clockPassedOver",
            problem(Code::clockPassedOver, "Project Settings ▸ Build ▸ Clock (25 MHz) is passed over for clk (12 MHz, "
                                           "pin 35): the board's oscillator runs it there."),
            "Build ▸ Clock doesn't time a clock the board gives", {"Project Settings…"}},
        CodeRow{"pllPadTaken",
            problem(Code::pllsUsedUp, "PLL 'u_pll' couldn't be placed anywhere, no suitable BEL found.\n"
                                      "    PLL bel 'X12/Y31/pll_3' cannot be used as it conflicts with input 'u_pad' "
                                      "on pin '35'."),
            "The PLL u_pll can't be placed: u_pad takes pin 35, its pad", console},
        CodeRow{"boardClockMistimedButMet",
            problem(Code::boardClockMistimed, "The board's oscillator runs clk at 12 MHz, but nextpnr timed it at 10 "
                                              "MHz. “clk” runs at 12 MHz on the board, not the 10 MHz it was timed "
                                              "at, and reaches it (90 MHz)."),
            "nextpnr timed “clk” at another frequency than the board runs it", {"Project Settings…", "Show Report"}},
        CodeRow{"clockReplaced",
            problem(Code::clockReplaced, "Project Settings ▸ Build ▸ Clock (48 MHz) replaces the 12 MHz that a.pcf "
                                         "gives clk.", "a.pcf", 2),
            "The project's clock frequency replaces the constraint's", {"Project Settings…", "Open a.pcf, Line 2"}},
        CodeRow{"clockReplacedOnTheBoard",
            problem(Code::clockReplaced, "Project Settings ▸ Build ▸ Clock (25 MHz) replaces the 12 MHz that the "
                                         "board's oscillator gives clk (pin 35)."),
            "The project's clock frequency replaces the board's", {"Project Settings…"}},
        CodeRow{"clockDerivedValue",
            problem(Code::clockDerivedValue, "CLKS_PER_BIT of u_uart_tx is 417, computed for 48 MHz / 115200 Hz, but "
                                             "its clock “pll16_clk” runs at 15.9375 MHz, where 417 gives 38219 Hz: "
                                             "15.9375 MHz / 115200 Hz is 138.", "src/top.v", 7),
            "CLKS_PER_BIT of u_uart_tx was computed for another clock", {"Open top.v, Line 7"}},
        CodeRow{"clockDerivedFilterBudget",
            problem(Code::clockDerivedValue, "u_lowpass, the filter “lowpass”, runs on “slow” at 2 MHz, not the 12 MHz "
                                             "its clock budget was checked at. The filter needs 57 clocks a sample, "
                                             "the clock gives 41.", "src/top.v", 9),
            "u_lowpass runs on a clock too slow for its filter", {"Open top.v, Line 9"}},
        CodeRow{"clockNetMissing",
            problem(Code::clockNetMissing, "The constraints give “CLK” a clock frequency, but the design has no net "
                                           "of that name, so nextpnr ignored it."),
            "The constraints time “CLK”, which the design doesn't have", pcf},
        CodeRow{"noLogicLeft", problem(Code::noLogicLeft, "Synthesis removed all of the design's logic."),
            "Synthesis removed all of the design's logic", {"Project Settings…", "Show Console"}},
        CodeRow{"sourceRefused", problem(Code::sourceRefused, "x", "src/pipe.v"), "pipe.v can't be built", settings},
        CodeRow{"macroConflict", problem(Code::macroConflict, "x", "src/a.v"),
            "The sources' macros allow no reading order", {"Open a.v"}},
        CodeRow{"includedSource", problem(Code::includedSource, "x", "src/part.v"), "part.v would be read twice",
            {"Open part.v", "Project Settings…"}},
        CodeRow{"inoutPadCount", problem(Code::inoutPadCount, "x"), "An inout pin isn't wired to exactly one pad", pcf},
        CodeRow{"listTruncated", problem(Code::listTruncated, "x"), "The project folder holds too many files to list",
            {}},
        CodeRow{"writeOutsideProject", problem(Code::writeOutsideProject, "x", std::nullopt, std::nullopt, "vvp"),
            "vvp tried to write where a run may not", console},
        CodeRow{"diskFull", problem(Code::diskFull, "x", std::nullopt, std::nullopt, "yosys"), "The disk is full", {}},
        CodeRow{"timedOut", problem(Code::timedOut, "x", std::nullopt, std::nullopt, "openFPGALoader"),
            "openFPGALoader took too long and was stopped", console},
        CodeRow{"programmerNotFound", problem(Code::programmerNotFound, "unable to open ftdi device"),
            "The board wasn't found on USB", again},
        CodeRow{"wrongChip", problem(Code::wrongChip, "mismatch: bitstream has 0x0 hardware requires 0x1"),
            "The board's chip isn't the hx1k (tq144) this project builds for", settings},
        CodeRow{"usbTransferFailed", problem(Code::usbTransferFailed, "x"),
            "The USB connection to the board's debugger dropped", console},
        CodeRow{"flashCheckFailed", problem(Code::flashCheckFailed, "x"), "The flash doesn't hold the design", console},
        CodeRow{"flashEraseFailed", problem(Code::flashEraseFailed, "x"), "The flash wasn't erased", again},
        CodeRow{"noChipAnswer", problem(Code::noChipAnswer, "x"), "The board's chip doesn't answer on JTAG", again},
        CodeRow{"configurationNotDone", problem(Code::configurationNotDone, "x"), "The FPGA didn't accept the bitstream",
            {"Try Again", "Project Settings…"}},
        CodeRow{"configurationRejected", problem(Code::configurationRejected, "x"),
            "The FPGA flagged an error in the load", {"Try Again", "Project Settings…"}},
        CodeRow{"bitstreamDamaged", problem(Code::bitstreamDamaged, "x"), "The bitstream file is damaged", console},
        CodeRow{"tdoStuck", problem(Code::tdoStuck, "x"), "The chip doesn't answer on JTAG", again},
        CodeRow{"boardUnreachable", problem(Code::boardUnreachable, "x"), "The board on the network didn't answer",
            {"Show Console", "Try Again"}},
        CodeRow{"wrongUploadPassword", problem(Code::wrongUploadPassword, "x"), "The board refused the upload password",
            again},
        CodeRow{"uploadOff", problem(Code::uploadOff, "x"), "The board takes no uploads", console},
        CodeRow{"boardStorageFailed", problem(Code::boardStorageFailed, "x"), "The board couldn't store the bitstream",
            console},
        CodeRow{"designNotStarted", problem(Code::designNotStarted, "x"), "The FPGA didn't start the new design",
            {"Project Settings…", "Show Console"}},
        CodeRow{"jtagAdapterUnreachable", problem(Code::jtagAdapterUnreachable, "x"),
            "The Wi-Fi JTAG adapter didn't answer", {"Show Console", "Try Again"}}),
    [](const testing::TestParamInfo<CodeRow>& info) { return std::string(info.param.name); });

// Guards against a code that is added without an explanation. It walks the list that maps codes to
// their JSON names, so it notices a new code without anyone touching this test, and the fixed
// count makes the new total a deliberate change.
TEST(ProblemExplainer, TheTableCoversEveryCode) {
  // The count appears twice in this test, here for the named codes and at the end for the
  // explained ones. Both have to be raised when a code is added.
  EXPECT_EQ(jsonNames(Code{}).size(), 64u);
  // Every code of the list is a row of the table above.
  std::set<Code> covered;
  // The same sentence is used for all codes. It is in the form of a missing port because that code
  // gives no explanation for a message it can't read, while the other codes accept any text. With
  // a plain “x” the set would end up one short.
  for (const auto& [code, name] : jsonNames(Code{})) {
    auto explanation = ProblemExplainer::explain(
        problem(code, "Module `a' referenced in module `b' in cell `c' does not have a port named 'd'."), {});
    // A code counts as covered once explain answers for it with an empty context, so this also
    // shows that no explanation depends on a run or a project being there.
    if (explanation) covered.insert(code);
  }
  // The set holds distinct codes. Two names for one code would pass the first count but leave this
  // one below 64.
  EXPECT_EQ(covered.size(), 64u);
}

// The advice has to name a signal of the design and not of the placer's message. It gets there
// from the cell in the message: u_top.u_pll_48m.uut belongs to the clock block pll_48m of the
// project, and that block's outputs are searched for one that can stand in for the pad's clock.
TEST(ProblemExplainer, APadThatFeedsOnlyAPLLNamesTheClockToUse) {
  Project project;
  project.target = {"ice40", "up5k", "sg48", std::nullopt};
  // The input runs at 12 MHz and the second output has the same frequency, which makes it the
  // replacement. The first output is pll_48m_clk and the second pll_48m_clk1, so the expected
  // advice depends on the order of the outputs here.
  project.clocks = std::vector{ClockRequest{.name = "pll_48m", .inputMHz = 12, .inputPort = "clk", .inputPin = "35",
                                            .outputs = {{.mhz = 48}, {.mhz = 12}}}};
  const ProblemExplainer::Context context{nullptr, &project, nullptr, {}};
  const auto explanation = ProblemExplainer::explain(
      problem(Code::padFeedsOnlyPLL, "PLL 'u_top.u_pll_48m.uut' clock input 'clk$SB_IO_IN' can only drive PLL"), context);
  ASSERT_TRUE(explanation);
  // The message calls the input “clk$SB_IO_IN”. The advice has to show it as “clk”, the port's
  // name in the sources.
  EXPECT_NE(explanation->advice.find("from “pll_48m_clk1”, the PLL's output at 12 MHz, instead of “clk”"), std::string::npos)
      << explanation->advice;
}

// The table's row for the same code has neither a database nor clock blocks and gets the general
// headline, “asks for more PLLs than the hx1k (tq144) has”. Here both numbers are known: one PLL
// from the part's entry and two from the project's blocks.
TEST(ProblemExplainer, APLLNextpnrCouldNotPlaceCountsThePartsPLLsAgainstTheClockBlocks) {
  const auto& devices = DeviceDatabase::shared();
  // The shared database may fail to load. Its address is taken for the context below, so a failed
  // load has to end the test here.
  ASSERT_TRUE(devices);
  Project project;
  project.target = {"ice40", "up5k", "sg48", std::nullopt};
  // Only the names are set, since the headline needs the number of blocks and not their
  // frequencies. The message names the second one, and the count still covers both.
  project.clocks = std::vector{ClockRequest{.name = "pll_48m"}, ClockRequest{.name = "pll_25m"}};
  const ProblemExplainer::Context context{nullptr, &project, &*devices, {}};
  const auto explanation = ProblemExplainer::explain(
      problem(Code::pllsUsedUp, "PLL 'u_pll_25m.uut' couldn't be placed anywhere, no suitable BEL found."), context);
  ASSERT_TRUE(explanation);
  EXPECT_EQ(explanation->headline, "The iCE40UP5K (sg48) has 1 PLL, and the design asks for 2");
}

// Each part of the context may be missing, and the explanation has to do without it: a general
// word takes the place of the part, and a question mark that of a name that can't be read.
TEST(ProblemExplainer, WithoutContextTheGeneralFormsStand) {
  const ProblemExplainer::Context none;
  // Reads the result without checking it, which is valid just for codes that have an explanation.
  // The cases at the end of the test that expect none call explain directly for that reason.
  const auto headline = [&](Code code, std::string message = "x") {
    return ProblemExplainer::explain(problem(code, std::move(message)), none)->headline;
  };
  // The message has no quoted pin and the context no project, so both halves of the sentence fall
  // back: “?” for the pin and “this device” for the part.
  EXPECT_EQ(headline(Code::pinNotInPackage, "no pin here"), "Pin “?” doesn't exist on this device");
  EXPECT_EQ(headline(Code::wrongChip), "The board's chip isn't the one this project builds for");
  EXPECT_EQ(headline(Code::doesNotFit), "The design doesn't fit into the device");
  EXPECT_EQ(headline(Code::timingFailed), "The design is too slow for its clock");
  EXPECT_EQ(headline(Code::syntaxError), "Verilog syntax error in ?");
  // Without numbers in the message the headline can't say which side is wider and stays neutral.
  EXPECT_EQ(headline(Code::widthMismatch), "The widths on both sides of an assignment differ");
  // The boundary between the two worded forms. The table's row, 8 bits generated for 4 expected,
  // gets the form about lost bits; with 8 and 8 the signal isn't wider than expected, and the
  // headline takes the other form.
  EXPECT_EQ(headline(Code::widthMismatch, "'w' expects 8 bits but generates 8 bits"),
            "“w” has 8 bits, but 8 are expected: the rest is filled with zeros");
  // No file: no open fix, and the pin problem offers the settings alone.
  EXPECT_EQ(labels(ProblemExplainer::explain(problem(Code::pinNotInPackage, "x"), none)->fixes), settings);
  // The same code has an “Open icestick.pcf” button in the table. With no constraints file in the
  // context there is nothing to open, and the list is empty instead of holding a button without a
  // target.
  EXPECT_TRUE(ProblemExplainer::explain(problem(Code::unconstrainedIO, "x"), none)->fixes.empty());
  // Nothing for a problem without a code, or a missing port that can't be read.
  auto plain = problem(Code::latch, "x");
  // The code is optional in a diagnostic. The message alone isn't searched for a known problem, so
  // a diagnostic without a code gets no explanation whatever its text says.
  plain.code.reset();
  EXPECT_FALSE(ProblemExplainer::explain(plain, none));
  // A missing port is explained by its instance, port and module. Where the message gives none of
  // them, no general headline takes their place.
  EXPECT_FALSE(ProblemExplainer::explain(problem(Code::missingPort, "some other text"), none));
}

// A database of one entry, built on the spot, keeps the expected name independent of the shared
// one. The target's id and the entry's id and family have to agree for the display name to be
// found.
TEST(ProblemExplainer, PartNamesComeFromTheDatabase) {
  DeviceDatabase devices;
  devices.devices.push_back(DeviceEntry{.family = "ice40", .id = "hx1k", .displayName = "iCE40 HX1K"});
  Project project;
  // No package is set, so the name stands without the parentheses seen in “iCE40UP5K (sg48)”.
  project.target = {"ice40", "hx1k", std::nullopt, std::nullopt};
  const ProblemExplainer::Context context{nullptr, &project, &devices, {}};
  EXPECT_EQ(ProblemExplainer::explain(problem(Code::doesNotFit, "x"), context)->headline,
            "The design doesn't fit into the iCE40 HX1K");
}

// Being over is measured as used divided by available. By excess alone the logic cells would win
// with 128 cells too many against 24.
TEST(ProblemExplainer, TheMostOverusedResourceByRatioIsNamed) {
  // SB_IO is 25 % over with the smaller excess; LC is 10 % over with more cells.
  const BuildRun run = placedRun({{"ICESTORM_LC", 1408, 1280}, {"SB_IO", 120, 96}, {"ZERO", 5, 0}}, {});
  // The entry ZERO has no capacity at all. It has to be passed over, as a ratio to 0 would
  // otherwise put it ahead of each real resource.
  EXPECT_EQ(ProblemExplainer::explain(problem(Code::doesNotFit, "x"), {&run, nullptr, nullptr, {}})->headline,
            "The design needs 120 SB_IO cells, but the device has 96");
  // Nothing is over its limit here, so no resource can be named although the code says the design
  // doesn't fit. The clock that misses its 60 MHz is there to show that it doesn't get into this
  // headline.
  const BuildRun fits = placedRun({{"ICESTORM_LC", 10, 1280}}, {{"clk", 50, 60}, {"other", 10, std::nullopt}});
  EXPECT_EQ(ProblemExplainer::explain(problem(Code::doesNotFit, "x"), {&fits, nullptr, nullptr, {}})->headline,
            "The design doesn't fit into the device");
  // The clock reaches exactly the 60 MHz it needs, which counts as met, and the other one has no
  // requirement. With no failing clock to name, the general sentence stands even though the code
  // reports a failure.
  const BuildRun met = placedRun({}, {{"free", 10, std::nullopt}, {"clk", 60, 60}});
  EXPECT_EQ(ProblemExplainer::explain(problem(Code::timingFailed, "x"), {&met, nullptr, nullptr, {}})->headline,
            "The design is too slow for its clock");
}

/// A failing clock and what the advice for it must and must not say.
struct TimingAdviceRow {
  // Becomes the end of the test's name through the generator at the foot of the table, so it may
  // hold letters and digits only and has to differ from row to row.
  const char* name;
  // In order: the net's name, the MHz the logic reaches, the MHz nextpnr timed it at, the PLL cell
  // it comes out of, and the MHz it runs at on the board. Leaving out the last two makes a clock
  // of unknown source, as the fourth row does.
  BuildReport::ClockTiming clock;
  std::string says;
  ProjectSettingsTab opens;  ///< where the advice's settings are, which "Project Settings…" opens
};

// A suite of its own, because a parameterized suite takes one type of row.
class TimingAdvice : public testing::TestWithParam<TimingAdviceRow> {};

// Lowering the project's clock frequency never slows a clock down, so no
// advice offers it: a PLL output changes at its PLL, a board clock not at all.
TEST_P(TimingAdvice, FitsWhereTheFailingClockComesFrom) {
  const auto& row = GetParam();
  // The first clock is the slowest in the run but has no required frequency. Advice that looked
  // for the lowest figure instead of a failing clock would speak of “free” and miss the row's
  // text.
  const BuildRun run = placedRun({}, {{"free", 10, std::nullopt}, row.clock});
  const auto explanation = ProblemExplainer::explain(problem(Code::timingFailed, "x"), {&run, nullptr, nullptr, {}});
  ASSERT_TRUE(explanation);
  EXPECT_NE(explanation->advice.find(row.says), std::string::npos) << explanation->advice;
  EXPECT_EQ(explanation->advice.find("Lower the target frequency"), std::string::npos) << explanation->advice;
  // Shortening the logic helps whatever the clock's source is, so this part of the advice has to
  // be present in each row.
  EXPECT_NE(explanation->advice.find("registers to break up long chains"), std::string::npos) << explanation->advice;
  // The settings fix is looked up by its type and not by its position, since other buttons may
  // stand before it. The fix holds one of several alternatives in value, and the search ends at
  // the one for the project's settings.
  const auto settings = std::ranges::find_if(
      explanation->fixes, [](const ProblemFix& fix) { return std::holds_alternative<ProblemFix::Settings>(fix.value); });
  // Has to be fatal: the next line reads through the iterator.
  ASSERT_NE(settings, explanation->fixes.end());
  EXPECT_EQ(std::get<ProblemFix::Settings>(settings->value).tab, row.opens);
}

// The bound is a tenth below what the logic reaches, cut off after two decimals and not rounded
// up: 44.12 × 0.9 is 39.708 and the advice says 39.70. The second row is timed at 40.01 MHz, which
// it passes, yet runs at 48 and is treated as failing. The tab follows the source: the clock
// blocks for a PLL output, general for the board's clock, and the build settings where the source
// isn't known.
INSTANTIATE_TEST_SUITE_P(
    Clocks, TimingAdvice,
    testing::Values(
        TimingAdviceRow{"APLLOutput", {"pll48_clk", 44.12, 48, "u_pll48.uut", 48},
                        "“pll48_clk” is an output of the PLL u_pll48.uut: lower that output's frequency to at most "
                        "39.70 MHz (a tenth below what the logic reaches, which the next placement keeps) in Project "
                        "Settings ▸ Blocks ▸ Clocks", ProjectSettingsTab::blocks},
        TimingAdviceRow{"APLLOutputTheBoardRunsFasterThanTimed", {"pll48_clk", 44.12, 40.01, "u_pll48.uut", 48},
                        "Lowering Project Settings ▸ Build ▸ Clock doesn't help", ProjectSettingsTab::blocks},
        TimingAdviceRow{"TheBoardsClock", {"clk$SB_IO_IN_$glb_clk", 9, 12, std::nullopt, 12},
                        "The board's oscillator runs “clk” at 12 MHz, which no setting changes",
                        ProjectSettingsTab::general},
        TimingAdviceRow{"AClockOfNoKnownSource", {"clk", 9, 12},
                        "Project Settings ▸ Build ▸ Clock must be the frequency the clock really runs at",
                        ProjectSettingsTab::build}),
    [](const testing::TestParamInfo<TimingAdviceRow>& info) { return std::string(info.param.name); });

// An analyzer build reads out over a UART on the design's PLL output: the
// wrapper's la_rclk and its u_top are named as the design has them.
TEST(ProblemExplainer, AnAnalyzerBuildsClockIsNamedAsTheDesignDoes) {
  // Both names are the wrapper's, not the design's. The net has to be translated through the
  // layout set below, and the cell has to lose its leading “u_top.” before the advice may show
  // them.
  BuildRun run = placedRun({}, {{"la_rclk", 40.2, 48, "u_top.u_pll_48m.uut", 48}});
  LogicAnalyzerLayout layout;
  layout.transport = LogicAnalyzerLayout::Transport::uart;
  // The design's own name for the clock that drives the readout. It is what the headline shows in
  // place of la_rclk.
  layout.clock = "pll_48m_clk";
  // The run keeps the layout as JSON text, so the explainer has to decode it before it can map the
  // name. Going through encodeJson here keeps the test in step with the layout's format.
  run.logicAnalyzer = encodeJson(layout);
  const auto explanation = ProblemExplainer::explain(problem(Code::timingFailed, "x"), {&run, nullptr, nullptr, {}});
  ASSERT_TRUE(explanation);
  EXPECT_EQ(explanation->headline, "Clock “pll_48m_clk” reaches 40.2 MHz, but 48.0 MHz are required");
  // Checks the start of the sentence, so both the translated net and the shortened cell have to be
  // right at the same time.
  EXPECT_TRUE(explanation->advice.starts_with("“pll_48m_clk” is an output of the PLL u_pll_48m.uut: "))
      << explanation->advice;
}

/// A PLL output of an iCE40, whose PLL takes requests of 16 to 275 MHz and
/// makes what its dividers make of the reference nearest to them, and what
/// the advice must say and must not.
struct PLLRangeRow {
  const char* name;
  BuildReport::ClockTiming clock;
  std::string says;
  std::string never;
  double blockInputMHz = 0;  ///< where nonzero, the input of the clock block "pll48" that makes pll48_clk
};

// The wanted bound and what the PLL can make are different things. From 12 MHz the PLL gets 12 ×
// 45 / 16 = 33.75 and 12 × 46 / 16 = 34.5 MHz and nothing between them for that divider. A bound
// of 34.31 asked for directly would land on 34.5, which is nearer but too fast, so the advice has
// to name 33.75. A bound of 36 MHz is 12 × 48 / 16 and can be asked for as it is.
class PLLRangeAdvice : public testing::TestWithParam<PLLRangeRow> {};

// Lowering the output is offered only as far as the PLL goes with a tenth
// in hand, at a setting the PLL makes at or under the bound; once the logic
// can't keep that margin at the PLL's lowest output, the advice says so and
// offers the board's own clock where it keeps the margin, or registers.
TEST_P(PLLRangeAdvice, KnowsHowLowThePLLGoes) {
  const auto& row = GetParam();
  // The project is what brings in the PLL's limits. The suite above passes none and gets the plain
  // bound, while here the family and part let the advice say how far down the PLL goes. No
  // database is passed, so these limits don't depend on one.
  auto project = Project::newProject("Sums", {"ice40", "up5k", "sg48", std::nullopt}, ConstraintFormat::pcf, "top",
                                     std::nullopt);
  // The lowest output depends on the reference. From 12 MHz it is 12 × 85 / 64 = 15.9375, shown as
  // 15.938; from 25 MHz it is 25 × 41 / 64 = 16.0156, shown as 16.016. This branch tests that the
  // reference may come from the clock block, for a clock that carries no board clock of its own.
  // The name has to match the cell u_pll48.uut in the row for the block to be found.
  if (row.blockInputMHz > 0)
    project.clocks =
        std::vector{ClockRequest{.name = "pll48", .inputMHz = row.blockInputMHz, .outputs = {{.mhz = 48}}}};
  // Unlike in the suite above, the row's clock is the only one in the run, so each figure in the
  // advice comes from the row or from the project.
  const BuildRun run = placedRun({}, {row.clock});
  const auto explanation = ProblemExplainer::explain(problem(Code::timingFailed, "x"), {&run, &project, nullptr, {}});
  ASSERT_TRUE(explanation);
  EXPECT_NE(explanation->advice.find(row.says), std::string::npos) << explanation->advice;
  // The forbidden text mostly belongs to a neighbouring case, for instance “lower that output”
  // where the PLL can't go low enough. It catches advice that gives two contradicting remedies at
  // once.
  EXPECT_EQ(explanation->advice.find(row.never), std::string::npos) << explanation->advice;
  EXPECT_NE(explanation->advice.find("registers to break up long chains"), std::string::npos) << explanation->advice;
}

using TimedBoardClock = BuildReport::ClockTiming::BoardClock;

INSTANTIATE_TEST_SUITE_P(
    Clocks, PLLRangeAdvice,
    testing::Values(
        PLLRangeRow{"ABoundThePLLMakes", {"pll48_clk", 40, 48, "u_pll.uut", 48, TimedBoardClock{"clk", 12}},
                    "lower that output's frequency to at most 36 MHz (a tenth below what the logic reaches, which "
                    "the next placement keeps; the PLL goes down to 15.938 MHz)", "can't go"},
        PLLRangeRow{"ABoundThePLLMakesMoreThan", {"pll48_clk", 38.13, 48, "u_pll.uut", 48, TimedBoardClock{"clk", 12}},
                    "lower that output's frequency to 33.75 MHz, the PLL's nearest setting at or under 34.31 MHz (a "
                    "tenth below what the logic reaches, which the next placement keeps; asked for 34.31 MHz itself, "
                    "it makes 34.5 MHz, above it; the PLL goes down to 15.938 MHz)", "at most"},
        PLLRangeRow{"TheClockBlocksInputIsTheReference", {"pll48_clk", 44.12, 48, "u_pll48.uut", 48},
                    "the PLL goes down to 16.016 MHz)", "15.938", 25},
        PLLRangeRow{"ABoundBetweenTheLowestOutputAndTheLowestRequest",
                    {"pll48_clk", 17.72, 48, "u_pll.uut", 48, TimedBoardClock{"clk", 12}},
                    "lower that output's frequency to 15.938 MHz, the PLL's lowest: ask for 16 MHz, which makes it",
                    "can't go"},
        PLLRangeRow{"NearTheFloor", {"pll17_clk", 16.9, 17, "u_pll.uut", 17, TimedBoardClock{"clk", 12}},
                    "which can't go low enough: the logic reaches 16.90 MHz, and the PLL's lowest output is 15.938 "
                    "MHz, which keeps less than a tenth in hand below it. The board's own 12 MHz clock “clk” needs no "
                    "PLL and is slow enough", "lower that output"},
        PLLRangeRow{"AtTheFloorTheBoardsClockIsSlowEnough",
                    {"pll16_clk", 13.5, 15.94, "u_pll.uut", 15.94, TimedBoardClock{"clk", 12}},
                    "which can't go low enough: the logic reaches 13.50 MHz, and the PLL's lowest output is 15.938 "
                    "MHz. The board's own 12 MHz clock “clk” needs no PLL and is slow enough: clock the logic from it",
                    "lower that output"},
        PLLRangeRow{"AtTheFloorThePartsOscillatorIsSlowEnough",
                    {"pll16_clk", 13.5, 15.94, "u_pll.uut", 15.94,
                     TimedBoardClock{.port = "u_hfosc", .mhz = 12, .oscillator = "SB_HFOSC"}},
                    "The part's own 12 MHz oscillator “u_hfosc” (SB_HFOSC) needs no PLL and is slow enough",
                    "board's own"},
        PLLRangeRow{"AtTheFloorTheBoardsClockKeepsLessThanATenth",
                    {"pll16_clk", 12.34, 15.94, "u_pll.uut", 15.94, TimedBoardClock{"clk", 12}},
                    "The board's own 12 MHz clock “clk” needs no PLL but keeps less than a tenth in hand below what "
                    "the logic reaches: add registers", "slow enough"},
        PLLRangeRow{"AtTheFloorTheBoardsClockIsTooFast",
                    {"pll16_clk", 9.82, 15.94, "u_pll.uut", 15.94, TimedBoardClock{"clk", 12}},
                    "The board's own 12 MHz clock “clk” needs no PLL but is still too fast for the logic",
                    "lower that output"},
        PLLRangeRow{"TheBoardsClockBelowThePLLsFloor",
                    {"clk$SB_IO_IN_$glb_clk", 9.75, 12, std::nullopt, 12, TimedBoardClock{"clk", 12}},
                    "A PLL can't make it a slower clock: the logic reaches 9.75 MHz, and the PLL's lowest output is "
                    "15.938 MHz.", "Add Clock"},
        PLLRangeRow{"TheBoardsClockNearThePLLsFloor",
                    {"clk$SB_IO_IN_$glb_clk", 17, 100, std::nullopt, 100, TimedBoardClock{"clk", 100}},
                    "A PLL can't make it a slower clock: the logic reaches 17 MHz, and the PLL's lowest output is "
                    "16.016 MHz.", "Add Clock"},
        PLLRangeRow{"TheBoardsClockAboveThePLLsFloor",
                    {"clk$SB_IO_IN_$glb_clk", 80, 100, std::nullopt, 100, TimedBoardClock{"clk", 100}},
                    "run the slow logic on a slower clock from a PLL (Add Clock) of at most 72 MHz (a tenth below "
                    "what the logic reaches, which the next placement keeps; the PLL goes down to 16.016 MHz)",
                    "can't make"},
        PLLRangeRow{"AReferenceThePLLDoesntTake",
                    {"pll48_clk", 40, 48, "u_pll.uut", 48, TimedBoardClock{"clk", 200}},
                    "lower that output's frequency to at most 36 MHz (a tenth below what the logic reaches, which "
                    "the next placement keeps; the PLL goes down to 16 MHz)", "can't go"},
        PLLRangeRow{"AtTheFloorOfNoKnownBoardClock", {"pll16_clk", 9.82, 15.94, "u_pll.uut"},
                    "the PLL's lowest output is 16 MHz. Add registers", "board's own"},
        PLLRangeRow{"ThePartsOscillatorsDivider",
                    {"clk", 40.08, 48, std::nullopt, 48,
                     TimedBoardClock{.port = "u_hfosc", .mhz = 48, .oscillator = "SB_HFOSC"}},
                    "The part's own oscillator u_hfosc (SB_HFOSC) runs “clk” at 48 MHz: set its CLKHF_DIV to "
                    "\"0b01\", which makes 24 MHz, the fastest it runs at or under 36.07 MHz (a tenth below what the "
                    "logic reaches, which the next placement keeps), or add registers", "no setting changes"},
        PLLRangeRow{"ThePartsOscillatorOfNoDivider",
                    {"clk", 0.005, 0.01, std::nullopt, 0.01,
                     TimedBoardClock{.port = "u_lfosc", .mhz = 0.01, .oscillator = "SB_LFOSC"}},
                    "The part's own oscillator u_lfosc (SB_LFOSC) runs “clk” at 0.01 MHz: add registers", "set its"},
        // nextpnr times an enabled register at its clock's full frequency.
        PLLRangeRow{"AClockEnableIsNoRemedyOnTheBoardsClock",
                    {"clk$SB_IO_IN_$glb_clk", 4.8, 12, std::nullopt, 12, TimedBoardClock{"clk", 12}},
                    "A clock enable doesn't help: nextpnr times logic at its clock's frequency", "second cycle"},
        PLLRangeRow{"AClockEnableIsNoRemedyAtThePLLsFloor",
                    {"pll16_clk", 9.82, 15.94, "u_pll.uut", 15.94, TimedBoardClock{"clk", 12}},
                    "A clock enable doesn't help", "second cycle"},
        // On the register's own clock, with an enable, nextpnr would time the logic at that clock's frequency.
        PLLRangeRow{"ADividedClockIsTimedAtBuildClock",
                    {"q[1]_$glb_clk", 4.8, 12, std::nullopt, std::nullopt,
                     TimedBoardClock{"CLK", 12, true, std::nullopt, std::nullopt, "CLK"}},
                    "nextpnr timed it at 12 MHz (Project Settings ▸ Build ▸ Clock, or its default), not at what it "
                    "runs at: set Build ▸ Clock to the frequency the register makes of “CLK” to have it judged there, "
                    "or add registers to break up long chains of logic between flip-flops. A clock enable on “CLK” "
                    "doesn't help: nextpnr would time the logic at “CLK”'s 12 MHz, which it doesn't reach with a "
                    "tenth in hand (it reaches 4.80 MHz).",
                    "Or run its logic"},
        PLLRangeRow{"ADividedClocksEnableReachesTheBoardsClock",
                    {"q[1]_$glb_clk", 20, 30, std::nullopt, std::nullopt,
                     TimedBoardClock{"CLK", 12, true, std::nullopt, std::nullopt, "CLK"}},
                    "Or run its logic on “CLK” with a clock enable: nextpnr times it at “CLK”'s 12 MHz, which it "
                    "reaches with a tenth in hand.",
                    "doesn't help"},
        PLLRangeRow{"AClockPastAPLLItsParametersDontSettle",
                    {"fast", 73.26, 192.9, "u_pll", std::nullopt,
                     TimedBoardClock{"CLK", 12, false, BuildReport::ClockTiming::Cell{"u_pll", "SB_PLL40_PAD"}}},
                    "“fast” comes through u_pll (SB_PLL40_PAD), whose output frequency the build can't work out, and "
                    "nextpnr timed it at 192.90 MHz, not at what it runs at: give it the frequency it really runs at "
                    "in the constraints",
                    "lower that output"},
        PLLRangeRow{"ADividedClockOfAPadPLLsOutput",
                    {"clk_slow_$glb_clk", 1.5, 12, "pll_inst", std::nullopt,
                     TimedBoardClock{"CLK", 12, true, std::nullopt, std::nullopt, "clk_30"}},
                    "a clock the fabric divides from “clk_30”", "on “CLK”"}),
    [](const testing::TestParamInfo<PLLRangeRow>& info) { return std::string(info.param.name); });

// A clock can meet the target it was timed against and still fail. It reaches 44.12 MHz, more than
// the 40.01 it was timed at, but the board runs it at 48. The frequency shown as required has to
// be the 48, since 40.0 would read as a clock that passes.
TEST(ProblemExplainer, AClockThatPassesItsTargetButNotTheBoardsFrequencyFails) {
  const BuildRun run = placedRun({}, {{"pll48_clk", 44.12, 40.01, "u_pll48.uut", 48}});
  EXPECT_EQ(ProblemExplainer::explain(problem(Code::timingFailed, "x"), {&run, nullptr, nullptr, {}})->headline,
            "Clock “pll48_clk” reaches 44.1 MHz, but 48.0 MHz are required");
}

// The readers that pick names out of tool messages, tested directly. The explainer puts what they
// return into headlines, so an unread message has to give nothing rather than a wrong name.
TEST(ProblemExplainer, MessageReadersTakeTheirNames) {
  // explainFailure returns the pin name found in a message, not a sentence about it.
  EXPECT_EQ(InstrumentedBuild::explainFailure("Unknown location 'P99'"), "P99");
  // The same words after another line and with more text behind them aren't read, so the result is
  // empty although a pin name is visible in the text.
  EXPECT_EQ(InstrumentedBuild::explainFailure("x\nUnknown location 'P99' in line 3"), std::nullopt);
  EXPECT_EQ(InstrumentedBuild::explainFailure("Error: Pin Q7 not found"), std::nullopt);
  // The location carries the prefix PIN_, which isn't part of the pin's name on the chip and is
  // dropped: PIN_A1 gives A1.
  EXPECT_EQ(InstrumentedBuild::explainFailure("illegal location assignment PIN_A1 to x"), "A1");
  // The list begins with an empty entry and has spaces around its names. The reader skips the
  // first, trims the second and returns just the first real name.
  EXPECT_EQ(InstrumentedBuild::unconstrainedPortName("Problem ports: , led , btn."), "led");
  EXPECT_EQ(InstrumentedBuild::unconstrainedPortName("ERROR: unconstrained IO not supported (pad rx)"), "rx");
  // The net behind the port's buffer is what the message gives. The port's own name is what is
  // left after removing the suffix _IOBUF_I, as _OBUF_O is removed from led_OBUF_O in the table.
  EXPECT_EQ(InstrumentedBuild::unconstrainedPortName("Unconstrained IO:  data_IOBUF_I"), "data");
  EXPECT_EQ(InstrumentedBuild::unconstrainedPortName(
                "IO 'btn' is unconstrained in PCF (override this error with --pcf-allow-unconstrained)"),
            "btn");
  // The plural reader returns each name in the message's order. The range stays with its bus, as
  // in SPEAKER[1:0], and the full stop that ends the sentence isn't taken into the last name.
  EXPECT_EQ(InstrumentedBuild::unconstrainedPortNames("Ports without a pin location: DBG, SPEAKER[1:0]."),
            (std::vector<std::string>{"DBG", "SPEAKER[1:0]"}));
  EXPECT_EQ(ProblemExplainer::explain(problem(Code::unconstrainedIO, "Ports without a pin location: DBG, SPEAKER[1:0]."),
                                      {nullptr, nullptr, nullptr, {}})
                ->headline,
            "Ports “DBG” and “SPEAKER[1:0]” have no pin assigned");
  // Two ids come back in the order of the message, the bitstream's first and the hardware's
  // second, with their letters in the case they were written in.
  EXPECT_EQ(InstrumentedBuild::chipIDs("bitstream has 0x0A hardware requires 0x1B"),
            (InstrumentedBuild::ChipIDs{"0x0A", "0x1B"}));
  // All in small letters the text isn't taken for a pin name, while Pin_C3 on the next line is,
  // and loses its prefix.
  EXPECT_EQ(InstrumentedBuild::quartusPinName("pin location pin_c3"), std::nullopt);
  EXPECT_EQ(InstrumentedBuild::quartusPinName("pin location Pin_C3"), "C3");
}

// The constraints file opened at line 1 for a port without a pin; it
// opens where the missing pin goes, after its last line.
TEST(ProblemExplainer, APortWithoutAPinOpensTheConstraintsWhereItsPinGoes) {
  ProblemExplainer::Context context{nullptr, nullptr, nullptr, {"data/icebreaker.pcf"}};
  context.constraintsTexts["data/icebreaker.pcf"] = "# iCEBreaker\nset_io CLK 35\nset_io LED1 11\n\n";
  // One message comes from our own check and lists several ports, the other is the placer's and
  // names one net. Both have to lead to the same place in the file.
  for (const char* message : {"Ports without a pin location: DBG, SPEAKER[1:0].", "Unconstrained IO: led_OBUF_O"})
    EXPECT_EQ(ProblemExplainer::explain(problem(Code::unconstrainedIO, message), context)->fixes,
              (std::vector{ProblemFix{ProblemFix::Open{"data/icebreaker.pcf", 4}}}))
        << message;
  context.constraintsTexts["data/icebreaker.pcf"] = "";
  EXPECT_EQ(labels(ProblemExplainer::explain(problem(Code::unconstrainedIO, "Unconstrained IO: x"), context)->fixes),
            std::vector<std::string>{"Open icebreaker.pcf, Line 1"});
}

// The board's line for a name the placer found nowhere in the design, like
// the port's: the advice renames it rather than adding a second line for
// its pin; a name unlike the port's leaves the advice as it was.
TEST(ProblemExplainer, APortWithoutAPinRenamesTheBoardsLineForIt) {
  BuildRun run;
  run.reports.push_back({});
  run.reports.back().phase = BuildReport::Phase::placeAndRoute;
  BuildDiagnostic stray;
  stray.severity = BuildDiagnostic::Severity::warning;
  stray.message = "unmatched constraint 'clk' (on line 2)";
  run.reports.back().diagnostics = {stray};
  ProblemExplainer::Context context{&run, nullptr, nullptr, {"data/icebreaker.pcf"}};
  context.constraintsTexts["data/icebreaker.pcf"] = "# iCEBreaker\nset_io -nowarn clk 35\nset_io led 11\n";
  const auto unconstrained = [](const std::string& port) {
    return problem(Code::unconstrainedIO,
                   "IO '" + port + "' is unconstrained in PCF (override this error with --pcf-allow-unconstrained)");
  };
  // “clk_12m” and “clk” aren't equal, only alike, which is enough for the rename to be offered.
  // The advice then replaces the usual one about adding a pin, because a second line would give
  // pin 35 to two names.
  const auto renamed = ProblemExplainer::explain(unconstrained("clk_12m"), context);
  EXPECT_EQ(renamed->advice,
            "The constraints file gives pin 35 to “clk” (line 2), a name the design doesn't have: rename it to "
            "“clk_12m” there rather than adding a second line for pin 35.");
  EXPECT_EQ(renamed->fixes, (std::vector{ProblemFix{ProblemFix::Rename{"data/icebreaker.pcf", 2, "clk", "clk_12m"}},
                                         ProblemFix{ProblemFix::Open{"data/icebreaker.pcf", 2}}}));
  EXPECT_EQ(renamed->fixes.front().label(), "Rename “clk” to “clk_12m”");
  EXPECT_EQ(ProblemExplainer::explain(unconstrained("btn"), context)->fixes,
            (std::vector{ProblemFix{ProblemFix::Open{"data/icebreaker.pcf", 4}}}));
}

// The board's file as Quarnel writes it holds every line "-nowarn", so the
// placer names no stray: the lines that name no port of the design are the
// strays, the same name in other letters first, and a line whose pin a
// port of the design holds already is none.
TEST(ProblemExplainer, APortWithoutAPinRenamesALineOfTheWrittenBoardFile) {
  // No run is given. The strays have to come from comparing the file with the design's ports,
  // which are set below.
  ProblemExplainer::Context context{nullptr, nullptr, nullptr, {"icebreaker.pcf"}};
  context.constraintsTexts["icebreaker.pcf"] =
      "# Generated by Quarnel from the board \"iCEBreaker\" (icebreaker).\n"
      "set_io -nowarn CLK_B 36\n"   // 2
      "set_io -nowarn CLK 35\n"     // 3
      "set_frequency CLK 12\n"      // 4
      "set_io -nowarn LED1 11\n"    // 5
      "set_io -nowarn led[0] 26\n"  // 6
      "set_io -nowarn BTN_N 10\n"   // 7
      "set_io -nowarn btn 10\n";    // 8
  context.designPorts = std::set<std::string>{"clk", "led", "led_0", "btn", "btn_n"};
  // Takes the fixes straight from the result without a check, which is fine here because an
  // unconstrained port has an explanation in any context.
  const auto fixes = [&](const std::string& port) {
    return ProblemExplainer::explain(
               problem(Code::unconstrainedIO,
                       "IO '" + port + "' is unconstrained in PCF (override this error with --pcf-allow-unconstrained)"),
               context)
        ->fixes;
  };
  EXPECT_EQ(fixes("clk"), (std::vector{ProblemFix{ProblemFix::Rename{"icebreaker.pcf", 3, "CLK", "clk"}},
                                       ProblemFix{ProblemFix::Open{"icebreaker.pcf", 3}}}));
  EXPECT_EQ(fixes("led_0"), (std::vector{ProblemFix{ProblemFix::Open{"icebreaker.pcf", 9}}}))
      << "led[0] is a bit of the design's bus";
  EXPECT_EQ(fixes("btn_n"), (std::vector{ProblemFix{ProblemFix::Open{"icebreaker.pcf", 9}}}))
      << "pin 10 is the design's btn already";
}

// The divided clock's explanation offers the enable only where the last
// build's logic on it reaches the register's own clock with a tenth in
// hand; without that build, only on that condition.
TEST(ProblemExplainer, ADividedClocksExplanationOffersTheEnableOnlyWhereItBuilds) {
  // The message quotes “half”, while the run below calls the net “half_$glb_clk”. The two have to
  // be matched without the suffix for the figures to be found.
  const auto divided = problem(Code::dividedClock, "“half” is a register's output, a clock the fabric divides from CLK.");
  // Leaving the frequency empty stands for having no last build: the run is still made, with 0 in
  // its place, but the context gets a null pointer and the explainer doesn't see it.
  const auto advice = [&](std::optional<double> achievedMHz) {
    // The source clock has plenty in hand, 250 MHz against 12, and mustn't decide the answer; the
    // divided clock's figure does. In the second clock's board entry, true marks a clock that a
    // register divides, and the last value is the clock that register takes.
    const BuildRun run = placedRun(
        {}, {{"CLK$SB_IO_IN_$glb_clk", 250, 12, std::nullopt, 12, BuildReport::ClockTiming::BoardClock{"CLK", 12}},
             {"half_$glb_clk", achievedMHz.value_or(0), 12, std::nullopt, std::nullopt,
              BuildReport::ClockTiming::BoardClock{"CLK", 12, true, std::nullopt, std::nullopt, "CLK"}}});
    return ProblemExplainer::explain(divided, {achievedMHz ? &run : nullptr, nullptr, nullptr, {}})->advice;
  };
  EXPECT_TRUE(advice(std::nullopt).ends_with(
      "Set Build ▸ Clock to the frequency the register makes, or, where the logic reaches the frequency of the clock "
      "the register takes with a tenth in hand, clock the logic from that clock and let the register drive a clock "
      "enable instead: nextpnr then times the logic at that clock's frequency, which it knows, and the clock needs no "
      "global buffer of its own."));
  // The logic reaches 9.56 MHz, less than the 12 MHz it would be timed at on the register's own
  // clock. The enable is then named only to say that it doesn't help, with the figure that shows
  // why.
  EXPECT_TRUE(advice(9.56).ends_with("Set Build ▸ Clock to the frequency the register makes. A clock enable on “CLK” "
                                     "doesn't help: nextpnr would time the logic at “CLK”'s 12 MHz, which it doesn't "
                                     "reach with a tenth in hand (it reaches 9.56 MHz)."))
      << advice(9.56);
  // A tenth below 95 MHz is 85.5, well above the 12 MHz of the source clock, so the enable is
  // offered without a condition, and the clock is given by name and frequency.
  EXPECT_TRUE(advice(95).ends_with("Set Build ▸ Clock to the frequency the register makes, or clock the logic from "
                                   "“CLK” (12 MHz, which it reaches with a tenth in hand) and let the register drive a "
                                   "clock enable instead: nextpnr then times the logic at that clock's frequency, "
                                   "which it knows, and the clock needs no global buffer of its own."))
      << advice(95);
}

// The passed-over note tells the user to empty Build ▸ Clock only where
// the setting times nothing else: beside a divided clock it is what times
// that one, and emptying it would leave it at nextpnr's default.
TEST(ProblemExplainer, APassedOverSettingIsKeptWhereItTimesADividedClock) {
  const auto passedOver = problem(Code::clockPassedOver, "Project Settings ▸ Build ▸ Clock (3 MHz) is passed over for "
                                                         "clk (12 MHz, pin 35): the board's oscillator runs it there.");
  // Not const, because the test changes the run between its two calls. It starts with a place and
  // route report that holds no diagnostics.
  BuildRun run = placedRun({}, {});
  // The context points to the run and doesn't copy it, so the diagnostic added below is seen by
  // the second call without building the context again.
  ProblemExplainer::Context context{&run, nullptr, nullptr, {}};
  EXPECT_NE(ProblemExplainer::explain(passedOver, context)->advice.find("Empty the setting"), std::string::npos);
  // This alone turns the advice around. The explainer looks through the run's other diagnostics
  // for a divided clock, so the answer to one problem depends on another being reported beside it.
  run.reports.front().diagnostics.push_back(problem(Code::dividedClock, "“half” is a clock a register makes."));
  const auto advice = ProblemExplainer::explain(passedOver, context)->advice;
  EXPECT_EQ(advice.find("Empty the setting"), std::string::npos) << advice;
  // Checking that the old advice is gone isn't enough: the user has to be told what value to keep
  // there instead.
  EXPECT_NE(advice.find("keep it at that clock's frequency"), std::string::npos) << advice;
}

// A clock constraint whose net the design lacks opens the line that gives
// it its frequency, in whichever constraints file holds it.
TEST(ProblemExplainer, AClockNetMissingOpensTheLineThatTimesIt) {
  // The clock's constraints are in the second file on purpose. An explainer that looked into the
  // first file alone would find nothing for CLK there.
  ProblemExplainer::Context context{nullptr, nullptr, nullptr, {"constraints/aa_leds.pcf", "constraints/clocks.pcf"}};
  context.constraintsTexts["constraints/aa_leds.pcf"] = "set_io led 11\n";
  context.constraintsTexts["constraints/clocks.pcf"] = "set_io CLK 35\nset_frequency CLK 12\nset_io BTN 10\n";
  const auto opened = [&](std::string_view net) {
    return ProblemExplainer::explain(problem(Code::clockNetMissing, "The constraints give \u201c" + std::string(net) +
                                                                        "\u201d a clock frequency, but the design has "
                                                                        "no net of that name, so nextpnr ignored it."),
                                     context)
        ->fixes;
  };
  EXPECT_EQ(opened("CLK"), (std::vector{ProblemFix{ProblemFix::Open{"constraints/clocks.pcf", 1}}}));
  // BTN does appear in the second file, but with a pin and no frequency. A pin line isn't taken
  // for a timing line, and the fallback carries no line number, as there is no place in the file
  // to show.
  EXPECT_EQ(opened("BTN"), (std::vector{ProblemFix{ProblemFix::Open{"constraints/aa_leds.pcf", std::nullopt}}}))
      << "no frequency of that name: the first file";
}

// Every port without a pin gets the board's line for it renamed, from
// whichever constraints file holds it, each line for one port only and the
// same name in other letters first; a port with no such line is given one
// at the first file's end.
TEST(ProblemExplainer, EveryPortWithoutAPinRenamesItsLineInAnyConstraintsFile) {
  ProblemExplainer::Context context{
      nullptr, nullptr, nullptr, {"constraints/aa_leds.pcf", "constraints/icebreaker.pcf"}};
  // The line for “led” gives pin 11 to a port of the design. That pin appears again in the other
  // file under LED1, so what counts as taken has to be worked out over all files together.
  context.constraintsTexts["constraints/aa_leds.pcf"] = "set_io -nowarn led 11\nset_io -nowarn DBG_PIN 4\n";
  context.constraintsTexts["constraints/icebreaker.pcf"] =
      "set_io -nowarn CLK 35\n"     // 1
      "set_io -nowarn BTN_N 10\n"   // 2
      "set_io -nowarn LED1 11\n";   // 3, the pin the design's led holds
  // The list holds both “clk” and “clk_12m”, which are alike enough to compete for the one CLK
  // line in the last case of this test.
  context.designPorts = std::set<std::string>{"clk", "clk_12m", "led", "btn", "dbg"};
  // Returns the explanation by value so that each case can check its headline, advice and fixes
  // from one call.
  const auto explain = [&](const std::string& message) {
    return *ProblemExplainer::explain(problem(Code::unconstrainedIO, message), context);
  };
  using Rename = ProblemFix::Rename;
  using Open = ProblemFix::Open;
  const std::string board = "constraints/icebreaker.pcf", leds = "constraints/aa_leds.pcf";

  // With one port in need there is one rename. The advice names the file, which the single-file
  // test above doesn't need to do, because here the reader couldn't tell which of the two is
  // meant.
  const auto one = explain("IO 'clk' is unconstrained in PCF (override this error with --pcf-allow-unconstrained)");
  EXPECT_EQ(one.fixes, (std::vector{ProblemFix{Rename{board, 1, "CLK", "clk"}}, ProblemFix{Open{board, 1}}}));
  EXPECT_EQ(one.advice, "The constraints file icebreaker.pcf gives pin 35 to “CLK” (line 1), a name the design "
                        "doesn't have: rename it to “clk” there rather than adding a second line for pin 35.");

  // The ports are matched to their lines one by one: CLK is “clk” in other letters, and BTN_N is
  // merely like “btn”. LED1 in the same file is left alone, as its pin belongs to “led”.
  const auto both = explain("Ports without a pin location: clk, btn.");
  EXPECT_EQ(both.headline, "Ports “clk” and “btn” have no pin assigned");
  EXPECT_EQ(both.advice, "The constraints file icebreaker.pcf gives pin 35 to “CLK” (line 1) and pin 10 to “BTN_N” "
                         "(line 2), names the design doesn't have: rename them to “clk” and “btn” there rather than "
                         "adding second lines for those pins.");
  // One button for each rename in the order of the message, followed by a single open fix. It goes
  // to the first line to be renamed, since no port is left that needs a new line.
  EXPECT_EQ(labels(both.fixes), (std::vector<std::string>{"Rename “CLK” to “clk”", "Rename “BTN_N” to “btn”",
                                                          "Open icebreaker.pcf, Line 1"}));

  // “clk_12m” comes first in the message and would take the CLK line if ports were served in
  // order. The exact name has to be settled before the merely similar ones, which leaves “clk_12m”
  // without a line.
  const auto some = explain("Ports without a pin location: clk_12m, clk, dbg.");
  EXPECT_EQ(some.fixes, (std::vector{ProblemFix{Rename{board, 1, "CLK", "clk"}},
                                     ProblemFix{Rename{leds, 2, "DBG_PIN", "dbg"}}, ProblemFix{Open{leds, 3}}}))
      << "the line goes to the port of its name, and once only";
  // The renames are in two files, so each line number is given with its file's name. The sentence
  // for the port that is left over follows at the end.
  EXPECT_EQ(some.advice, "The constraints files give pin 35 to “CLK” (icebreaker.pcf, line 1) and pin 4 to “DBG_PIN” "
                         "(aa_leds.pcf, line 2), names the design doesn't have: rename them to “clk” and “dbg” there "
                         "rather than adding second lines for those pins. Add a pin for “clk_12m” to the constraints "
                         "file, or remove it from the top module.");
}

// The title shortens absolute and relative paths alike to the file's name, and leaves out the line
// where there is none. The fix itself keeps the whole path.
TEST(ProblemFix, LabelsNameTheLastPathComponent) {
  // The line number is written without a thousands separator, which a number formatted for the
  // user's language might add.
  EXPECT_EQ((ProblemFix{ProblemFix::Open{"/a/b/top.v", 1234}}.label()), "Open top.v, Line 1234");
  EXPECT_EQ((ProblemFix{ProblemFix::Open{"rel/x.pcf", std::nullopt}}.label()), "Open x.pcf");
  EXPECT_EQ(ProblemFix{ProblemFix::Toolchains{}}.label(), "Toolchain Settings…");
  // The line takes part in the comparison. Without that, the tests that compare whole fixes
  // wouldn't notice a fix that opens the right file at the wrong place.
  EXPECT_NE((ProblemFix{ProblemFix::Open{"a", 1}}), (ProblemFix{ProblemFix::Open{"a", std::nullopt}}));
}

// A write the wall stopped offers the setting that lets it through, marked
// in the sheet, only where that setting would: a testbench's write in a
// folder of the project, while the project keeps its testbenches to their
// outputs. The sentence says the same as the button.
struct RefusalRow {
  // A row that leaves out the last two values describes a project with the setting off and expects
  // no offer. That is the normal case, so a row has to ask for the button explicitly.
  const char* name;
  WriteWall::Run run;
  WriteWall::Trusted trusted;
  WriteWall::Stopped write;
  bool projectLetsTestbenchesWrite = false;
  bool offersSetting = false;
};

// The suite crosses two components. The diagnostic isn't written by hand but comes from
// WriteWallProblems, so its message and the explainer's button are tested as they work together.
class WriteRefusalFix : public testing::TestWithParam<RefusalRow> {};

TEST_P(WriteRefusalFix, OffersTheSettingOnlyWhereItLetsTheWriteThrough) {
  const auto& row = GetParam();
  WriteWall wall;
  // The folder that the rows' absolute paths are judged against. Paths in the table repeat it
  // literally, so changing it here turns the rows inside the project into rows outside it.
  wall.project = "/work/blinky";
  wall.run = row.run;
  wall.trusted = row.trusted;
  const auto diagnostic = WriteWallProblems::stopped(wall, row.write, "vvp", "vvp");
  Project project;
  // Otherwise the project has no simulation settings at all, which has to count as the setting
  // being off.
  if (row.projectLetsTestbenchesWrite) project.simulation = SimulationSettings{.testbenchesWriteFolders = true};
  // Only the project is given. Whether to offer the setting depends on the diagnostic and on the
  // project's own value, not on a run.
  const auto explanation = ProblemExplainer::explain(diagnostic, ProblemExplainer::Context{.project = &project});
  ASSERT_TRUE(explanation);
  const auto settings = std::ranges::find_if(explanation->fixes, [](const ProblemFix& fix) {
    return std::holds_alternative<ProblemFix::Settings>(fix.value);
  });
  // Compares presence with expectation in both directions, so an unwanted button fails as well as
  // a missing one. Being fatal, it also guarantees that the iterator is valid further down
  // whenever the row expects an offer.
  ASSERT_EQ(settings != explanation->fixes.end(), row.offersSetting) << diagnostic.message;
  const bool named = diagnostic.message.find("Let Testbenches Write") != std::string::npos;
  // The message may name the setting without a button to go with it. That is the row
  // SettingOnButTrustWaits: the setting is on already, so switching it on can't be the remedy, yet
  // the sentence still has to mention it.
  EXPECT_EQ(named, row.offersSetting || row.projectLetsTestbenchesWrite) << diagnostic.message;
  // Without an offer the search ended at end(), which mustn't be read.
  if (!row.offersSetting) return;
  // The fix carries the tab and the name of the setting within it, which is what lets the sheet
  // mark the right one. Both are compared.
  EXPECT_EQ(std::get<ProblemFix::Settings>(settings->value),
            (ProblemFix::Settings{ProjectSettingsTab::general, "testbenchesWriteFolders"}));
}

using Run = WriteWall::Run;
using Trusted = WriteWall::Trusted;
// A write whose given path and resolved path are the same, with no flag set. That combination is
// how the last test tells a write stopped by the kernel from the other outcomes.
WriteWall::Stopped stoppedAt(std::string path) { return {.path = path, .resolved = path}; }

// A write has to pass several conditions for the offer. It must be a testbench's, in a folder
// below the project's root, with no dot entry on the way (.git, or .vscode further down) and not
// to a .quarnel file. The path /work/blinky/../other/x.txt begins with the project's folder as
// text but leaves it, so comparing beginnings wouldn't be enough. Each refused row breaks one of
// these conditions or has the wider permission already.
INSTANTIATE_TEST_SUITE_P(
    ProblemExplainer, WriteRefusalFix,
    testing::Values(
        RefusalRow{"TestbenchInAFolder", Run::testbench, Trusted::no, stoppedAt("/work/blinky/src/table.txt"), false, true},
        RefusalRow{"RelativeInAFolder", Run::testbench, Trusted::no, stoppedAt("data/out.hex"), false, true},
        RefusalRow{"DotEntry", Run::testbench, Trusted::no, stoppedAt("/work/blinky/.git/sneaky")},
        RefusalRow{"DotEntryDeeper", Run::testbench, Trusted::no, stoppedAt("/work/blinky/src/.vscode/tasks.json")},
        RefusalRow{"ProjectFile", Run::testbench, Trusted::no, stoppedAt("/work/blinky/sub/blinky.quarnel")},
        RefusalRow{"AtTheRoot", Run::testbench, Trusted::no, stoppedAt("/work/blinky/notes.txt")},
        RefusalRow{"Outside", Run::testbench, Trusted::no, stoppedAt("/home/you/.bashrc")},
        RefusalRow{"OutOfItsFolder", Run::testbench, Trusted::no, stoppedAt("/work/blinky/../other/x.txt")},
        RefusalRow{"KeptBack", Run::testbench, Trusted::yes,
                   {.path = ".git/sneaky", .resolved = ".git/sneaky", .keptBack = true}},
        RefusalRow{"WidenedAlready", Run::testbench, Trusted::yes, stoppedAt("/home/you/x.txt")},
        RefusalRow{"ABuildsTools", Run::tools, Trusted::no, stoppedAt("/work/blinky/src/x.v")},
        RefusalRow{"SettingOnButTrustWaits", Run::testbench, Trusted::no, stoppedAt("/work/blinky/src/table.txt"), true,
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// The explanation says what the wall did with the write: the kernel stopped
// it, Quarnel kept what the run wrote in its layer out of the project, the
// project kept a change made meanwhile, or nothing came back; only a stop
// says the kernel stopped it. A run the user stopped is no error: the
// project is as it was on purpose, while one whose files didn't fit is.
TEST(ProblemExplainer, AWriteWallProblemSaysWhatTheWallDidWithTheWrite) {
  WriteWall wall;
  wall.project = "/work/blinky";
  wall.run = Run::testbench;
  // The wider permission is given, so a write that is refused here has a reason other than the
  // setting. This keeps the texts below free of the offer tested above.
  wall.trusted = Trusted::yes;
  // The severity defaults to error, and the cases that expect a warning say so. The two held-apart
  // cases differ in their reason alone: ProjectLayer's own text for a stopped run makes a warning,
  // while a full disk stays an error under the same title.
  const struct {
    WriteWall::Stopped write;
    const char* title;
    const char* says;
    BuildDiagnostic::Severity severity = BuildDiagnostic::Severity::error;
  } cases[] = {
      {stoppedAt("/home/you/x.txt"), "vvp tried to write where a run may not", "The kernel stopped this write"},
      {{.path = ".hidden", .resolved = ".hidden", .keptBack = true}, "vvp wrote what a run may not keep",
       "Quarnel kept it out of the project when the run ended"},
      {{.path = "data/a.txt", .resolved = "data/a.txt", .changedOutside = true, .copy = "build/run-copies/data/a.txt"},
       "vvp wrote a file that changed in the project meanwhile", "the project keeps that change",
       BuildDiagnostic::Severity::warning},
      {{.copy = "build/run-copies/vvp-1", .heldApart = true, .reason = std::string(ProjectLayer::stoppedReason)},
       "vvp brought nothing back into the project", "A run that was stopped", BuildDiagnostic::Severity::warning},
      {{.copy = "build/run-copies/vvp-1", .heldApart = true, .reason = "the project's disk is full (writing “a.v”)"},
       "vvp brought nothing back into the project", "A run that was stopped"},
  };
  // Each case goes through both steps, from the wall's record to a diagnostic and from there to an
  // explanation. The severity is decided in the first step, the headline and advice in the second.
  for (const auto& c : cases) {
    // Hides the helper function of the same name inside the loop, so a diagnostic can't be built
    // with it here.
    const auto problem = WriteWallProblems::stopped(wall, c.write, "vvp", "vvp");
    EXPECT_EQ(problem.severity, c.severity) << c.title;
    const auto explanation = ProblemExplainer::explain(problem, {});
    ASSERT_TRUE(explanation) << c.title;
    EXPECT_EQ(explanation->headline, c.title);
    EXPECT_NE(explanation->advice.find(c.says), std::string::npos) << explanation->advice;
    // Works the expectation out from the write instead of storing it in each case. Equal paths
    // alone aren't enough: the kept-back write has them too, and the held-apart ones set neither
    // path, so the three flags have to be ruled out before the kernel may be named.
    EXPECT_EQ(explanation->advice.find("The kernel stopped") != std::string::npos, c.write.path == c.write.resolved &&
                                                                                    !c.write.keptBack &&
                                                                                    !c.write.changedOutside &&
                                                                                    !c.write.heldApart)
        << explanation->advice;
  }
}

}  // namespace
}  // namespace quarnel
