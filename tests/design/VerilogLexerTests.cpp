/*
 * Runs single lines through a fresh VerilogLexer and compares the tokens, cut back out of the line
 * as text and kind, with expected lists. Text goes in as UTF-8 and is converted to UTF-16 before
 * lexing. A numeric state goes in and another comes out, which is how a construct left open on one
 * line reaches the next. Characters that yield no token show up only by being absent from the
 * list.
 */
#include "design/VerilogLexer.hpp"
#include "support/TextDocument.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using enum TokenKind;
using Pieces = std::vector<std::pair<std::string, TokenKind>>;

// The locations index UTF-16 units, so line must be the very text that was lexed. A location past
// its end makes substr throw, which fails the test.
Pieces pieces(std::u16string_view line, const LexedLine& lexed) {
  Pieces out;
  for (const Token& t : lexed.tokens)
    out.emplace_back(utf8FromUtf16(line.substr(std::size_t(t.location), std::size_t(t.length))), t.kind);
  return out;
}

Pieces lex(std::string_view text, std::uint32_t state = 0, std::uint32_t* end = nullptr) {
  const std::u16string line = utf16FromUtf8(text);
  const LexedLine lexed = VerilogLexer().lex(line, LexerState{state});
  if (end) *end = lexed.endState.rawValue;
  return pieces(line, lexed);
}

TEST(VerilogLexer, OrdinaryLines) {
  EXPECT_EQ(lex("wire [7:0] a;"), (Pieces{{"wire", type}, {"[", punctuation}, {"7", number}, {":", operator_},
                                          {"0", number}, {"]", punctuation}, {"a", identifier}, {";", punctuation}}));
  EXPECT_EQ(lex("Module WIRE logic always_ff"),
            (Pieces{{"Module", identifier}, {"WIRE", identifier}, {"logic", type}, {"always_ff", keyword}}));
  // Here (* is followed straight by ), so it isn't read as the start of an attribute; (**) below
  // is a whole, empty one.
  EXPECT_EQ(lex("@(*)"), (Pieces{{"@", punctuation}, {"(", punctuation}, {"*", operator_}, {")", punctuation}}));
  EXPECT_EQ(lex("(* keep *) reg r;"), (Pieces{{"(* keep *)", attribute}, {"reg", type}, {"r", identifier}, {";", punctuation}}));
  EXPECT_EQ(lex("(**)x"), (Pieces{{"(**)", attribute}, {"x", identifier}}));
  EXPECT_EQ(lex("x = 1; // note"),
            (Pieces{{"x", identifier}, {"=", operator_}, {"1", number}, {";", punctuation}, {"// note", comment}}));
  EXPECT_EQ(lex("a+//c"), (Pieces{{"a", identifier}, {"+", operator_}, {"//c", comment}}));
  EXPECT_EQ(lex("$display("), (Pieces{{"$display", systemTask}, {"(", punctuation}}));
  EXPECT_EQ(lex("$ $1"), (Pieces{{"$", punctuation}, {"$", punctuation}, {"1", number}}));
  EXPECT_EQ(lex("`define W 8"), (Pieces{{"`define", directive}, {"W", identifier}, {"8", number}}));
  EXPECT_EQ(lex("a``b"), (Pieces{{"a", identifier}, {"``", directive}, {"b", identifier}}));
  // An escaped name runs up to white space, so [0] is part of it.
  EXPECT_EQ(lex("\\bus[0] = x"), (Pieces{{"\\bus[0]", identifier}, {"=", operator_}, {"x", identifier}}));
  EXPECT_EQ(lex("pulsestyle_ondetect pulsestyle_ondetectx"),
            (Pieces{{"pulsestyle_ondetect", keyword}, {"pulsestyle_ondetectx", identifier}}));
  EXPECT_EQ(lex(" \x01\r\xC3\xA9"), Pieces{});
}

