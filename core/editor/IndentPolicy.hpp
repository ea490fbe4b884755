#pragma once
// How a file indents, and the Verilog knowledge the typing rules need:
// which lines open a block and which start with its closer.

#include "design/Language.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
  /// A text pasted on a line indented to `column` (line breaks "\n"): the
  /// first line as it is, every later line moved to start at the column,
  /// keeping its indentation relative to the least indented of them, in
  /// this policy's tabs or spaces. Blank lines become empty.
  std::u16string indentPasted(std::u16string_view text, int column) const;
  /// The policy the first 2000 lines of a text follow: tabs when most
  /// indented lines start with one, else the most frequent step of 2 to 8
  /// spaces between indented lines; the fallback when they tell nothing.
  static IndentPolicy detect(std::u16string_view text, const IndentPolicy& fallback);
  static IndentPolicy detect(std::u16string_view text);
};

struct EditorTokens {
  /// The words of a line lexed alone, strings and comments left out, each
  /// operator or punctuation character a word of its own.
  static std::vector<std::u16string_view> tokenizeLine(std::u16string_view line, Language language);
  /// How many more words of `opening` than of `closing` there are.
  static int balance(const std::vector<std::u16string_view>& words, std::u16string_view opening,
                     std::u16string_view closing);
  /// Whether Return after this line opens one more level. Verilog: a
  /// block-opening first word ("module", "case", "function"…, after
  /// "unique"/"priority"), a last word "begin" or "fork", or more "(" and
  /// "{" than closers; Tcl and SDC: more "{" and "[" than closers.
  static bool opensBlock(std::u16string_view line, Language language);
  /// Whether the line's first word closes a block ("end…", "join…", ")",
  /// "}"; in Tcl and SDC "}" and "]").
  static bool startsWithCloser(std::u16string_view line, Language language);
  /// The line comment marker of a language; empty where it has none.
  static std::u16string_view lineComment(Language language);
};

}  // namespace quarnel
