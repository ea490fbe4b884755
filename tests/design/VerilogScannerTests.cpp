/*
 * Checks the lexeme list that VerilogStructure::preprocess makes of a whole text, before modules
 * are looked for. lexemes copies it into comparable records with kind and line, and texts reduces
 * those to strings with a ? after each one from a conditional region. The last test looks at the
 * separate search for markers of protected sources.
 */
#include "design/VerilogStructure.hpp"
#include "support/TextDocument.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using enum TokenKind;

// Owns its text, because the list whose buffer the lexeme texts share is gone once lexemes
// returns.
struct L {
  std::string text;
  TokenKind kind;
  std::int64_t line;
  bool conditional = false;
  friend bool operator==(const L&, const L&) = default;
  // Used by gtest in failure messages. The kind isn't printed, so two records that differ only in
  // kind look alike there.
  friend std::ostream& operator<<(std::ostream& o, const L& l) {
    return o << l.text << "@" << l.line << (l.conditional ? "?" : "");
  }
};

std::vector<L> lexemes(std::string_view text) {
  std::vector<L> out;
  for (const auto& l : VerilogStructure::preprocess(utf16FromUtf8(text)))
    out.push_back({std::string(l.text), l.kind, l.line, l.isConditional});
  return out;
}

std::vector<std::string> texts(std::string_view text) {
  std::vector<std::string> out;
  for (const auto& l : lexemes(text)) out.push_back(l.text + (l.conditional ? "?" : ""));
  return out;
}

using Texts = std::vector<std::string>;

// A string stays, as a primitive's text parameter sets what it does.
TEST(VerilogScanner, DropsCommentsAndAttributesKeepsStrings) {
  EXPECT_EQ(lexemes("module m; // c\nendmodule"),
            (std::vector<L>{{"module", keyword, 1}, {"m", identifier, 1}, {";", punctuation, 1}, {"endmodule", keyword, 2}}));
  EXPECT_EQ(lexemes("a\nb\nc /* x\ny\nz */ d"), (std::vector<L>{{"a", identifier, 1}, {"b", identifier, 2},
                                                                {"c", identifier, 3}, {"d", identifier, 5}}));
  EXPECT_EQ(texts("(* keep *) reg r;"), (Texts{"reg", "r", ";"}));
  EXPECT_EQ(texts("$display(\"hi\");"), (Texts{"$display", "(", "\"hi\"", ")", ";"}));
  EXPECT_TRUE(lexemes("").empty());
}

TEST(VerilogScanner, DirectiveLinesAndConditionalRegions) {
  // Both branches are kept and marked, since no condition is evaluated.
  EXPECT_EQ(texts("`ifdef SIM\nwire a;\n`else\nwire b;\n`endif\nwire c;"),
            (Texts{"wire?", "a?", ";?", "wire?", "b?", ";?", "wire", "c", ";"}));
  // Regions nest: after the inner `endif, y is still inside the outer one.
  EXPECT_EQ(texts("`ifdef A\n`ifdef B\nx\n`endif\ny\n`endif\nz"), (Texts{"x?", "y?", "z"}));
  // A surplus `endif doesn't push the nesting below zero.
  EXPECT_EQ(texts("`endif\n`endif\nx"), (Texts{"x"}));
  // A directive that starts a line takes the whole line with it, including this `endif, so the
  // region is still open at y.
  EXPECT_EQ(texts("`ifdef A wire x; `endif\ny"), (Texts{"y?"}));
  EXPECT_EQ(lexemes("`define W 8\nwire [`W-1:0] x;"),
            (std::vector<L>{{"wire", type, 2}, {"[", punctuation, 2}, {"`W", number, 2}, {"-", operator_, 2},
                            {"1", number, 2}, {":", operator_, 2}, {"0", number, 2}, {"]", punctuation, 2},
                            {"x", identifier, 2}, {";", punctuation, 2}}));
  // After other code on its line, `ifdef is treated like a macro use: it becomes a number lexeme,
  // the sixth here, and opens no region.
  EXPECT_EQ(lexemes("assign y = x; `ifdef A\nz").at(5), (L{"`ifdef", number, 1}));
  EXPECT_EQ(texts("assign y = x; `ifdef A\nz").back(), "z");
  EXPECT_EQ(texts("`ASSERT(a, b)\n"), (Texts{"`ASSERT", "(", "a", ",", "b", ")"}));
}

TEST(VerilogScanner, LineEndings) {
  EXPECT_EQ(lexemes("a\r\nb"), (std::vector<L>{{"a", identifier, 1}, {"b", identifier, 2}}));
  EXPECT_EQ(lexemes("a\rb\nc"), (std::vector<L>{{"a", identifier, 1}, {"b", identifier, 2}, {"c", identifier, 3}}));
  EXPECT_EQ(lexemes("a\n"), (std::vector<L>{{"a", identifier, 1}}));
}

// Lexeme texts share one buffer sized from the text: escaped names of
// characters that take two to four bytes each must still fit, and the texts
// must stay valid when the list is moved.
TEST(VerilogScanner, NonAsciiLexemesKeepTheirTexts) {
  // The lone surrogate becomes U+FFFD, three bytes from one unit. The literal is split before b
  // because b would otherwise be read as another hex digit of \xD800.
  const std::u16string text = u"\\\u00e9\u00e9 \\\u20ac\u20ac\u20ac \\\U0001F600 \\a\xD800" u"b ;";
  auto moved = VerilogStructure::preprocess(text);
  const auto list = std::move(moved);
  std::vector<std::string> got;
  for (const auto& l : list) got.emplace_back(l.text);
  EXPECT_EQ(got, (Texts{"\\\u00e9\u00e9", "\\\u20ac\u20ac\u20ac", "\\\U0001F600", "\\a\uFFFDb", ";"}));
}

TEST(VerilogScanner, ProtectedSources) {
  // The markers match by exact case and spacing, and count inside a comment too.
  EXPECT_TRUE(VerilogStructure::isProtected(u"`pragma protect begin_protected"));
  EXPECT_TRUE(VerilogStructure::isProtected(u"// `protect\nmodule m; endmodule"));
  EXPECT_FALSE(VerilogStructure::isProtected(u"`PRAGMA PROTECT"));
  EXPECT_FALSE(VerilogStructure::isProtected(u"`pragma  protect"));
  EXPECT_TRUE(VerilogStructure::parseText("`protected\nmodule m; endmodule").isEncrypted);
}

}  // namespace
}  // namespace quarnel
