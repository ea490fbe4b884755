/*
 * Checks what the editor knows about indentation: which lines open or close a block in each
 * language, what marks a line comment, how a policy is detected from a text, and how pasted lines
 * are fitted to a column. A policy is written as tabs or spaces, then the indent width, then the
 * tab width. Widths are counted in columns, so tabs and spaces can be mixed in the input.
 */
#include "editor/IndentPolicy.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// Cuts each code unit to a char, which is enough for the ASCII texts here and makes them printable
// in failure messages.
std::string narrow(std::u16string_view s) { return {s.begin(), s.end()}; }

TEST(IndentPolicyTest, OpenersAndClosersByLanguage) {
  struct Case {
    std::u16string_view line;
    Language language;
    bool opens, closes;
  };
  using enum Language;
  // Words count whole, so end_x closes nothing, and strings and comments are skipped. A prototype
  // such as the extern function has no body and opens nothing. "end else begin" both closes and
  // opens, while "} else {" in Tcl is expected only as a closer. Formats without blocks, such as
  // pcf and plain text, give false for both.
  for (const Case& c : {Case{u"module top (", verilog, true, false}, Case{u"module m;", verilog, true, false},
                        Case{u"  always @(posedge clk) begin // go", verilog, true, false},
                        Case{u"  x <= 1;", verilog, false, false}, Case{u"  end", verilog, false, true},
                        Case{u"end else begin", verilog, true, true}, Case{u"  end_x = 1;", verilog, false, false},
                        Case{u"endmodule", systemVerilog, false, true}, Case{u"case (s)", verilog, true, false},
                        Case{u"unique case (s)", systemVerilog, true, false},
                        Case{u"extern function void f(int a);", systemVerilog, false, false},
                        Case{u"always begin : named", verilog, false, false}, Case{u"x = {a,", verilog, true, false},
                        Case{u"s = \"begin\"; // (", verilog, false, false}, Case{u") ;", verilog, false, true},
                        Case{u"endclass", systemVerilog, false, true},
                        Case{u"proc p {a} {", tcl, true, false}, Case{u"set x [list a \\", sdc, true, false},
                        Case{u"  } else {", tcl, false, true}, Case{u"]", sdc, false, true},
                        Case{u"puts \"{\"", tcl, false, false}, Case{u"set_io a {", pcf, false, false},
                        Case{u"begin", plainText, false, false}}) {
    EXPECT_EQ(EditorTokens::opensBlock(c.line, c.language), c.opens) << narrow(c.line);
    EXPECT_EQ(EditorTokens::startsWithCloser(c.line, c.language), c.closes) << narrow(c.line);
  }
}

TEST(IndentPolicyTest, TheLineCommentOfEachLanguage) {
  using enum Language;
  // Plain text has no line comment, shown by an empty marker.
  const std::pair<Language, std::u16string_view> cases[] = {{verilog, u"//"}, {cst, u"//"},       {vhdl, u"--"},
                                                            {lpf, u"#"},      {ccf, u"#"},        {sdc, u"#"},
                                                            {tcl, u"#"},      {plainText, u""}};
  for (const auto& [language, marker] : cases) EXPECT_EQ(EditorTokens::lineComment(language), marker) << int(language);
}

TEST(IndentPolicyTest, DetectionFollowsTheFilesOwnIndentation) {
  const IndentPolicy fallback{false, 4, 4};
  struct Case {
    std::u16string_view text;
    IndentPolicy expected;
  };
  // Tabs win only with more lines than spaces have: two to one in the third case, where a lone CR
  // also ends a line. With spaces the width is the commonest step between neighbouring lines, the
  // smaller one on a tie. When nothing usable is found the fallback is returned whole.
  for (const Case& c : {Case{u"module m;\n  wire a;\n    wire b;\n", {false, 2, 4}},
                        Case{u"a\n  b\n    c\n  d\ne", {false, 2, 4}},
                        Case{u"module m;\r\n\twire a;\r\n\twire b;\r  x;\r", {true, 4, 4}},
                        Case{u"a\n\tb\n  c\n", {false, 2, 4}},          // as many tab as space lines: spaces
                        Case{u"a\n  b\n      c\n", {false, 2, 4}},     // steps 2 and 4 tie: the smaller
                        Case{u"a\n b\n          c\n", fallback},          // steps of 1 and 9 tell nothing
                        Case{u"a\n\n   \n  b\n", {false, 2, 4}},           // blank lines change nothing
                        Case{u"no indentation\nat all\n", fallback},
                        Case{u"", fallback}}) {
    EXPECT_EQ(IndentPolicy::detect(c.text, fallback), c.expected) << narrow(c.text);
  }
  // For a file indented with tabs the indent width becomes the fallback's tab width, here 8 and
  // not 4.
  EXPECT_EQ(IndentPolicy::detect(u"\tx\n", {false, 4, 8}), (IndentPolicy{true, 8, 8}));
  std::u16string late(2000, u'\n');
  late += u"  x\n";
  EXPECT_EQ(IndentPolicy::detect(late, fallback), fallback);  // only the first 2000 lines count

  const IndentPolicy tabs{true, 4, 4};
  // Column 10 at a tab width of 4 is two tabs and two spaces left over.
  EXPECT_EQ(tabs.indentString(10), u"\t\t  ");
  // The first space reaches column 1, the tab jumps to the next stop at 4, and the last space
  // makes 5.
  EXPECT_EQ(tabs.indentColumn(u" \t "), 5);
}

// A pasted instantiation lines up under the line it is pasted on, its
// own inner indentation kept, in the file's spaces or tabs.
TEST(IndentPolicyTest, PastedLinesFollowTheLineTheyArePastedOn) {
  const std::u16string instance = u"counter u_counter (\n    .clk(clk),\n\n    .q(q)\n);";
  const IndentPolicy spaces{false, 4, 4};
  // The first line is left alone, as it goes where the caret is. Of the others the closing line is
  // indented least, at 0, and moves to column 4; the ports keep their 4 columns beyond it and land
  // on 8.
  EXPECT_EQ(narrow(spaces.indentPasted(instance, 4)),
            "counter u_counter (\n        .clk(clk),\n\n        .q(q)\n    );");
  const IndentPolicy tabs{true, 4, 4};
  EXPECT_EQ(narrow(tabs.indentPasted(instance, 4)), "counter u_counter (\n\t\t.clk(clk),\n\n\t\t.q(q)\n\t);");
  // Two tabs are column 8 and the last line is at 10. The least, 8, maps to 2, so 10 maps to 4.
  EXPECT_EQ(narrow(spaces.indentPasted(u"a\n\t\tb\n\t\t  c", 2)), "a\n  b\n    c") << "the least indented goes to the column";
  EXPECT_EQ(narrow(spaces.indentPasted(u"one line", 8)), "one line");
  EXPECT_EQ(narrow(spaces.indentPasted(u"x\n  \n", 2)), "x\n\n") << "blank lines stay empty";
}

}  // namespace
}  // namespace quarnel
