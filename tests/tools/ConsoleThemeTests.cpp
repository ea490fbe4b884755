/*
 * Checks the two translations that turn a tool's console output into colours: a terminal colour
 * becomes a theme colour, and a line of text becomes a severity. The palette test calls the theme
 * directly with numbers from each range of the 256-colour palette. The severity cases form a table
 * that one parameterised test walks, so a new kind of tool message needs only a new row.
 */
#include "tools/ConsoleTheme.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Named = ConsoleTheme::Named;
using Severity = ConsoleTheme::Severity;
using Rgb = ConsoleColor::Rgb;

// The explicit cast is needed because braces refuse to narrow an int, and it wraps above 255, so
// pass 0 to 255 only.
ConsoleColor themeIndexed(int n) { return {ConsoleColor::Indexed{std::uint8_t(n)}}; }

TEST(ConsoleTheme, PaletteCubeAndGreys) {
  // The normal and the bright form of a colour share one named colour: 1 and 9 are both red.
  EXPECT_EQ(ConsoleTheme::color(themeIndexed(1)), ConsoleTheme::Color(Named::red));
  EXPECT_EQ(ConsoleTheme::color(themeIndexed(9)), ConsoleTheme::Color(Named::red));
  for (int n : {0, 7, 15}) EXPECT_EQ(ConsoleTheme::color(themeIndexed(n)), ConsoleTheme::Color(Named::label)) << n;
  EXPECT_EQ(ConsoleTheme::color(themeIndexed(8)), ConsoleTheme::Color(Named::secondaryLabel));
  EXPECT_EQ(ConsoleTheme::color(themeIndexed(13)), ConsoleTheme::Color(Named::pink));
  EXPECT_EQ(ConsoleTheme::color(themeIndexed(16)), ConsoleTheme::Color(Rgb{0, 0, 0}));
  // Numbers 16 to 231 form a 6x6x6 cube, 16 + 36r + 6g + b with steps 0 to 5. Here 196 = 16 +
  // 36*5, so red is full and the others are zero.
  EXPECT_EQ(ConsoleTheme::color(themeIndexed(196)), ConsoleTheme::Color(Rgb{255, 0, 0}));
  EXPECT_EQ(ConsoleTheme::color(themeIndexed(231)), ConsoleTheme::Color(Rgb{255, 255, 255}));
  // Greys start at 232 with level 8 and rise by 10: 244 is the twelfth step, 8 + 12*10 = 128.
  EXPECT_EQ(ConsoleTheme::color(themeIndexed(244)), ConsoleTheme::Color(Rgb{128, 128, 128}));
  EXPECT_EQ(ConsoleTheme::color({Rgb{1, 2, 3}}), ConsoleTheme::Color(Rgb{1, 2, 3}));
}

struct SeverityCase {
  // Becomes the end of the test's name, so it must be unique in the table and hold only letters
  // and digits.
  const char* name;
  const char* line;
  Severity severity;
};

class ConsoleSeverity : public testing::TestWithParam<SeverityCase> {};

// An error outranks a warning wherever it stands: "Warning: x: error: y" is an error.
TEST_P(ConsoleSeverity, OfLine) { EXPECT_EQ(ConsoleTheme::severity(GetParam().line), GetParam().severity); }

// Lines as yosys 0.23, nextpnr, Icarus and Verilator print them.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConsoleSeverity,
    testing::Values(
        SeverityCase{"empty", "", Severity::none}, SeverityCase{"blanks", " \t \n", Severity::none},
        SeverityCase{"plain", "Number of cells: 12\n", Severity::none},
        SeverityCase{"leadingError", "  Error: no such file\n", Severity::error},
        SeverityCase{"fatal", "FATAL in module x", Severity::error},
        SeverityCase{"verilatorError", "%Error: w.v:3:1: syntax error", Severity::error},
        SeverityCase{"lowerCaseWordsAreNothing", "fatal thing and error here", Severity::none},
        SeverityCase{"gccStyleWarning", "w.v:3: warning: implicit definition", Severity::warning},
        SeverityCase{"leadingLowerWarning", "\twarning: unused", Severity::warning},
        SeverityCase{"warningThenError", "Warning: x: error: y", Severity::error},
        SeverityCase{"yosysWarning", "Warning: Wire top.\\b is used but has no driver.", Severity::warning},
        SeverityCase{"nextpnrError", "ERROR: Unable to place cell 'x'", Severity::error},
        SeverityCase{"verilatorWarning", "%Warning-DECLFILENAME: w.v:1:8: Filename 'w' does not match",
                     Severity::warning},
        // yosys's front-end findings come after a file and line: coloured too.
        SeverityCase{"yosysFileWarning", "w.v:2: Warning: Identifier `\\b' is implicitly declared.\n",
                     Severity::warning},
        SeverityCase{"yosysFileError", "e.v:2: ERROR: syntax error, unexpected TOK_ASSIGN, expecting ';'",
                     Severity::error},
        SeverityCase{"markerWithoutLine", "note: Warning: later", Severity::none},
        SeverityCase{"markerWithoutFile", ":2: Warning: x", Severity::none}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarnel
