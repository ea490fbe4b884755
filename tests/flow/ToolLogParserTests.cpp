/*
 * Feeds tool output, both short made-up lines and recorded logs, to ToolLogParser and compares
 * what comes out. Each of its readers, for yosys, for nextpnr and for the packers, takes a whole
 * log and the tool's name and returns diagnostics; the nextpnr one also returns resource use and
 * clocks, and can be given the constraints file. The tests pin down three kinds of decision: which
 * lines count as messages, which file, line and code a message gets, and which texts are dropped
 * or reworded. Messages are compared word for word, so a change of wording in the parser needs the
 * same change here.
 */
#include "flow/ToolLogParser.hpp"

#include "BuildFixtures.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Code = BuildDiagnostic::Code;
using Severity = BuildDiagnostic::Severity;
using test::buildFixture;

// Builds an expected diagnostic. The member between line and tool is left empty, so comparing with
// it also demands that the parser fills in nothing there.
BuildDiagnostic diag(Severity s, std::string message, std::optional<std::string> file, std::optional<std::int64_t> line,
                     std::string tool, std::optional<Code> code) {
  return {s, std::move(message), std::move(file), line, std::nullopt, std::move(tool), code};
}

TEST(ToolLogParser, SplitsAtEveryLineBreak) {
  // In this literal "\ve" is a vertical tab and then e, and "\ff" a form feed and then f. The last
  // three kinds of break before "\n\n" take more than one byte in UTF-8, so a search for single
  // bytes would not find them.
  const std::string text = "a\nb\rc\r\nd\ve\ff\u0085g\u2028h\u2029i\n\nj";
  EXPECT_EQ(ToolLogParser::splitLines(text, false),
            (std::vector<std::string_view>{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}));
  // With true, empty lines are kept. "\r\n" is one break, so there is one empty line between a and
  // b, not three.
  EXPECT_EQ(ToolLogParser::splitLines("a\r\n\r\nb", true), (std::vector<std::string_view>{"a", "", "b"}));
  // The no-break space and the ideographic space are trimmed like blanks, but the space inside the
  // text stays.
  EXPECT_EQ(ToolLogParser::trim(" \t\u00A0x y\u3000 "), "x y");
}

TEST(ToolLogParser, InvalidBytesDoNotHideMessages) {
  // Neither byte is valid UTF-8 where it stands. Each turns into U+FFFD, while the location and
  // the message around it are still read.
  const auto d = ToolLogParser::yosys("src/caf\xE9.v:4: ERROR: syntax error, unexpected \xFF", "yosys");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].file, "src/caf\uFFFD.v");
  EXPECT_EQ(d[0].message, "syntax error, unexpected \uFFFD");
  // 0xC3 announces a second byte, but "(" can't be one. Only the first byte is replaced, so the
  // bracket isn't swallowed.
  EXPECT_EQ(ToolLogParser::pack("Error: bad \xC3(", "icepack").at(0).message, "bad \uFFFD(");
  // The character breaks off at the end of the text, after two of its four bytes; the message
  // still has to come through.
  EXPECT_EQ(ToolLogParser::nextpnr("ERROR: pin \xF0\x9F", "nextpnr-ice40", {}).diagnostics.size(), 1u);
}

TEST(ToolLogParser, YosysLocations) {
  // yosys gives a place as a line, a line with a column, or a range. All three must give the same
  // result, with just the starting line, 12.
  for (const char* line : {"src/top.v:12: ERROR: syntax error, unexpected TOK_ID",
                           "src/top.v:12.5-12.9: ERROR: syntax error, unexpected TOK_ID",
                           "src/top.v:12.5: ERROR: syntax error, unexpected TOK_ID"}) {
    EXPECT_EQ(ToolLogParser::yosys(line, "yosys"),
              std::vector{diag(Severity::error, "syntax error, unexpected TOK_ID", "src/top.v", 12, "yosys",
                               Code::syntaxError)})
        << line;
  }
}

