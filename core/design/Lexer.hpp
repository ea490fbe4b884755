#pragma once
// The one-line lexing interface shared by the editor's colouring and the
// Verilog scanner: a line and the state left by the line before it give the
// line's tokens and the state for the next line.

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

enum class TokenKind {
  keyword, type, identifier, number, string, comment, directive, systemTask, attribute, operator_, punctuation
};

constexpr auto jsonNames(TokenKind) {
  using P = std::pair<TokenKind, std::string_view>;
  using enum TokenKind;
  return std::array{P{keyword, "keyword"},     P{type, "type"},       P{identifier, "identifier"},
                    P{number, "number"},       P{string, "string"},   P{comment, "comment"},
                    P{directive, "directive"}, P{systemTask, "systemTask"}, P{attribute, "attribute"},
                    P{operator_, "operator"},  P{punctuation, "punctuation"}};
}

/// One token; location and length in UTF-16 code units from the line start.
struct Token {
  std::int64_t location = 0;
  std::int64_t length = 1;
  TokenKind kind = TokenKind::identifier;
  friend bool operator==(const Token&, const Token&) = default;
};

/// What a lexer carries from one line end to the next line; 0 at the start
/// of every text. Each lexer gives the other values its own meaning.
struct LexerState {
  std::uint32_t rawValue = 0;
  friend bool operator==(const LexerState&, const LexerState&) = default;
};

struct LexedLine {
  std::vector<Token> tokens;
  LexerState endState;
  friend bool operator==(const LexedLine&, const LexedLine&) = default;
};

class Lexer {
 public:
  virtual ~Lexer() = default;
  /// `line` holds no line terminator. Pure: any thread, same answer.
  virtual LexedLine lex(std::u16string_view line, LexerState state) const = 0;
};

/// Yields no tokens and carries the state unchanged.
class PlainTextLexer final : public Lexer {
 public:
  LexedLine lex(std::u16string_view, LexerState state) const override { return {{}, state}; }
};

}  // namespace quarnel

template <>
struct std::hash<quarnel::LexerState> {
  std::size_t operator()(quarnel::LexerState s) const noexcept { return std::hash<std::uint32_t>{}(s.rawValue); }
};
