/*
 * Checks how a block keyword or bracket at the caret is paired with its partner, by comparing
 * marked-up strings. matchShown takes the caret mark out of a case, lexes the plain text, lets
 * BlockMatcher::matchAt fetch the tokens of a line through a callback, and writes the ranges it
 * found back into the text. The last test goes around that helper and gives lineTokens a token
 * list that no longer fits its text.
 */
#include "design/BlockMatcher.hpp"

#include "design/IncrementalHighlighter.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// The text with the match at its caret ("|") shown as «token» and «partner»;
// "" when there is no match.
std::string matchShown(std::string_view marked, Language language = Language::verilog, std::int64_t window = 10000) {
  const auto caret = std::int64_t(marked.find('|'));
  std::string plain(marked);
  plain.erase(std::size_t(caret), 1);
  // Widening goes byte by byte, so UTF-16 offsets equal byte offsets only while the cases are
  // ASCII; the insertions at the end depend on that.
  const std::u16string text(plain.begin(), plain.end());
  const auto lines = LineIndex::build(text);
  const auto highlighter = IncrementalHighlighter::build(lexerFor(language), text, lines);
  const auto match = BlockMatcher::matchAt(
      caret, lines.line(caret), std::int64_t(highlighter.lineTokens.size()), window, [&](std::int64_t line) {
        return BlockMatcher::lineTokens(highlighter.lineTokens[std::size_t(line)],
                                        lines.lineStarts[std::size_t(line)], text, language);
      });
  if (!match) return "";
  std::vector<LineDiff::Range> ranges{match->token};
  if (match->partner) ranges.push_back(*match->partner);
  // The later range goes first, and within a range the end mark before the start mark, so an
  // insertion never shifts an offset still to be used.
  std::sort(ranges.begin(), ranges.end(), [](auto a, auto b) { return a.location > b.location; });
  for (const auto& r : ranges) plain.insert(std::size_t(r.location + r.length), "»").insert(std::size_t(r.location), "«");
  return plain;
}

TEST(BlockMatcherTest, TheTokenAtTheCaretAndItsPartner) {
  struct Case {
    std::string_view marked, shown;
  };
  // In "f(a)|(b)" the caret touches two brackets, and the one ending there wins over the one
  // starting there. In "begin ( end|" the unclosed parenthesis doesn't keep end from finding
  // begin. A keyword that opens no block, as in "wait fork" or an extern prototype, gives no
  // match, but an extern on the line before doesn't count.
  for (const Case& c : std::initializer_list<Case>{
           {"begin| x = 1;\n  begin y; end\n  z;\nend", "«begin» x = 1;\n  begin y; end\n  z;\n«end»"},
           {"begin x;\nend|", "«begin» x;\n«end»"},
           {"x; end|", "x; «end»"},
           {"begin| x;", "«begin» x;"},
           {"beg|in x; end", "«begin» x; «end»"},
           {"f(a)|(b)", "f«(»a«)»(b)"},
           {"(a [b] c)|", "«(»a [b] c«)»"},
           {"begin ( end|", "«begin» ( «end»"},
           {"fork| a; join_any", "«fork» a; «join_any»"},
           {"wait fork|;", ""},
           {"typedef class| c;", ""},
           {"extern function| f;", ""},
           {"extern\nfunction| f; endfunction", "extern\n«function» f; «endfunction»"},
           {"pure virtual function| f;", ""},
           {"virtual function| f; endfunction", "virtual «function» f; «endfunction»"},
           {"macromodule| m; endmodule", "«macromodule» m; «endmodule»"},
           {"covergroup| g; endgroup", "«covergroup» g; «endgroup»"},
           {"// begin|\nend", ""},
           {"x = \"(|\";", ""},
       }) {
    EXPECT_EQ(matchShown(c.marked), c.shown) << c.marked;
  }
}

// Other languages match only the brackets their lexer yields as tokens of
// their own: braces and square brackets of Tcl and SDC, across lines too.
TEST(BlockMatcherTest, OtherLanguagesMatchOnlyTheirBracketTokens) {
  struct Case {
    std::string_view marked;
    Language language;
    std::string_view shown;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"set_x {a [b]|}", Language::sdc, "set_x {a «[»b«]»}"},
           {"set_x {a [b]}|", Language::sdc, "set_x «{»a [b]«}»"},
           {"proc p {} {|\n  puts {x}\n}", Language::tcl, "proc p {} «{»\n  puts {x}\n«}»"},
           {"puts \"{|\" }", Language::tcl, ""},
           {"set a(x)| 1", Language::tcl, ""},
           {"begin| end", Language::sdc, ""},
           {"set_io a[0]| 1", Language::pcf, ""},
           {"(a)|", Language::plainText, ""},
           {"(a)|", Language::vhdl, ""},
       }) {
    EXPECT_EQ(matchShown(c.marked, c.language), c.shown) << c.marked;
  }
}

TEST(BlockMatcherTest, ThePartnerIsSoughtWithinTheWindowOnly) {
  std::string text = "begin|\n";
  for (int i = 0; i < 20; ++i) text += "x;\n";
  text += "end";
  EXPECT_NE(matchShown(text, Language::verilog, 21).find("«end»"), std::string::npos);
  EXPECT_EQ(matchShown(text, Language::verilog, 20).find("«end»"), std::string::npos);
}

TEST(BlockMatcherTest, StaleTokensPastTheEndOfTheTextAreSkipped) {
  // The text has 8 units. The second token would run from 6 to 9 and is dropped, while begin, from
  // 0 to 5, is kept.
  const std::vector<Token> tokens{{0, 5, TokenKind::keyword}, {6, 3, TokenKind::keyword}};
  EXPECT_EQ(BlockMatcher::lineTokens(tokens, 0, u"begin en", Language::verilog),
            (std::vector<BlockToken>{{{0, 5}, "begin", true}}));
}

}  // namespace
}  // namespace quarnel