TEST(ToolLogParser, YosysContinuationLines) {
  // Indented lines belong to the message above. They are trimmed and joined with line breaks,
  // until a line that isn't indented starts a new message.
  const auto one = ToolLogParser::yosys("ERROR: first\n\tsecond\n\t third  \nWarning: next", "yosys");
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one[0].message, "first\nsecond\nthird");
  EXPECT_EQ(one[1].message, "next");

  // An empty line ends the block. The indented text after it neither joins the old message nor
  // starts a new one, even though it reads "Warning:".
  const auto stopped = ToolLogParser::yosys("ERROR: first\n\tsecond\n\n\tWarning: after the gap", "yosys");
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(stopped[0].message, "first\nsecond");

  // Twelve continuation lines are taken after the first line, so part13 must be missing at the end
  // of the message.
  std::string longBlock = "ERROR: head";
  for (int i = 1; i <= 12; ++i) longBlock += "\n part" + std::to_string(i);
  longBlock += "\n part13";
  const auto capped = ToolLogParser::yosys(longBlock, "yosys");
  ASSERT_EQ(capped.size(), 1u);
  EXPECT_TRUE(capped[0].message.ends_with("part11\npart12"));
}

TEST(ToolLogParser, YosysSeeReference) {
  auto d = ToolLogParser::yosys("Warning: Driver conflict. See src/a.v:40.", "yosys");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].file, "src/a.v");
  EXPECT_EQ(d[0].line, 40);
  EXPECT_EQ(d[0].code, std::nullopt);
  // A "See file:line." counts as the message's place when it ends the text; with more words after
  // it, file and line stay empty.
  d = ToolLogParser::yosys("Warning: See src/a.v:40. And more", "yosys");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].file, std::nullopt);
  EXPECT_EQ(d[0].line, std::nullopt);
}

TEST(ToolLogParser, YosysDuplicatesAndIgnoredMessages) {
  // The repeated plain warning is dropped. The same text at a.v:1 and at a.v:2 counts as two more
  // messages, since the place is part of the comparison: four lines give 3.
  EXPECT_EQ(ToolLogParser::yosys("Warning: w\nWarning: w\na.v:1: Warning: w\na.v:2: Warning: w", "yosys").size(), 3u);
  // These warnings are dropped whole. Some are recognised by their text alone, with or without a
  // place at the end, while others also depend on the file they come from.
  for (const char* text : {
           "Warning: Yosys has only limited support for tri-state logic at the moment.",
           "Warning: Yosys has only limited support for tri-state logic at the moment. (src/tri.v:2)",
           "Warning: Feature 'write_xaiger2' is experimental.",
           "src/clocks/pll.v:3: Warning: Replacing floating point parameter x.y = 1",
           "Warning: Resizing cell port m.d.A_DO from 18 bits to 40 bits.",
           "Warning: Wire top.$auto$rtlil_bufnorm.cc:12:bufNormalize$34 [0] is used but has no driver.",
           "Warning: Replacing floating point parameter top.pll.CLKOUT0_DIVIDE_F = 10",
           "/usr/share/yosys/xilinx/brams.v:9: Warning: Range out of bounds on signal `\\PORT_A_WR_DATA'",
       })
    EXPECT_TRUE(ToolLogParser::yosys(text, "yosys").empty()) << text;
  // The same sentence is dropped for src/clocks/pll.v above but kept for src/top.v, so the path
  // decides here, not the text.
  EXPECT_EQ(ToolLogParser::yosys("src/top.v:3: Warning: Replacing floating point parameter x.y = 1", "yosys").size(),
            1u);
}

TEST(ToolLogParser, YosysUndefinedMacrosAndErrorDirectivesPointAtTheirLine) {
  // yosys 0.23 reads `error as a macro it doesn't know.
  for (const char* macro : {"error", "A_V_INCLUDED"}) {
    // The directive and the ordinary macro name must get the same code, and the message keeps
    // yosys's own wording, final dot included.
    const std::string line = std::string("src/b.v:2: ERROR: Unimplemented compiler directive or undefined macro `") +
                             macro + ".";
    EXPECT_EQ(ToolLogParser::yosys(line, "yosys"),
              std::vector{diag(Severity::error,
                               std::string("Unimplemented compiler directive or undefined macro `") + macro + ".",
                               "src/b.v", 2, "yosys", Code::undefinedMacro)})
        << macro;
  }
}

