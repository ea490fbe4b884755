#include "editor/IndentPolicy.hpp"

#include <array>
#include <algorithm>

namespace quarnel {

namespace {

bool isWordCharacter(char16_t c) {
  return c == u'_' || c == u'$' || (c < 128 && ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')));
}

bool isVerilog(Language language) { return language == Language::verilog || language == Language::systemVerilog; }

// The line without a trailing "//" comment and surrounding blanks.
std::u16string_view code(std::u16string_view line) {
  if (const auto at = line.find(u"//"); at != std::u16string_view::npos) line = line.substr(0, at);
  while (!line.empty() && (line.back() == u' ' || line.back() == u'\t')) line.remove_suffix(1);
  return line.substr(IndentPolicy::leadingWhitespace(line).size());
}

}  // namespace

std::u16string IndentPolicy::indentString(int column) const {
  column = std::max(column, 0);
  if (!usesTabs) return std::u16string(std::size_t(column), u' ');
  return std::u16string(std::size_t(column / tabWidth), u'\t') + std::u16string(std::size_t(column % tabWidth), u' ');
}

int IndentPolicy::indentColumn(std::u16string_view whitespace) const {
  int column = 0;
  for (char16_t c : whitespace) column = c == u'\t' ? (column / tabWidth + 1) * tabWidth : column + 1;
  return column;
}

std::u16string_view IndentPolicy::leadingWhitespace(std::u16string_view line) {
  const auto end = line.find_first_not_of(u" \t");
  return line.substr(0, end == std::u16string_view::npos ? line.size() : end);
}

IndentPolicy IndentPolicy::detect(std::u16string_view text) {
  // The first indented lines tell: a tab, or the smallest run of spaces.
  IndentPolicy policy;
  int smallest = 0, seen = 0;
  std::size_t start = 0;
  while (start < text.size() && seen < 200) {
    auto end = text.find_first_of(u"\r\n", start);
    if (end == std::u16string_view::npos) end = text.size();
    const auto line = text.substr(start, end - start);
    const auto ws = leadingWhitespace(line);
    if (!ws.empty() && ws.size() < line.size()) {
      ++seen;
      if (ws[0] == u'\t') return {true, 4, 4};
      if (smallest == 0 || int(ws.size()) < smallest) smallest = int(ws.size());
    }
    start = end + 1;
  }
  if (smallest > 0) policy.indentWidth = std::min(smallest, 8);
  return policy;
}

bool EditorTokens::opensBlock(std::u16string_view line, Language language) {
  if (!isVerilog(language)) return false;
  const auto text = code(line);
  if (std::count(text.begin(), text.end(), u'(') > std::count(text.begin(), text.end(), u')')) return true;
  std::size_t start = text.size();
  while (start > 0 && isWordCharacter(text[start - 1])) --start;
  const auto word = text.substr(start);
  static constexpr std::array<std::u16string_view, 6> openers{u"begin", u"fork", u"case", u"casex", u"casez", u"generate"};
  if (std::ranges::find(openers, word) != openers.end()) return true;
  // "case (selector)" ends with its selector, not with the word.
  std::size_t end = 0;
  while (end < text.size() && isWordCharacter(text[end])) ++end;
  const auto first = text.substr(0, end);
  return first == u"case" || first == u"casex" || first == u"casez";
}

bool EditorTokens::startsWithCloser(std::u16string_view line, Language language) {
  if (!isVerilog(language)) return false;
  const auto text = line.substr(IndentPolicy::leadingWhitespace(line).size());
  std::size_t end = 0;
  while (end < text.size() && isWordCharacter(text[end])) ++end;
  const auto word = text.substr(0, end);
  static constexpr std::array<std::u16string_view, 11> closers{u"end",         u"endmodule", u"endcase",    u"endfunction",
                                                                u"endtask",     u"endgenerate", u"join",     u"join_any",
                                                                u"join_none",   u"endpackage", u"endinterface"};
  return std::ranges::find(closers, word) != closers.end();
}

std::u16string_view EditorTokens::lineComment(Language language) {
  if (isVerilog(language)) return u"//";
  if (language == Language::vhdl) return u"--";
  if (language == Language::pcf || language == Language::yosysScript || language == Language::tcl ||
      language == Language::sdc)
    return u"#";
  return {};
}

}  // namespace quarnel
