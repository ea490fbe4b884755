/*
 * Checks how constraint files and tool scripts are split into tokens, dialect by dialect. The
 * helper lexed runs the lines of a case through one lexer, hands each line's end state to the
 * next, and prints tokens and final state as one string, so a case covers both the tokens and what
 * carries over a line break. The later tests check the number syntax and a state value the lexer
 * doesn't produce itself.
 */
#include "design/CommandLexer.hpp"

#include "design/Language.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quarnel {
namespace {

// Each byte becomes one UTF-16 unit, so token offsets can index the narrow line again; this holds
// for ASCII cases only.
std::u16string wide(std::string_view s) { return {s.begin(), s.end()}; }

// The tokens of lines lexed in order, as "kind:text" joined by spaces, lines
// by " | ", with the last end state after "=>".
std::string lexed(Language language, std::initializer_list<std::string_view> lines) {
  const auto lexer = lexerFor(language);
  std::string shown;
  // The default state stands for the start of a file, where the first word is in command position.
  LexerState state;
  for (std::string_view line : lines) {
    // An empty line in the middle adds a separator and nothing else, which is why the string over
    // three lines shows two bars in a row.
    if (!shown.empty()) shown += " | ";
    const auto result = lexer->lex(wide(line), state);
    for (std::size_t i = 0; i < result.tokens.size(); ++i) {
      const Token& t = result.tokens[i];
      if (i) shown += ' ';
      // The kind's numeric value indexes the table of JSON names, so that table must list the
      // kinds in the order of the enum.
      shown += std::string(jsonNames(TokenKind{})[std::size_t(t.kind)].second) + ":" +
               std::string(line.substr(std::size_t(t.location), std::size_t(t.length)));
    }
    state = result.endState;
  }
  return shown + " => " + std::to_string(state.rawValue);
}

TEST(CommandLexerTest, EachDialectTokenizesItsCommands) {
  using enum Language;
  struct Case {
    Language language;
    std::initializer_list<std::string_view> lines;
    std::string_view expected;
  };
  // Command position decides what is a keyword: in "x set_io" the second word is a plain
  // identifier, and after a semicolon the next word counts as a command again. A Tcl backslash at
  // the line end keeps the command open, so "set" on the next line is an identifier, and a keyword
  // again one line later. An open quote carries over in Tcl, with end state 1, but not in PCF,
  // where the next line starts afresh.
  for (const Case& c : std::initializer_list<Case>{
           {pcf, {"set_io -nowarn led 12 # LED"}, "keyword:set_io attribute:-nowarn identifier:led number:12 comment:# LED => 0"},
           {pcf, {"set_io --warn-no-port CLK 35"}, "keyword:set_io attribute:--warn-no-port identifier:CLK number:35 => 0"},
           {pcf, {"set_io a 1; set_io b 2"}, "keyword:set_io identifier:a number:1 punctuation:; keyword:set_io identifier:b number:2 => 0"},
           {pcf, {"x set_io"}, "identifier:x identifier:set_io => 0"},
           {lpf, {"LOCATE COMP \"led\" SITE \"B2\";"}, "keyword:LOCATE keyword:COMP string:\"led\" keyword:SITE string:\"B2\" punctuation:; => 0"},
           {lpf, {"IOBUF PORT \"a\" IO_TYPE=LVCMOS33;"},
            "keyword:IOBUF keyword:PORT string:\"a\" attribute:IO_TYPE operator:= identifier:LVCMOS33 punctuation:; => 0"},
           {lpf, {"# c", "// c"}, "comment:# c | comment:// c => 0"},
           {cst, {"#x // c"}, "identifier:#x comment:// c => 0"},
           {ccf, {"Net \"a\" Loc = \"P1\" | SLEW=fast;"},
            "keyword:Net string:\"a\" keyword:Loc operator:= string:\"P1\" punctuation:| attribute:SLEW operator:= identifier:fast punctuation:; => 0"},
           {sdc, {"create_clock -period 10 [get_ports clk]"},
            "keyword:create_clock attribute:-period number:10 punctuation:[ keyword:get_ports identifier:clk punctuation:] => 0"},
           {tcl, {"puts $::env(HOME) ${a b} $"}, "keyword:puts directive:$::env(HOME) directive:${a b} punctuation:$ => 0"},
           {tcl, {"# note", "set a 1; # note", "puts #x"}, "comment:# note | keyword:set identifier:a number:1 punctuation:; comment:# note | keyword:puts identifier:#x => 0"},
           {tcl, {"if {$a >= 1} then {puts a} else {puts b}"},
            "keyword:if punctuation:{ directive:$a operator:>= number:1 punctuation:} keyword:then punctuation:{ keyword:puts "
            "identifier:a punctuation:} keyword:else punctuation:{ keyword:puts identifier:b punctuation:} => 0"},
           {tcl, {"set a 1 \\", "set b", "set c"}, "keyword:set identifier:a number:1 punctuation:\\ | identifier:set identifier:b | keyword:set identifier:c => 0"},
           {tcl, {"puts \"one", "", "two\" x"}, "keyword:puts string:\"one |  | string:two\" identifier:x => 0"},
           {tcl, {"puts \"one"}, "keyword:puts string:\"one => 1"},
           {tcl, {"puts \"a\\\"b\""}, "keyword:puts string:\"a\\\"b\" => 0"},
           {pcf, {"set_io \"one", "two\""}, "keyword:set_io string:\"one | identifier:two string:\" => 0"},
           {yosysScript, {"read_verilog -sv top.v; synth_ice40 -top top"},
            "keyword:read_verilog attribute:-sv identifier:top.v punctuation:; keyword:synth_ice40 attribute:-top identifier:top => 0"},
       }) {
    EXPECT_EQ(lexed(c.language, c.lines), c.expected) << *c.lines.begin();
  }
}

TEST(CommandLexerTest, NumbersAreSignedDecimalsWithAnOptionalExponent) {
  for (std::string_view yes : {"10", "-5", "+0.5", "1.", ".5", "2.5e-3", "1E6"}) EXPECT_TRUE(CommandLexer::isNumber(wide(yes))) << yes;
  // The whole text must be a number, so a unit, a second point, a hex prefix or an exponent
  // without digits rules it out.
  for (std::string_view no : {"-", ".", "1e", "1.2.3", "0x10", "10ns", "e5", ""}) EXPECT_FALSE(CommandLexer::isNumber(wide(no))) << no;
}

TEST(CommandLexerTest, AStateItNeverProducesReadsAsAContinuedCommand) {
  const auto lexer = lexerFor(Language::tcl);
  // State 2 is the continued command, so 7 must give the same tokens and the same end state as 2;
  // "set" then reads as an argument, not as a keyword.
  EXPECT_EQ(lexer->lex(u"set x", {7}), lexer->lex(u"set x", {2}));
  EXPECT_EQ(lexer->lex(u"set x", {7}).tokens.front().kind, TokenKind::identifier);
}

}  // namespace
}  // namespace quarnel
