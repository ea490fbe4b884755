#include "design/MacroOrder.hpp"

#include "design/VerilogLexer.hpp"
#include "design/VerilogStructure.hpp"
#include "support/TextDocument.hpp"

#include <algorithm>
#include <map>

namespace quarnel {

namespace {

bool isConditionDirective(std::string_view word) { return word == "`ifdef" || word == "`ifndef" || word == "`elsif"; }

// Names the language gives every file, which no source defines.
bool isPredefined(std::string_view name) { return name == "__FILE__" || name == "__LINE__"; }

}  // namespace

bool MacroOrder::mayDefine(std::string_view utf8) { return utf8.find("`define") != std::string_view::npos; }

MacroOrder::Usage MacroOrder::usage(std::string_view utf8) {
  Usage usage;
  const std::u16string text = utf16FromUtf8(utf8);
  const std::u16string_view all(text);
  const VerilogLexer lexer;
  LexedLine lexed;
  LexerState state;
  for (std::size_t from = 0; from <= all.size();) {
    std::size_t end = all.find_first_of(u"\r\n", from);
    if (end == std::u16string_view::npos) end = all.size();
    const std::u16string_view line = all.substr(from, end - from);
    lexed = lexer.lex(line, state, std::move(lexed.tokens));
    state = lexed.endState;
    std::erase_if(lexed.tokens, [](const Token& t) {
      return t.kind == TokenKind::string || t.kind == TokenKind::comment || t.kind == TokenKind::attribute;
    });
    const auto text8 = [&](const Token& t) {
      return utf8FromUtf16(line.substr(std::size_t(t.location), std::size_t(t.length)));
    };
    std::size_t first = 0;
    if (!lexed.tokens.empty() && lexed.tokens[0].kind == TokenKind::directive) {
      const std::string word = text8(lexed.tokens[0]);
      const bool named = lexed.tokens.size() > 1 && lexed.tokens[1].kind == TokenKind::identifier;
      if (word == "`define" && named) usage.defines.insert(text8(lexed.tokens[1]));
      else if (isConditionDirective(word) && named) usage.uses.insert(text8(lexed.tokens[1]));
      if (VerilogStructure::isDirectiveLine(word)) first = named ? 2 : 1;
    }
    for (std::size_t i = first; i < lexed.tokens.size(); ++i) {
      const Token& token = lexed.tokens[i];
      if (token.kind != TokenKind::directive) continue;
      const std::string word = text8(token);
      if (VerilogStructure::isDirectiveLine(word) || !VerilogStructure::isMacroUse(word)) continue;
      if (std::string name = word.substr(1); !isPredefined(name)) usage.uses.insert(std::move(name));
    }
    if (end == all.size()) break;
    from = end + (all[end] == u'\r' && end + 1 < all.size() && all[end + 1] == u'\n' ? 2 : 1);
  }
  return usage;
}

std::vector<std::size_t> MacroOrder::order(const std::vector<Usage>& files) {
  const std::size_t count = files.size();
  std::map<std::string_view, std::vector<std::size_t>> definers;
  for (std::size_t i = 0; i < count; ++i)
    for (const auto& name : files[i].defines) definers[name].push_back(i);
  // The files each file waits for, in the given order.
  std::vector<std::vector<std::size_t>> needs(count);
  for (std::size_t user = 0; user < count; ++user) {
    std::set<std::size_t> wanted;
    for (const auto& name : files[user].uses) {
      // A file that defines a macro itself (an include guard) waits for nobody.
      if (files[user].defines.contains(name)) continue;
      if (const auto found = definers.find(name); found != definers.end())
        wanted.insert(found->second.begin(), found->second.end());
    }
    wanted.erase(user);
    needs[user].assign(wanted.begin(), wanted.end());
  }
  // Each file in turn, the files it waits for brought just before it; a
  // file met again while its own wait is open closes a circle and is skipped.
  enum class State : unsigned char { unseen, open, placed };
  std::vector<State> state(count, State::unseen);
  std::vector<std::size_t> order;
  order.reserve(count);
  struct Visit {
    std::size_t file;
    std::size_t next = 0;  ///< the next of its needs to look at
  };
  std::vector<Visit> stack;
  for (std::size_t start = 0; start < count; ++start) {
    if (state[start] != State::unseen) continue;
    state[start] = State::open;
    stack.push_back({start});
    while (!stack.empty()) {
      Visit& top = stack.back();
      if (top.next < needs[top.file].size()) {
        const std::size_t need = needs[top.file][top.next++];
        if (state[need] != State::unseen) continue;
        state[need] = State::open;
        stack.push_back({need});
        continue;
      }
      state[top.file] = State::placed;
      order.push_back(top.file);
      stack.pop_back();
    }
  }
  return order;
}

}  // namespace quarnel
