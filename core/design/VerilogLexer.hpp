#pragma once

#include "design/Lexer.hpp"

#include <string_view>
#include <unordered_set>

namespace quarnel {

/// The lexer of Verilog and SystemVerilog alike. States: 0 outside any
/// construct, 1 in a block comment, 2 in a string continued by a final
/// backslash, 3 in an attribute; any other value reads as 0.
class VerilogLexer final : public Lexer {
 public:
  LexedLine lex(std::u16string_view line, LexerState state) const override;
  /// The same, with the tokens kept in `storage`: a file lexed line by line
  /// then allocates only for its longest lines.
  LexedLine lex(std::u16string_view line, LexerState state, std::vector<Token> storage) const;

  /// The kind of a word that starts with a letter or "_": keyword, type or
  /// identifier.
  static TokenKind classifyWord(std::u16string_view word);

  /// The reserved words of Verilog and SystemVerilog, "accept_on" to "xor".
  static const std::unordered_set<std::string_view>& reservedWords();
  /// The data-type words: "bit", "logic", "reg", "wire", "wor" and the rest.
  static const std::unordered_set<std::string_view>& dataTypeWords();
};

}  // namespace quarnel
