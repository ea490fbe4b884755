#pragma once
// Tokens and end states of every line of an open text, kept current by
// lexing again only from the line before an edit until the state at a line
// end is the one it was before.

#include "design/Lexer.hpp"
#include "support/LineIndex.hpp"

#include <memory>

namespace quarnel {

struct IncrementalHighlighter {
  /// A half-open range of lines.
  struct LineRange {
    std::int64_t begin = 0;
    std::int64_t end = 0;
    friend bool operator==(const LineRange&, const LineRange&) = default;
  };

  std::shared_ptr<const Lexer> lexer;
  std::vector<std::vector<Token>> lineTokens;
  std::vector<LexerState> endStates;

  /// Lexes every line of `text`.
  static IncrementalHighlighter build(std::shared_ptr<const Lexer> lexer, std::u16string_view text, const LineIndex& lines);
  /// After an edit of [from, from + length) of the new text, whose line
  /// index is already current; returns the lines lexed again.
  LineRange update(std::int64_t from, std::int64_t length, std::u16string_view text, const LineIndex& lines);

  friend bool operator==(const IncrementalHighlighter& a, const IncrementalHighlighter& b) {
    return a.lineTokens == b.lineTokens && a.endStates == b.endStates;
  }
};

}  // namespace quarnel
