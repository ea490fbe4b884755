// The scanner half of VerilogStructure: a source text to its significant
// lexemes, and the protected-source test.
#include "design/VerilogLexer.hpp"
#include "design/VerilogStructure.hpp"
#include "support/TextDocument.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace quarnel {

namespace {

// Most sources are ASCII throughout: that is checked four units at a time,
// and only other texts are counted.
std::size_t nonAsciiUnits(std::u16string_view text) {
  std::uint64_t any = 0;
  std::size_t i = 0;
  for (; i + 4 <= text.size(); i += 4) {
    std::uint64_t units;
    std::memcpy(&units, text.data() + i, sizeof units);
    any |= units;
  }
  for (; i < text.size(); ++i) any |= text[i];
  if ((any & 0xFF80'FF80'FF80'FF80ull) == 0) return 0;
  return std::size_t(std::ranges::count_if(text, [](char16_t c) { return c >= 0x80; }));
}

// Whether one of the four UTF-16 units in `units` is `unit`.
bool holdsUnit(std::uint64_t units, char16_t unit) {
  constexpr std::uint64_t ones = 0x0001'0001'0001'0001ull;
  const std::uint64_t y = units ^ (ones * unit);
  return ((y - ones) & ~y & (ones << 15)) != 0;
}

// Where the line that starts at `from` ends: at the first "\n" or "\r",
// looked for four units at a time.
std::size_t lineEnd(std::u16string_view text, std::size_t from) {
  std::size_t end = from;
  for (; end + 4 <= text.size(); end += 4) {
    std::uint64_t units;
    std::memcpy(&units, text.data() + end, sizeof units);
    if (holdsUnit(units, u'\n') || holdsUnit(units, u'\r')) break;
  }
  while (end < text.size() && text[end] != u'\n' && text[end] != u'\r') ++end;
  return end;
}

// Writes `piece` as UTF-8 at `to`, moves `to` past it and returns what it wrote.
std::string_view copyUtf8(std::u16string_view piece, char*& to) {
  char* const start = to;
  char16_t all = 0;
  for (const char16_t c : piece) {
    all |= c;
    *to++ = char(c);
  }
  if (all >= 0x80) {
    const std::string utf8 = utf8FromUtf16(piece);
    to = std::copy(utf8.begin(), utf8.end(), start);
  }
  return {start, std::size_t(to - start)};
}

// The name an `include line gives in quotes, without them.
void noteInclude(std::u16string_view line, const std::vector<Token>& tokens, std::vector<std::string>& includes) {
  if (tokens.size() < 2 || tokens[0].kind != TokenKind::directive) return;
  const auto piece = [&](const Token& t) { return line.substr(std::size_t(t.location), std::size_t(t.length)); };
  if (piece(tokens[0]) != u"`include") return;
  const auto name = std::ranges::find(tokens, TokenKind::string, &Token::kind);
  if (name == tokens.end() || name->length < 2) return;
  const auto quoted = piece(*name);
  if (quoted.front() == u'"' && quoted.back() == u'"') includes.push_back(utf8FromUtf16(quoted.substr(1, quoted.size() - 2)));
}

}  // namespace

bool VerilogStructure::isDirectiveLine(std::string_view directive) {
  static const std::unordered_set<std::string_view> directives = {
      "`ifdef",    "`ifndef",      "`elsif",          "`else",         "`endif",         "`define",
      "`undef",    "`include",     "`timescale",      "`default_nettype", "`celldefine", "`endcelldefine",
      "`resetall", "`pragma",      "`line",           "`protect",      "`endprotect",    "`begin_keywords",
      "`end_keywords", "`unconnected_drive", "`nounconnected_drive"};
  return directives.contains(directive);
}

bool VerilogStructure::isProtected(std::u16string_view text) {
  // One pass over the text: "`pragma protect" and "`protect" both start at
  // a backtick (std::find runs unrolled, the view's own find does not).
  for (auto at = std::find(text.begin(), text.end(), u'`'); at != text.end(); at = std::find(at + 1, text.end(), u'`')) {
    const std::u16string_view rest(at, text.end());
    if (rest.starts_with(u"`protect") || rest.starts_with(u"`pragma protect")) return true;
  }
  return false;
}

VerilogStructure::Lexemes VerilogStructure::preprocess(std::u16string_view text, std::vector<Macro>* macros,
                                                       std::vector<std::string>* includes) {
  const VerilogLexer lexer;
  Lexemes result;
  auto& lexemes = result.items;
  // Lexemes are pieces of the text, so its UTF-8 length bounds their texts
  // together: an ASCII unit takes one byte, any other at most three.
  result.texts = std::make_unique_for_overwrite<char[]>(text.size() + 2 * nonAsciiUnits(text) + 1);
  char* written = result.texts.get();
  // A lexeme covers at least one unit, so small texts reserve one a unit
  // and the list never grows; dense sources hold one every two or three.
  // Large texts reserve less, as fresh memory costs a page fault per page
  // touched.
  constexpr std::size_t reservedAtMost = std::size_t(1) << 16;
  lexemes.reserve(std::max(text.size() / 6, std::min(text.size(), reservedAtMost)) + 16);
  LexedLine lexed;
  LexerState state;
  std::int64_t depth = 0;
  // The macro each open `ifndef tests while in its first branch, else empty.
  std::vector<std::string> unlessDefined;
  // Lines end at "\n", "\r\n" or a lone "\r", as in the line index; found
  // here as they are lexed rather than in a pass of their own.
  constexpr std::size_t none = std::u16string_view::npos;
  for (std::size_t i = 0, from = 0, next = 0; from != none; ++i, from = next) {
    const std::size_t end = lineEnd(text, from);
    next = end == text.size() ? none
                              : end + (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
    const std::u16string_view line = text.substr(from, end - from);
    lexed = lexer.lex(line, state, std::move(lexed.tokens));
    state = lexed.endState;
    if (includes) noteInclude(line, lexed.tokens, *includes);
    // A string stays: a parameter given as a text ("0b01", "SIMPLE") sets what a primitive does.
    std::erase_if(lexed.tokens,
                  [](const Token& t) { return t.kind == TokenKind::comment || t.kind == TokenKind::attribute; });
    if (lexed.tokens.empty()) continue;
    const auto cut = [&](const Token& t) {
      return utf8FromUtf16(line.substr(std::size_t(t.location), std::size_t(t.length)));
    };
    const Token& first = lexed.tokens.front();
    if (first.kind == TokenKind::directive) {
      const std::string word = cut(first);
      if (isDirectiveLine(word)) {
        if (macros && (word == "`define" || word == "`undef") && lexed.tokens.size() > 1 &&
            lexed.tokens[1].kind == TokenKind::identifier) {
          const auto& tokens = lexed.tokens;
          Macro macro{cut(tokens[1]), std::nullopt, std::int64_t(i + 1)};
          // One identifier and nothing else: no parameter list, no continuation.
          if (word == "`define" && tokens.size() == 3 && tokens[2].kind == TokenKind::identifier &&
              tokens[2].location > tokens[1].location + tokens[1].length && cut(tokens[2]) != "\\")
            macro.identifier = cut(tokens[2]);
          macro.isDefault = std::ranges::find(unlessDefined, macro.name) != unlessDefined.end();
          macros->push_back(std::move(macro));
        }
        if (word == "`ifdef" || word == "`ifndef") {
          ++depth;
          const bool named = word == "`ifndef" && lexed.tokens.size() > 1;
          unlessDefined.push_back(named ? cut(lexed.tokens[1]) : std::string());
        } else if ((word == "`else" || word == "`elsif") && !unlessDefined.empty()) {
          unlessDefined.back().clear();
        } else if (word == "`endif" && depth > 0) {
          --depth;
          if (!unlessDefined.empty()) unlessDefined.pop_back();
        }
        continue;
      }
    }
    for (const Token& t : lexed.tokens) {
      const std::string_view lexemeText = copyUtf8(line.substr(std::size_t(t.location), std::size_t(t.length)), written);
      lexemes.push_back({.text = lexemeText,
                         .line = std::int64_t(i + 1),
                         .kind = t.kind == TokenKind::directive ? TokenKind::number : t.kind,
                         .isConditional = depth > 0});
    }
  }
  return result;
}

}  // namespace quarnel
