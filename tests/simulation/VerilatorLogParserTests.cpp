/*
 * Checks the way from Verilator's log text to build diagnostics. Parsing splits the text into
 * findings that keep the paths as logged; judging then maps each path back to a project source and
 * drops the finding, keeps it or lowers it to info. The last test covers the small readers that
 * pull a signal name, a pair of widths or an operator out of a message's wording.
 */
#include "simulation/VerilatorLogParser.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Parser = VerilatorLogParser;
using Finding = Parser::Finding;
using S = BuildDiagnostic::Severity;
using C = BuildDiagnostic::Code;

Finding warning(std::string code, std::string message, std::string file = "src/top.v") {
  return {false, std::move(code), std::move(file), 4, 12, std::move(message)};
}

// The log mixes what has to be kept with what has to go. The repeated WIDTH message counts once,
// the indented continuation lines and the closing "Exiting due to" line give no finding, and
// trailing blanks and the carriage return are cut from the message.
TEST(VerilatorLogParser, ReadsMessagesOnce) {
  const auto findings = Parser::parse(
      "%Warning-WIDTH: top.v:4:12: Operator ASSIGNW expects 1 bits on the Assign RHS, but Assign RHS's VARREF 'a' generates 8 bits.\n"
      "                          : ... In instance top\n"
      "    4 |   assign w = a;\n"
      "      |            ^\n"
      "%Warning-WIDTH: top.v:4:12: Operator ASSIGNW expects 1 bits on the Assign RHS, but Assign RHS's VARREF 'a' generates 8 bits.\n"
      "%Error: cfg.vlt:3:1: Unknown Error Code: PROCASSINIT  \r\n"
      "%Warning: no place here\n"
      "%Error: Exiting due to 1 error(s)\n"
      "%Error-PINMISSING: t.v:99999999999999999999:2: Cell has missing pin: 'x'\n");
  // Findings come in log order. A missing code or place is an empty optional, not an empty string
  // or zero. The line number that overflows is dropped alone: its file and its column 2 survive.
  const std::vector<Finding> expected{
      {false, "WIDTH", "top.v", 4, 12,
       "Operator ASSIGNW expects 1 bits on the Assign RHS, but Assign RHS's VARREF 'a' generates 8 bits."},
      {true, std::nullopt, "cfg.vlt", 3, 1, "Unknown Error Code: PROCASSINIT"},
      {false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "no place here"},
      {true, "PINMISSING", "t.v", std::nullopt, 2, "Cell has missing pin: 'x'"},
  };
  EXPECT_EQ(findings, expected);
}

