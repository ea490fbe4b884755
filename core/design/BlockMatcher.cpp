/*
 * Finds the block tokens of a line and pairs the one at the caret with its partner. lineTokens
 * turns a line's highlighter tokens into BlockTokens: it splits bracket runs itself and hands
 * keywords to classify, which looks them up in a shared table and drops openers that the keywords
 * before them turn into something else. matchAt works on such tokens alone, asking a callback for
 * them line by line and counting nesting depth within one group. Opener and closer are tied
 * together by an equal group string, so both must be entered under the same name.
 */
#include "design/BlockMatcher.hpp"

#include <algorithm>
#include <array>
#include <map>

namespace quarnel {

namespace {

// Built on the first call and shared afterwards. The transparent comparator lets classify look up
// a string view without building a string.
const std::map<std::u16string, BlockMatcher::Kind, std::less<>>& keywordTable() {
  static const auto table = [] {
    std::map<std::u16string, BlockMatcher::Kind, std::less<>> t{
        {u"begin", {"begin", true}},         {u"end", {"begin", false}},
        {u"fork", {"fork", true}},           {u"join", {"fork", false}},
        {u"join_any", {"fork", false}},      {u"join_none", {"fork", false}},
        {u"module", {"module", true}},       {u"macromodule", {"module", true}},
        {u"endmodule", {"module", false}},   {u"case", {"case", true}},
        {u"casex", {"case", true}},          {u"casez", {"case", true}},
        {u"randcase", {"case", true}},       {u"endcase", {"case", false}},
        {u"covergroup", {"covergroup", true}}, {u"endgroup", {"covergroup", false}}};
    // These words close with "end" plus the word itself: "task" gives the opener "task" and the
    // closer "endtask", both in group "task". The irregular pairs are spelled out above.
    for (std::string word : {"function", "task", "generate", "class", "interface", "package", "program", "specify",
                             "table", "primitive", "clocking", "property", "sequence", "checker", "config"}) {
      // Widening unit by unit is correct because the words are plain ASCII.
      const std::u16string wide(word.begin(), word.end());
      t[wide] = {word, true};
      t[u"end" + wide] = {word, false};
    }
    return t;
  }();
  return table;
}

std::optional<BlockMatcher::Kind> bracket(char16_t c) {
  switch (c) {
    case u'(': return BlockMatcher::Kind{"(", true};
    case u')': return BlockMatcher::Kind{"(", false};
    case u'[': return BlockMatcher::Kind{"[", true};
    case u']': return BlockMatcher::Kind{"[", false};
    case u'{': return BlockMatcher::Kind{"{", true};
    case u'}': return BlockMatcher::Kind{"{", false};
    default: return std::nullopt;
  }
}

// Openers that a keyword before them turns into something else: "wait
// fork", "typedef class", "extern module", "pure virtual function".
bool refused(std::u16string_view word, const std::vector<std::u16string_view>& previous) {
  if (previous.empty()) return false;
  const auto before = previous.front();
  const bool routine = word == u"function" || word == u"task";
  // The list runs nearest first, so "pure virtual function" arrives as virtual, then pure. A
  // "virtual function" without pure still opens a block.
  if (routine && previous.size() == 2 && before == u"virtual" && previous[1] == u"pure") return true;
  if (word == u"fork" && (before == u"wait" || before == u"disable")) return true;
  if (word == u"class" && before == u"typedef") return true;
  return (routine || word == u"module") && before == u"extern";
}

}  // namespace

std::optional<BlockMatcher::Kind> BlockMatcher::classify(std::u16string_view word,
                                                         const std::vector<std::u16string_view>& previous,
                                                         Language language) {
  if (language != Language::verilog && language != Language::systemVerilog) return std::nullopt;
  const auto found = keywordTable().find(word);
  if (found == keywordTable().end()) return std::nullopt;
  // Closers skip this test: "endtask" keeps its role whatever stands before it.
  if (found->second.isOpener && refused(word, previous)) return std::nullopt;
  return found->second;
}

std::vector<BlockToken> BlockMatcher::lineTokens(const std::vector<Token>& tokens, std::int64_t lineStart,
                                                 std::u16string_view text, Language language) {
  std::vector<BlockToken> found;
  std::vector<std::u16string_view> previous;
  for (const Token& token : tokens) {
    const std::int64_t at = lineStart + token.location;
    if (at < 0 || at + token.length > std::int64_t(text.size())) continue;  // stale after a deletion
    const auto word = text.substr(std::size_t(at), std::size_t(token.length));
    if (token.kind == TokenKind::operator_ || token.kind == TokenKind::punctuation) {
      // One token may hold several brackets, as in "))", so each unit is tested and gets a range
      // of length 1.
      for (std::size_t i = 0; i < word.size(); ++i)
        if (const auto kind = bracket(word[i]))
          found.push_back({{at + std::int64_t(i), 1}, kind->group, kind->isOpener});
    } else if (token.kind == TokenKind::keyword) {
      if (const auto kind = classify(word, previous, language))
        found.push_back({{at, token.length}, kind->group, kind->isOpener});
      // Done after classify, so that a word does not count as its own predecessor. Two entries are
      // enough for the longest pattern refused looks for.
      previous.insert(previous.begin(), word);
      if (previous.size() > 2) previous.pop_back();
    }
  }
  return found;
}

std::optional<BlockMatcher::Match> BlockMatcher::matchAt(std::int64_t cursor, std::int64_t line, std::int64_t lineCount,
                                                         std::int64_t window, const LineTokens& tokensOfLine) {
  if (line < 0 || line >= lineCount) return std::nullopt;
  const auto own = tokensOfLine(line);
  const auto end = [](const BlockToken& t) { return t.range.location + t.range.length; };
  // A token ending at the caret wins over one starting there: in ")(" with the caret at 1, the ")"
  // is chosen. The second search takes a token that the caret stands before or inside.
  auto chosen = std::find_if(own.begin(), own.end(), [&](const BlockToken& t) { return end(t) == cursor; });
  if (chosen == own.end())
    chosen = std::find_if(own.begin(), own.end(),
                          [&](const BlockToken& t) { return t.range.location <= cursor && cursor < end(t); });
  if (chosen == own.end()) return std::nullopt;
  const BlockToken token = *chosen;
  Match match{token.range, std::nullopt};
  int depth = 0;
  // True when `other` is the partner; deepens or shallows the nesting.
  const auto visit = [&](const BlockToken& other) {
    // Other groups are ignored, so an unclosed "[" does not keep a "(" from finding its ")".
    if (other.group != token.group) return false;
    // In "((a))" with the first "(" chosen, the second raises depth to 1, the ")" at 3 lowers it
    // to 0 and the ")" at 4 is the partner.
    if (other.isOpener == token.isOpener) return ++depth, false;
    if (depth == 0) return match.partner = other.range, true;
    return --depth, false;
  };
  if (token.isOpener) {
    // The window counts lines beyond the token's own, so 0 searches that line alone.
    for (std::int64_t l = line; l < lineCount && l - line <= window; ++l) {
      const auto tokens = l == line ? own : tokensOfLine(l);
      for (const BlockToken& other : tokens)
        if (other.range.location > token.range.location && visit(other)) return match;
    }
  } else {
    for (std::int64_t l = line; l >= 0 && line - l <= window; --l) {
      const auto tokens = l == line ? own : tokensOfLine(l);
      for (auto other = tokens.rbegin(); other != tokens.rend(); ++other)
        if (other->range.location < token.range.location && visit(*other)) return match;
    }
  }
  // A token without a partner in reach is still reported, with partner empty, which differs from
  // finding no token at the caret.
  return match;
}

}  // namespace quarnel