TEST(ToolLogParser, YosysCodes) {
  // Codes are given to errors: the same words in a warning get none.
  EXPECT_EQ(ToolLogParser::yosysCode("syntax error, x", Severity::warning), std::nullopt);
  EXPECT_EQ(ToolLogParser::yosysCode("Module `a' ... does not have a port named 'z'.", Severity::error),
            Code::missingPort);
  EXPECT_EQ(ToolLogParser::yosysCode("Assert `x' failed in passes/pmgen/xilinx_dsp.cc:12.", Severity::error),
            Code::dspStartValue);
  // An error that matches no known text has no code, and its message is still usable without one.
  EXPECT_EQ(ToolLogParser::yosysCode("Something else.", Severity::error), std::nullopt);
}

// yosys names the parent of a missing module's instance by its parameters' hash.
TEST(ToolLogParser, YosysMissingModulesReadWithoutTheirParametersHash) {
  const auto found = ToolLogParser::yosys(
      "ERROR: Module `\\picorv32' referenced in module `$paramod$5ab6c1e2\\picosoc' in cell `\\cpu' is not part of "
      "the design.\n",
      "yosys");
  ASSERT_EQ(found.size(), 1u);
  // The parser writes its own sentence from the three names and strips the leading backslashes, as
  // well as the "$paramod" part with its hash, so picosoc reads as it does in the source.
  EXPECT_EQ(found[0].message, "No source declares the module picorv32, which the instance cpu in picosoc needs.");
  EXPECT_EQ(found[0].code, BuildDiagnostic::Code::missingModule);
  EXPECT_TRUE(ToolLogParser::isMissingModuleText(found[0].message, "picorv32", "cpu"));
  // Names must match as a whole: "cp" is only the beginning of "cpu" and must not be found.
  EXPECT_FALSE(ToolLogParser::isMissingModuleText(found[0].message, "picorv32", "cp"));
}

TEST(ToolLogParser, YosysRealOutput) {
  EXPECT_EQ(ToolLogParser::yosys(buildFixture("yosys_syntax.log"), "yosys"),
            std::vector{diag(Severity::error,
                             "syntax error, unexpected TOK_ALWAYS, expecting ',' or '=' or ';' or '['",
                             "src/bad.v", 3, "yosys", Code::syntaxError)});
  // yosys names no place for this error, so file and line stay empty and the code alone tells what
  // kind it is.
  EXPECT_EQ(ToolLogParser::yosys(buildFixture("yosys_missingport.log"), "yosys"),
            std::vector{diag(Severity::error,
                             "Module `child' referenced in module `top' in cell `u0' does not have a port named 'z'.",
                             {}, {}, "yosys", Code::missingPort)});
  EXPECT_TRUE(ToolLogParser::yosys(buildFixture("yosys_tristate.log"), "yosys").empty());
}

TEST(ToolLogParser, NextpnrUtilisationAndClocks) {
  // Mixes rows and lines that must count with ones that must not: an earlier table, a row after
  // the table has ended, a repeated clock and numbers that can't be read.
  const std::string text =
      "Info: Device utilisation:\n"
      "Info:   OLD:   1/ 2     50%\n"
      "Info: Device utilisation:\n"
      "Info:   TRELLIS_SLICE:   120/12144     0%\n"
      "Info:   DCCA:     1/   56     1%\n"
      "Info: Max frequency for clock 'clk': 48.30 MHz (PASS at 12.00 MHz)\n"
      "Info:   LATE:     1/   56     1%\n"
      "Info: Max frequency for clock 'clk': 45.10 MHz (PASS at 12.00 MHz)\n"
      "Info: Max frequency for clock 'b': 1.2.3 MHz (PASS at 1..2 MHz)\n"
      "ERROR: Max frequency for clock 'clk': 9.80 MHz (FAIL at 12.00 MHz)\n"
      "Warning: Max frequency for clock 'clk': 9.80 MHz (FAIL at 12.00 MHz)\n";
  const auto out = ToolLogParser::nextpnr(text, "nextpnr-ecp5", std::nullopt);
  // A new "Device utilisation:" heading starts the table afresh, so OLD is gone. The first line
  // that isn't a row closes the table, so LATE is not added.
  EXPECT_EQ(out.resources, (std::vector<BuildReport::Resource>{{"TRELLIS_SLICE", 120, 12144}, {"DCCA", 1, 56}}));
  // The last figure for a clock wins, here 9.80 after 48.30 and 45.10, but the clock keeps its
  // first position. "1.2.3" can't be read and gives 0, and the target "1..2" gives none.
  EXPECT_EQ(out.clocks, (std::vector<BuildReport::ClockTiming>{{"clk", 9.8, 12.0}, {"b", 0, std::nullopt}}));
  ASSERT_EQ(out.diagnostics.size(), 2u);
  // The failed clock is a message both as an error and as a warning, but only the error carries
  // the code.
  EXPECT_EQ(out.diagnostics[0].code, Code::timingFailed);
  EXPECT_EQ(out.diagnostics[1].severity, Severity::warning);
  EXPECT_EQ(out.diagnostics[1].code, std::nullopt);
}

