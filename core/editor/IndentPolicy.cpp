/*
 * Indentation is handled as columns, and blocks are judged from the words of one line.
 * indentColumn turns whitespace into a column and indentString turns a column back into
 * whitespace; indentPasted goes through both, so pasted tabs and spaces may be mixed. opensBlock
 * and startsWithCloser both read the words from tokenizeLine, which lexes the line with no state
 * from the lines above it. Nothing is kept between calls, and those words are views into the
 * caller's line, which must outlive them.
 */
#include "editor/IndentPolicy.hpp"

#include <array>
#include <algorithm>
#include <cstdlib>

namespace quarnel {

namespace {

bool isVerilog(Language language) { return language == Language::verilog || language == Language::systemVerilog; }
bool isTcl(Language language) { return language == Language::sdc || language == Language::tcl; }

// Wider than the space and tab that leadingWhitespace accepts: a line holding only no-break spaces
// is blank to detect, yet has no leading whitespace to indentPasted.
bool isWhitespace(char16_t c) {
  return (c >= 9 && c <= 13) || c == u' ' || c == 0x85 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) ||
         c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

template <std::size_t N>
bool among(std::u16string_view word, const std::array<std::u16string_view, N>& words) {
  return std::ranges::find(words, word) != words.end();
}

}  // namespace
// The clamp matters because a negative column cast to std::size_t would ask for a huge string.
// With tabs 4 wide, column 10 gives two tabs and two spaces. tabWidth must not be 0 when tabs are
// used.
std::u16string IndentPolicy::indentString(int column) const {
  column = std::max(column, 0);
  if (!usesTabs) return std::u16string(std::size_t(column), u' ');
  return std::u16string(std::size_t(column / tabWidth), u'\t') + std::u16string(std::size_t(column % tabWidth), u' ');
}

// A tab moves to the next stop, not by a fixed amount: with tabWidth 4, two spaces and a tab reach
// (2 / 4 + 1) * 4 = 4, not 6.
int IndentPolicy::indentColumn(std::u16string_view whitespace) const {
  int column = 0;
  for (char16_t c : whitespace) column = c == u'\t' ? (column / tabWidth + 1) * tabWidth : column + 1;
  return column;
}

std::u16string_view IndentPolicy::leadingWhitespace(std::u16string_view line) {
  const auto end = line.find_first_not_of(u" \t");
  return line.substr(0, end == std::u16string_view::npos ? line.size() : end);
}

// Pasting at column 4 with later lines at columns 6 and 8 gives a least of 6, so they land at 4
// and 6. The first line takes no part in the minimum, since it continues the line that holds the
// caret.
std::u16string IndentPolicy::indentPasted(std::u16string_view text, int column) const {
  std::vector<std::u16string_view> lines;
  for (std::size_t start = 0;;) {
    const auto end = text.find(u'\n', start);
    lines.push_back(text.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start));
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  const auto isBlank = [](std::u16string_view line) { return leadingWhitespace(line).size() == line.size(); };
  // Stays -1 only when every later line is blank, and then the loop below skips them all before
  // using it.
  int least = -1;
  for (std::size_t i = 1; i < lines.size(); ++i)
    if (!isBlank(lines[i])) {
      const int own = indentColumn(leadingWhitespace(lines[i]));
      least = least < 0 ? own : std::min(least, own);
    }
  std::u16string placed(lines.front());
  for (std::size_t i = 1; i < lines.size(); ++i) {
    placed += u'\n';
    if (isBlank(lines[i])) continue;
    const auto whitespace = leadingWhitespace(lines[i]);
    placed += indentString(column + indentColumn(whitespace) - least);
    placed += lines[i].substr(whitespace.size());
  }
  return placed;
}

IndentPolicy IndentPolicy::detect(std::u16string_view text, const IndentPolicy& fallback) {
  const int tabWidth = std::max(1, fallback.tabWidth);
  int tabLines = 0, spaceLines = 0, previous = 0;
  // Indexed directly by step width, 0 to 8; entries 0 and 1 stay zero because smaller steps are
  // not counted.
  std::array<int, 9> steps{};
  std::size_t start = 0;
  for (int examined = 0; examined < 2000 && start <= text.size(); ++examined) {
    auto end = text.find_first_of(u"\r\n", start);
    if (end == std::u16string_view::npos) end = text.size();
    const auto line = text.substr(start, end - start);
    // Takes "\r\n" as one break. After the last line this puts start past text.size(), which ends
    // the loop.
    start = end + (text.substr(end).starts_with(u"\r\n") ? 2 : 1);
    // Also guards the lines below: past this point line[0] exists and the search for a non-space
    // finds one.
    if (std::ranges::all_of(line, isWhitespace)) continue;
    if (line[0] == u'\t') {
      ++tabLines;
      continue;
    }
    if (line[0] == u' ') ++spaceLines;
    const int width = int(line.find_first_not_of(u' '));
    // Going out counts like going in: widths 0, 2, 4, 0 add two steps of 2 and one of 4. Lines
    // that start with a tab leave `previous` alone, so the next step is measured from the last
    // line that did not.
    if (const int step = std::abs(width - previous); step >= 2 && step <= 8) ++steps[std::size_t(step)];
    previous = width;
  }
  if (tabLines > spaceLines) return {true, tabWidth, tabWidth};
  const auto most = std::ranges::max_element(steps);  // the first, so the smaller step on a tie
  // Space-indented lines may still give no step: a text whose lines all sit at column 12 only has
  // a jump of 12, outside 2 to 8, so the fallback is returned.
  if (spaceLines == 0 || *most == 0) return fallback;
  return {false, int(most - steps.begin()), tabWidth};
}

IndentPolicy IndentPolicy::detect(std::u16string_view text) { return detect(text, IndentPolicy{}); }

// A line inside a block comment opened further up is lexed as code, because the lexer starts from
// its default state.
std::vector<std::u16string_view> EditorTokens::tokenizeLine(std::u16string_view line, Language language) {
  std::vector<std::u16string_view> words;
  for (const Token& t : lexerFor(language)->lex(line, {}).tokens) {
    if (t.kind == TokenKind::string || t.kind == TokenKind::comment) continue;
    const auto text = line.substr(std::size_t(t.location), std::size_t(t.length));
    if (t.kind != TokenKind::operator_ && t.kind != TokenKind::punctuation) words.push_back(text);
    else
      for (std::size_t i = 0; i < text.size(); ++i) words.push_back(text.substr(i, 1));
  }
  return words;
}

// Only the net count matters, not the order: ")(" gives 0, as does a line without brackets.
int EditorTokens::balance(const std::vector<std::u16string_view>& words, std::u16string_view opening,
                          std::u16string_view closing) {
  int balance = 0;
  for (const auto word : words) {
    if (word.size() != 1) continue;
    if (opening.find(word[0]) != std::u16string_view::npos) ++balance;
    else if (closing.find(word[0]) != std::u16string_view::npos) --balance;
  }
  return balance;
}

// Comments are already gone from the words, so "begin // reset" still ends in "begin". Adding a
// word to one of these lists means raising its array size too, or it does not compile.
bool EditorTokens::opensBlock(std::u16string_view line, Language language) {
  const auto words = tokenizeLine(line, language);
  if (isTcl(language)) return balance(words, u"{[", u"}]") > 0;
  if (!isVerilog(language)) return false;
  static constexpr std::array<std::u16string_view, 22> firstWords{
      u"module", u"macromodule", u"case", u"casex", u"casez", u"randcase", u"function", u"task",
      u"generate", u"class", u"interface", u"package", u"program", u"covergroup", u"specify", u"table",
      u"primitive", u"clocking", u"property", u"sequence", u"checker", u"config"};
  static constexpr std::array<std::u16string_view, 3> qualifiers{u"unique", u"unique0", u"priority"};
  static constexpr std::array<std::u16string_view, 2> lastWords{u"begin", u"fork"};
  // Steps over qualifiers so that "unique case (x)" is judged by "case".
  auto first = words.begin();
  while (first != words.end() && among(*first, qualifiers)) ++first;
  if (first != words.end() && among(*first, firstWords)) return true;
  if (!words.empty() && among(words.back(), lastWords)) return true;
  return balance(words, u"({", u")}") > 0;
}

// Independent of opensBlock, and a line can be both: "end else begin" starts with a closer and
// opens a block. A comment before the closer does not hide it, as comments are not words.
bool EditorTokens::startsWithCloser(std::u16string_view line, Language language) {
  if (!isVerilog(language) && !isTcl(language)) return false;
  const auto words = tokenizeLine(line, language);
  if (words.empty()) return false;
  if (isTcl(language)) return words.front() == u"}" || words.front() == u"]";
  static constexpr std::array<std::u16string_view, 24> closers{
      u"end",        u"endmodule",   u"endcase",      u"endfunction", u"endtask",      u"endgenerate",
      u"join",       u"join_any",    u"join_none",    u"endclass",    u"endinterface", u"endpackage",
      u"endprogram", u"endgroup",    u"endspecify",   u"endtable",    u"endprimitive", u"endclocking",
      u"endproperty", u"endsequence", u"endchecker",  u"endconfig",   u")",            u"}"};
  return among(words.front(), closers);
}

// The switch has no default, so a compiler that checks enum switches can point out a new language.
// Callers have to handle the empty marker.
std::u16string_view EditorTokens::lineComment(Language language) {
  switch (language) {
    case Language::verilog:
    case Language::systemVerilog:
    case Language::cst: return u"//";
    case Language::vhdl: return u"--";
    case Language::pcf:
    case Language::lpf:
    case Language::ccf:
    case Language::sdc:
    case Language::yosysScript:
    case Language::tcl: return u"#";
    case Language::plainText: break;
  }
  return {};
}

}  // namespace quarnel
