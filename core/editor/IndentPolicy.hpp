#pragma once
// How a file indents, and the Verilog knowledge the typing rules need:
// which lines open a block and which start with its closer.

#include "design/Language.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace quarnel {

struct IndentPolicy {
  bool usesTabs = false;
  int indentWidth = 4;
  int tabWidth = 4;
  friend bool operator==(const IndentPolicy&, const IndentPolicy&) = default;

  /// Tabs (when used) and spaces that reach a column.
  std::u16string indentString(int column) const;
  /// The column that leading whitespace reaches, tabs to their stops.
  int indentColumn(std::u16string_view whitespace) const;
  static std::u16string_view leadingWhitespace(std::u16string_view line);
  /// The policy a text already follows; four spaces when it tells nothing.
  static IndentPolicy detect(std::u16string_view text);
};

struct EditorTokens {
  /// Whether Return after this line opens one more level: a last word
  /// "begin", "fork", "case…" or "generate", or more "(" than ")".
  static bool opensBlock(std::u16string_view line, Language language);
  /// Whether the line's first word is a complete block closer.
  static bool startsWithCloser(std::u16string_view line, Language language);
  /// The line comment marker of a language; empty where it has none.
  static std::u16string_view lineComment(Language language);
};

}  // namespace quarnel