TEST(ToolLogParser, NextpnrDroppedMessagesDependOnTool) {
  // What is noise differs between the nextpnr programs: of the same four lines two are kept for
  // ecp5, and one each for himbaechel and xilinx. The exact program name therefore has to be
  // passed in.
  const std::string text = "ERROR: Found multiple clock constraints on net clk\n"
                           "Warning: CI const out of range. Set to default\n"
                           "WARNING: ignoring unsupported XDC option '-name' here\n"
                           "ERROR: route_arc: net x took 500 iterations\n";
  EXPECT_EQ(ToolLogParser::nextpnr(text, "nextpnr-ecp5", std::nullopt).diagnostics.size(), 2u);
  EXPECT_EQ(ToolLogParser::nextpnr(text, "nextpnr-himbaechel", std::nullopt).diagnostics.size(), 1u);
  EXPECT_EQ(ToolLogParser::nextpnr(text, "nextpnr-xilinx", std::nullopt).diagnostics.size(), 1u);
}

TEST(ToolLogParser, NextpnrPlaces) {
  auto d = ToolLogParser::nextpnr("ERROR: bad thing (on line 7)", "nextpnr-ice40", "board.pcf").diagnostics;
  EXPECT_EQ(d.at(0).file, "board.pcf");
  EXPECT_EQ(d.at(0).line, 7);
  d = ToolLogParser::nextpnr("ERROR: bad thing (on line 7)", "nextpnr-ice40", std::nullopt).diagnostics;
  EXPECT_EQ(d.at(0).file, std::nullopt);
  EXPECT_EQ(d.at(0).line, 7);
  // A file named in the message itself goes before the one passed in: top.lpf, not x.lpf.
  d = ToolLogParser::nextpnr("ERROR: failed to parse LPF file 'top.lpf'", "nextpnr-ecp5", "x.lpf").diagnostics;
  EXPECT_EQ(d.at(0).file, "top.lpf");
  EXPECT_EQ(d.at(0).line, std::nullopt);
}

TEST(ToolLogParser, AFrequencyForANetTheDesignLacksIsAProblemThatSaysSo) {
  const auto d = ToolLogParser::nextpnr("Warning: net 'clk' does not exist in design, ignoring clock constraint\n",
                                        "nextpnr-ice40", "board.pcf")
                     .diagnostics;
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].severity, BuildDiagnostic::Severity::warning);
  // nextpnr's own words are replaced by a sentence that says what to do. The severity stays a
  // warning, and it still gets a code, unlike the warnings in the table of the next test.
  EXPECT_EQ(d[0].message,
            "The constraints give \u201cclk\u201d a clock frequency, but the design has no net of that name, so "
            "nextpnr ignored it: name the clock as the design does (letter case counts).");
  EXPECT_EQ(d[0].code, BuildDiagnostic::Code::clockNetMissing);
}