TEST(VerilatorLogParser, JudgesFindings) {
  // The key is the path of a copy as the log names it, the value the source it stands for. A path
  // under build/.lint that is not in the map yields no diagnostic, while a plain src/top.v passes
  // without an entry.
  const Parser::PathMap map{{"build/.lint/src/top.v", "src/top.v"}};
  const std::string eq = "Operator EQ expects 8 bits on the RHS, but RHS's VARREF 'b' generates 4 bits.";
  const std::string constant = "Operator ADD expects 8 bits on the RHS, but RHS's CONST '4'h3' generates 4 bits.";
  const std::string replicate = "Operator ASSIGN expects 8 bits on the Assign RHS, but Assign RHS's REPLICATE generates 4 bits.";
  // An empty expected value means the finding is dropped. Outside strict mode, width messages
  // about an EQ operator or a CONST operand are dropped, but one whose text names no operator
  // stays. In strict mode EQ comes back as a warning and REPLICATE as info. PINMISSING is info as
  // a warning yet stays an error as an error. An uncoded "syntax error" gets the syntaxError code;
  // with PINMISSING as its own code it gets none.
  const struct {
    std::string_view name;
    Finding finding;
    bool strict;
    std::optional<BuildDiagnostic> expected;
  } cases[] = {
      {"lint copy", warning("LATCH", "Latch", "build/.lint/src/top.v"), false,
       BuildDiagnostic{S::warning, "Latch", "src/top.v", 4, 12, "verilator", C::latch}},
      {"dot slash", warning("BLKSEQ", "Blocking", "./src/top.v"), false,
       BuildDiagnostic{S::warning, "Blocking", "src/top.v", 4, 12, "verilator", C::blockingInClockedLogic}},
      {"share folder", {true, std::nullopt, "/usr/share/yosys/ice40/cells_sim.v", 1, 1, "syntax error"}, false, std::nullopt},
      {"clocks", warning("UNUSEDSIGNAL", "x", "src/clocks/pll.v"), false, std::nullopt},
      {"unmapped copy", warning("UNUSEDSIGNAL", "x", "build/.lint/src/b.v"), false, std::nullopt},
      {"modmissing", {true, "MODMISSING", "src/top.v", 3, 1, "Cannot find file"}, false, std::nullopt},
      {"eq", warning("WIDTHTRUNC", eq), false, std::nullopt},
      {"eq strict", warning("WIDTHTRUNC", eq), true, BuildDiagnostic{S::warning, eq, "src/top.v", 4, 12, "verilator", C::widthMismatch}},
      {"const", warning("WIDTH", constant), false, std::nullopt},
      {"replicate strict", warning("WIDTHEXPAND", replicate), true,
       BuildDiagnostic{S::info, replicate, "src/top.v", 4, 12, "verilator", C::widthMismatch}},
      {"plain width", warning("WIDTHEXPAND", "too wide"), false,
       BuildDiagnostic{S::warning, "too wide", "src/top.v", 4, 12, "verilator", C::widthMismatch}},
      {"syntax", {true, std::nullopt, "src/top.v", 2, 3, "syntax error, unexpected '='"}, false,
       BuildDiagnostic{S::error, "syntax error, unexpected '='", "src/top.v", 2, 3, "verilator", C::syntaxError}},
      {"coded error", {true, "PINMISSING", "src/top.v", 2, 3, "syntax error"}, false,
       BuildDiagnostic{S::error, "syntax error", "src/top.v", 2, 3, "verilator", std::nullopt}},
      {"no file", {false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "odd"}, false,
       BuildDiagnostic{S::warning, "odd", std::nullopt, std::nullopt, std::nullopt, "verilator", std::nullopt}},
      {"unused", warning("UNUSED", "u"), false, BuildDiagnostic{S::info, "u", "src/top.v", 4, 12, "verilator", C::unusedSignal}},
      {"multidriven", warning("MULTIDRIVEN", "m"), false,
       BuildDiagnostic{S::warning, "m", "src/top.v", 4, 12, "verilator", C::multipleDrivers}},
      {"undriven", warning("UNDRIVEN", "d"), false,
       BuildDiagnostic{S::warning, "d", "src/top.v", 4, 12, "verilator", C::undrivenSignal}},
      {"pinmissing", warning("PINMISSING", "p"), false, BuildDiagnostic{S::info, "p", "src/top.v", 4, 12, "verilator", std::nullopt}},
      {"unusedparam", warning("UNUSEDPARAM", "p"), false,
       BuildDiagnostic{S::warning, "p", "src/top.v", 4, 12, "verilator", std::nullopt}},
  };
  for (const auto& c : cases) EXPECT_EQ(Parser::adjust(c.finding, map, c.strict), c.expected) << c.name;
  // The indexes depend on the order of the table: 0 and 1 are kept and 2, the share folder, is
  // dropped, which leaves two. A row inserted at the top changes which findings are counted here.
  EXPECT_EQ(Parser::findings({cases[0].finding, cases[2].finding, cases[1].finding}, map, false).size(), 2u);
}

// The name is the part after the last dot inside a pair of quotes; '..' has nothing after its last
// dot and is kept whole, and the lone apostrophe in "isn't" opens no name. Of "8 or 5 bits" the
// first number counts as the expected width. A number too large to hold makes the whole width
// result empty. The operator context pairs the operator with the kind of its operand, here EQ and
// CONST.
TEST(VerilatorLogParser, ReadsNamesWidthsAndOperators) {
  EXPECT_EQ(Parser::signalName("Signal is not used: 'top.u_core.count'"), "count");
  EXPECT_EQ(Parser::signalName("'..'"), "..");
  EXPECT_EQ(Parser::signalName("no quotes here, isn't it"), std::nullopt);
  EXPECT_EQ(Parser::widthMismatch("Operator ADD expects 8 or 5 bits on the LHS, but LHS's VARREF 'r' generates 16 bits."),
            (Parser::Widths{8, 16}));
  EXPECT_EQ(Parser::widthMismatch("expects 99999999999999999999 bits, generates 1 bits"), std::nullopt);
  EXPECT_EQ(Parser::operatorContext("Operator EQ expects 8 bits on the RHS, but RHS's CONST '4'h3' generates 4 bits."),
            (Parser::OperatorContext{"EQ", "CONST"}));
  EXPECT_EQ(Parser::operatorContext("too wide"), std::nullopt);
}

}  // namespace
}  // namespace quarnel
