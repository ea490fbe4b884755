#include "editor/IndentPolicy.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(IndentPolicyTest, OpenersClosersAndTheFilesOwnIndentation) {
  struct Case {
    std::u16string_view line;
    bool opens, closes;
  };
  for (const Case& c : {Case{u"module top (", true, false}, Case{u"  always @(posedge clk) begin // go", true, false},
                        Case{u"  x <= 1;", false, false}, Case{u"  end", false, true}, Case{u"end else begin", true, true},
                        Case{u"  end_x = 1;", false, false}, Case{u"endmodule", false, true}, Case{u"case (s)", true, false}}) {
    EXPECT_EQ(EditorTokens::opensBlock(c.line, Language::verilog), c.opens) << std::string(c.line.begin(), c.line.end());
    EXPECT_EQ(EditorTokens::startsWithCloser(c.line, Language::verilog), c.closes) << std::string(c.line.begin(), c.line.end());
  }
  EXPECT_FALSE(EditorTokens::opensBlock(u"begin", Language::plainText));
  EXPECT_EQ(EditorTokens::lineComment(Language::vhdl), u"--");

  EXPECT_EQ(IndentPolicy::detect(u"module m;\n  wire a;\n    wire b;\n"), (IndentPolicy{false, 2, 4}));
  EXPECT_EQ(IndentPolicy::detect(u"module m;\r\n\twire a;\r\n"), (IndentPolicy{true, 4, 4}));
  EXPECT_EQ(IndentPolicy::detect(u""), IndentPolicy{});
  const IndentPolicy tabs{true, 4, 4};
  EXPECT_EQ(tabs.indentString(10), u"\t\t  ");
  EXPECT_EQ(tabs.indentColumn(u" \t "), 5);
}

}  // namespace
}  // namespace quarnel