TEST(ToolLogParser, NextpnrCodes) {
  // Rows with almost the same text show where order matters: "no BELs remaining" generally means
  // that the design doesn't fit, but for a BUFR it has a code of its own. The two spellings of
  // "unconstrained IO" show that letter case must not decide.
  const std::pair<const char*, std::optional<Code>> cases[] = {
      {"package does not have a pin named '999' (on line 9)", Code::pinNotInPackage},
      {"Pin Z9 not found", Code::pinNotInPackage},
      {"IO x uses pin A1 which does not exist for package CABGA381", Code::pinNotInPackage},
      {"Unknown location 'X1Y1'", Code::pinNotInPackage},
      {"Unable to place cell 'x', no BELs remaining to implement cell type 'BUFR_BUFR'", Code::missingBUFR},
      {"Unable to place cell 'x', no BELs remaining to implement cell type 'ICESTORM_LC'", Code::doesNotFit},
      {"Unconstrained IO: led", Code::unconstrainedIO},
      {"FIXME: unconstrained IO not supported", Code::unconstrainedIO},
      {"IO 'led[3]' is unconstrained in PCF (override this error with --pcf-allow-unconstrained)",
       Code::unconstrainedIO},
      {"Bank 2 has incompatible IO voltages", Code::bankStandardConflict},
      {"Failed to route net clk using dedicated routing.", Code::clockNotOnClockPin},
      {"PLL 'u_top.u_pll_48m.uut' clock input 'clk$SB_IO_IN' can only drive PLL", Code::padFeedsOnlyPLL},
      {"PLL 'u_top.u_pll_25m.uut' couldn't be placed anywhere, no suitable BEL found.", Code::pllsUsedUp},
      {"Loading PCF failed.", std::nullopt},
  };
  // Each text is tried twice: as an error it gets the code in its row, and as a warning it gets
  // none.
  for (const auto& [message, code] : cases) {
    EXPECT_EQ(ToolLogParser::nextpnrCode(message, Severity::error), code) << message;
    EXPECT_EQ(ToolLogParser::nextpnrCode(message, Severity::warning), std::nullopt) << message;
  }
}

TEST(ToolLogParser, NextpnrLegalPlacementNeedsAnOverfullRow) {
  // This error alone doesn't say that the device is full, so the parser looks at the utilisation
  // table before it. With 9 of 8 used it gets the code; otherwise it gets none.
  const std::string message = "ERROR: Unable to find legal placement for cell 'x'\n";
  const std::string full = "Info: Device utilisation:\nInfo:   LUT4:   9/ 8   112%\n" + message;
  // The DSP row uses 1 of 0. A row with nothing available doesn't count as overfull, although 1 is
  // more than 0.
  const std::string fits = "Info: Device utilisation:\nInfo:   LUT4:   7/ 8   87%\nInfo:   DSP:   1/ 0   0%\n" + message;
  EXPECT_EQ(ToolLogParser::nextpnr(full, "nextpnr-ecp5", std::nullopt).diagnostics.at(0).code, Code::doesNotFit);
  EXPECT_EQ(ToolLogParser::nextpnr(fits, "nextpnr-ecp5", std::nullopt).diagnostics.at(0).code, std::nullopt);
}