TEST(VerilogLexer, Numbers) {
  // A size and its base may have a space between them. Digits aren't checked against the base:
  // 'b12 stays one number although 2 isn't binary.
  for (const char* text : {"8'hFF", "8 'hFF", "'b1010", "'0", "'x", "10ns", "1.5e-3", "1_000", "16'sd5", "1.5us", "'b12"})
    EXPECT_EQ(lex(text), (Pieces{{text, number}})) << text;
  // '1 counts as a literal only when no name character follows it, so here the quote stands alone.
  EXPECT_EQ(lex("'1x"), (Pieces{{"'", punctuation}, {"1", number}, {"x", identifier}}));
  // A fraction needs a digit after the point; without one the number ends at 1.
  EXPECT_EQ(lex("1.e3"), (Pieces{{"1", number}, {".", punctuation}, {"e3", identifier}}));
  EXPECT_EQ(lex("1step"), (Pieces{{"1", number}, {"step", identifier}}));
  EXPECT_EQ(lex("int'(x)"), (Pieces{{"int", type}, {"'", punctuation}, {"(", punctuation}, {"x", identifier}, {")", punctuation}}));
  EXPECT_EQ(lex("4 'b1 "), (Pieces{{"4 'b1", number}}));
  EXPECT_EQ(lex("8 x"), (Pieces{{"8", number}, {"x", identifier}}));
}

TEST(VerilogLexer, StatesCarryAcrossLines) {
  // 9 is none of the end states expected below, so a call that left end unwritten would show.
  std::uint32_t end = 9;
  EXPECT_EQ(lex("(* keep =", 0, &end), (Pieces{{"(* keep =", attribute}}));
  EXPECT_EQ(end, 3u);
  EXPECT_EQ(lex("1 *) wire w;", 3, &end), (Pieces{{"1 *)", attribute}, {"wire", type}, {"w", identifier}, {";", punctuation}}));
  EXPECT_EQ(end, 0u);
  EXPECT_EQ(lex("/* a", 0, &end), (Pieces{{"/* a", comment}}));
  EXPECT_EQ(end, 1u);
  EXPECT_EQ(lex("", 1, &end), Pieces{});
  EXPECT_EQ(end, 1u);
  EXPECT_EQ(lex("b */ x", 1, &end), (Pieces{{"b */", comment}, {"x", identifier}}));
  EXPECT_EQ(end, 0u);
  EXPECT_EQ(lex("/*/ x", 0, &end), (Pieces{{"/*/ x", comment}}));
  EXPECT_EQ(end, 1u);
  EXPECT_EQ(lex("\"abc\\", 0, &end), (Pieces{{"\"abc\\", string}}));
  EXPECT_EQ(end, 2u);
  EXPECT_EQ(lex("def\" x", 2, &end), (Pieces{{"def\"", string}, {"x", identifier}}));
  EXPECT_EQ(end, 0u);
  // An empty line ends a continued string, while an open block comment outlasts one (state 1
  // above).
  EXPECT_EQ(lex("", 2, &end), Pieces{});
  EXPECT_EQ(end, 0u);
  EXPECT_EQ(lex("\"open", 0, &end), (Pieces{{"\"open", string}}));
  EXPECT_EQ(end, 0u);
  EXPECT_EQ(lex("x \"", 0, &end), (Pieces{{"x", identifier}, {"\"", string}}));
  EXPECT_EQ(end, 0u);
  // 7 is no state that these tests see the lexer return; the line is lexed as from 0.
  EXPECT_EQ(lex("wire", 7, &end), (Pieces{{"wire", type}}));
  EXPECT_EQ(end, 0u);
}

TEST(VerilogLexer, LocationsCountUtf16CodeUnits) {
  // The emoji takes four UTF-8 bytes but two UTF-16 units, so wire starts at 2.
  const std::u16string line = utf16FromUtf8("\xF0\x9F\x98\x80wire");
  const auto lexed = VerilogLexer().lex(line, {});
  ASSERT_EQ(lexed.tokens.size(), 1u);
  EXPECT_EQ(lexed.tokens[0], (Token{2, 4, type}));
}

}  // namespace
}  // namespace quarnel