TEST(ToolLogParser, NextpnrRealOutput) {
  const auto ok = ToolLogParser::nextpnr(buildFixture("pnr_ok.log"), "nextpnr-ice40", "counter.pcf");
  EXPECT_TRUE(ok.diagnostics.empty());
  ASSERT_EQ(ok.resources.size(), 6u);
  EXPECT_EQ(ok.resources[0], (BuildReport::Resource{"ICESTORM_LC", 27, 1280}));
  // The clock keeps the long name nextpnr gives it, suffix included.
  EXPECT_EQ(ok.clocks, (std::vector<BuildReport::ClockTiming>{{"clk$SB_IO_IN_$glb_clk", 194.33, 12.0}}));

  const auto timing = ToolLogParser::nextpnr(buildFixture("pnr_timing.log"), "nextpnr-ice40", "counter.pcf");
  ASSERT_EQ(timing.diagnostics.size(), 1u);
  EXPECT_EQ(timing.diagnostics[0].code, Code::timingFailed);
  EXPECT_EQ(timing.clocks.at(0).targetMHz, 500.0);

  const auto badPin = ToolLogParser::nextpnr(buildFixture("pnr_badpin.log"), "nextpnr-ice40", "badpin.pcf");
  ASSERT_EQ(badPin.diagnostics.size(), 2u);
  EXPECT_EQ(badPin.diagnostics[0], diag(Severity::error, "package does not have a pin named '999' (on line 9)",
                                        "badpin.pcf", 9, "nextpnr-ice40", Code::pinNotInPackage));
  // nextpnr's bare "Loading PCF failed." says neither what nor where.
  EXPECT_EQ(badPin.diagnostics[1],
            diag(Severity::error, "nextpnr couldn't load the constraints: the error before stops it (on line 9).",
                 "badpin.pcf", 9, "nextpnr-ice40", std::nullopt));
  // With no error before it, the message can't point to one and names the constraints file
  // instead, which is taken from the argument.
  const auto failedAlone = ToolLogParser::nextpnr("ERROR: Loading PCF failed.\n", "nextpnr-ice40", "pins/top.pcf");
  EXPECT_EQ(failedAlone.diagnostics.at(0).message, "nextpnr couldn't load the constraints file.");
  EXPECT_EQ(failedAlone.diagnostics.at(0).file, "pins/top.pcf");
  const auto afterPorts = ToolLogParser::nextpnr(
      "ERROR: IO 'DBG' is unconstrained in PCF (override this error with --pcf-allow-unconstrained)\n"
      "ERROR: Loading PCF failed.\n", "nextpnr-ice40", "top.pcf");
  EXPECT_EQ(afterPorts.diagnostics.back().message,
            "nextpnr couldn't load the constraints: the error before says why.");
  EXPECT_EQ(afterPorts.diagnostics.back().line, std::nullopt);

  const auto unmatched = ToolLogParser::nextpnr(buildFixture("pnr_unmatched.log"), "nextpnr-ice40", "unmatched.pcf");
  EXPECT_EQ(unmatched.diagnostics, std::vector{diag(Severity::warning, "unmatched constraint 'nosuch' (on line 10)",
                                                    "unmatched.pcf", 10, "nextpnr-ice40", std::nullopt)});

  const auto unconstrained =
      ToolLogParser::nextpnr(buildFixture("pnr_unconstrained.log"), "nextpnr-ice40", "unconstrained.pcf");
  EXPECT_EQ(unconstrained.diagnostics.at(0).code, Code::unconstrainedIO);
  // When nextpnr is told to allow unconstrained pins, the message arrives as a warning and must
  // stay one.
  const auto allowed =
      ToolLogParser::nextpnr(buildFixture("pnr_unconstrained_allowed.log"), "nextpnr-ice40", "unconstrained.pcf");
  EXPECT_EQ(allowed.diagnostics.at(0).severity, Severity::warning);

  const auto big = ToolLogParser::nextpnr(buildFixture("pnr_big.log"), "nextpnr-ice40", std::nullopt);
  // Use beyond the device is reported as it is, 2677 of 1280, and not cut to the number available.
  EXPECT_EQ(big.resources.at(0), (BuildReport::Resource{"ICESTORM_LC", 2677, 1280}));
  EXPECT_EQ(big.diagnostics.back().code, Code::doesNotFit);
}

TEST(ToolLogParser, PackerLines) {
  // Ten lines give four diagnostics. Spaces and the "Error:" prefix are removed, and a Python
  // exception keeps its name. An empty "error:", the spellings "Fatal Error:" and "FATAL ERROR:"
  // and the two lines from Python's warnings are passed over, and the repeated "Cannot open file"
  // is counted once.
  const auto d = ToolLogParser::pack(
      "  Error: Cannot open file  \nValueError: bad bank\nerror:\nFatal Error: x\n"
      "FATAL error: y\nFATAL ERROR: z\nlib.py:3: UserWarning: Error: no\nwarnings.warn(\"Error: no\")\n"
      "Error: IO_TYPE conflict on bank 3\nError: Cannot open file\n",
      "ecppack");
  EXPECT_EQ(d, (std::vector{diag(Severity::error, "Cannot open file", {}, {}, "ecppack", {}),
                            diag(Severity::error, "ValueError: bad bank", {}, {}, "ecppack", {}),
                            diag(Severity::error, "y", {}, {}, "ecppack", {}),
                            diag(Severity::error, "IO_TYPE conflict on bank 3", {}, {}, "ecppack",
                                 Code::bankStandardConflict)}));
  // The recorded packer log must come down to this one message, with no place and no code.
  EXPECT_EQ(ToolLogParser::pack(buildFixture("icepack_missing.log"), "icepack"),
            std::vector{diag(Severity::error, "Failed to open input file.", {}, {}, "icepack", {})});
}

}  // namespace
}  // namespace quarnel
