/*
 * Works out in which order files that share macros can be read. Each text is lexed line by line
 * into the macros it defines, uses, tests and forbids. From these sets a graph is built that
 * holds, for each file, the files to be read before it. Circles in that graph are reported as
 * conflicts, then the weaker tests are added where they fit, and a depth-first walk gives the
 * order. Files are known by their index in the input throughout.
 */
#include "design/MacroOrder.hpp"

#include "design/VerilogLexer.hpp"
#include "design/VerilogStructure.hpp"
#include "support/TextDocument.hpp"

#include <algorithm>
#include <limits>
#include <map>

namespace quarnel {

namespace {

// Names the language gives every file, which no source defines.
bool isPredefined(std::string_view name) { return name == "__FILE__" || name == "__LINE__"; }

// An open `ifdef or `ifndef and the branch being read.
struct Condition {
  std::string name;     ///< empty after an `elsif: an `error there guards no one macro
  // True while the branch being read is the one taken when the macro is defined: `ifdef starts
  // true, `ifndef starts false, and `else flips it.
  bool whenDefined = true;
};

using Needs = std::vector<std::set<std::size_t>>;  // per file, the files read before it

// Collects one file's usage from its directives, which must arrive in text order because the open
// conditions form a stack.
class UsageScan {
 public:
  void directive(const std::string& word, const std::string* name) {
    if (word == "`ifdef" || word == "`ifndef") {
      if (name) usage_.tests.insert(*name);
      // A condition without a name is pushed too, otherwise its `endif would close the condition
      // around it.
      open_.push_back({name ? *name : std::string(), word == "`ifdef"});
    } else if (word == "`elsif") {
      if (name) usage_.tests.insert(*name);
      if (!open_.empty()) open_.back().name.clear();
    } else if (word == "`else") {
      if (!open_.empty()) open_.back().whenDefined = !open_.back().whenDefined;
    } else if (word == "`endif") {
      if (!open_.empty()) open_.pop_back();
    } else if (word == "`error") {
      // Only the innermost condition counts. `ifndef X with an `error inside means X must come
      // first, so X goes to uses; `ifdef X with an `error puts it in forbids.
      if (!open_.empty() && !open_.back().name.empty())
        (open_.back().whenDefined ? usage_.forbids : usage_.uses).insert(open_.back().name);
    }
  }
  void define(const std::string& name) { usage_.defines.insert(name); }
  void use(std::string name) {
    if (!isPredefined(name)) usage_.uses.insert(std::move(name));
  }
  // A guard tests its macro as well, so names with a firm rule are dropped from the tests. For a
  // forbidden macro the test would ask for the opposite order. The usage is moved out, so this is
  // the last call on a scan.
  MacroOrder::Usage finish() && {
    std::erase_if(usage_.tests, [&](const std::string& name) {
      return usage_.uses.contains(name) || usage_.forbids.contains(name);
    });
    return std::move(usage_);
  }

 private:
  MacroOrder::Usage usage_;
  std::vector<Condition> open_;
};

// Tells whether `from` waits for `to`, directly or through other files; a file reaches itself. The
// seen marks keep the search finite when the needs hold circles.
bool reaches(const Needs& needs, std::size_t from, std::size_t to) {
  std::vector<bool> seen(needs.size());
  std::vector<std::size_t> pending{from};
  seen[from] = true;
  while (!pending.empty()) {
    const std::size_t file = pending.back();
    pending.pop_back();
    if (file == to) return true;
    for (const std::size_t need : needs[file])
      if (!seen[need]) {
        seen[need] = true;
        pending.push_back(need);
      }
  }
  return false;
}

// One level of a depth-first walk kept on an explicit stack, so a long chain of files can't
// exhaust the call stack. The iterator points into the needs, which must not change during the
// walk.
struct Visit {
  std::size_t file;
  std::set<std::size_t>::const_iterator next;  ///< the next of its needs to look at
};

// The groups of two or more files that wait for each other, each in the
// given order (the strongly connected parts of the needs).
std::vector<std::vector<std::size_t>> circles(const Needs& needs) {
  constexpr std::size_t unseen = std::numeric_limits<std::size_t>::max();
  const std::size_t count = needs.size();
  // `index` numbers the files as they are first met, and `low` is the smallest number a file is
  // known to reach among the files still held. With files 0 and 1 needing each other, file 1 finds
  // 0 held and gets low 0, so both end up in one group.
  std::vector<std::size_t> index(count, unseen), low(count);
  std::vector<bool> held(count);
  std::vector<std::size_t> heldFiles;
  std::vector<Visit> stack;
  std::size_t counter = 0;
  const auto enter = [&](std::size_t file) {
    index[file] = low[file] = counter++;
    held[file] = true;
    heldFiles.push_back(file);
    stack.push_back({file, needs[file].begin()});
  };
  std::vector<std::vector<std::size_t>> found;
  for (std::size_t start = 0; start < count; ++start) {
    if (index[start] != unseen) continue;
    enter(start);
    while (!stack.empty()) {
      Visit& top = stack.back();
      if (top.next != needs[top.file].end()) {
        const std::size_t need = *top.next++;
        // Entering a file may reallocate the stack and leave `top` dangling, so it isn't touched
        // again in this round. A need that is no longer held belongs to a finished group and can't
        // be in a circle with this file.
        if (index[need] == unseen) enter(need);
        else if (held[need]) low[top.file] = std::min(low[top.file], index[need]);
        continue;
      }
      const std::size_t file = top.file;
      stack.pop_back();
      if (!stack.empty()) low[stack.back().file] = std::min(low[stack.back().file], low[file]);
      // Equal numbers mark the first file met of a group; all files held since then belong to it
      // and are taken off together.
      if (low[file] != index[file]) continue;
      std::vector<std::size_t> circle;
      for (std::size_t member = unseen; member != file;) {
        member = heldFiles.back();
        heldFiles.pop_back();
        held[member] = false;
        circle.push_back(member);
      }
      // A file never needs itself, so a group of one is no circle.
      if (circle.size() < 2) continue;
      // The caller searches the circle with a binary search, which needs it sorted.
      std::ranges::sort(circle);
      found.push_back(std::move(circle));
    }
  }
  std::ranges::sort(found);
  return found;
}

// Each file in turn, the files it waits for brought just before it; a file
// met again while its own wait is open closes a circle and is skipped.
std::vector<std::size_t> placed(const Needs& needs) {
  enum class State : unsigned char { unseen, open, placed };
  std::vector<State> state(needs.size(), State::unseen);
  std::vector<std::size_t> order;
  order.reserve(needs.size());
  std::vector<Visit> stack;
  for (std::size_t start = 0; start < needs.size(); ++start) {
    if (state[start] != State::unseen) continue;
    state[start] = State::open;
    stack.push_back({start, needs[start].begin()});
    while (!stack.empty()) {
      Visit& top = stack.back();
      if (top.next != needs[top.file].end()) {
        const std::size_t need = *top.next++;
        if (state[need] != State::unseen) continue;
        state[need] = State::open;
        stack.push_back({need, needs[need].begin()});
        continue;
      }
      state[top.file] = State::placed;
      // A file is placed only after its needs: with three files where 0 needs 2, the order is 2,
      // 0, 1. If 0 and 1 need each other, 1 is placed first because 0 is still open.
      order.push_back(top.file);
      stack.pop_back();
    }
  }
  return order;
}

}  // namespace

// A plain text search, so a `define inside a comment also counts; a false answer means `usage`
// would find no definitions.
bool MacroOrder::mayDefine(std::string_view utf8) { return utf8.find("`define") != std::string_view::npos; }

MacroOrder::Usage MacroOrder::usage(std::string_view utf8) {
  UsageScan scan;
  const std::u16string text = utf16FromUtf8(utf8);
  const std::u16string_view all(text);
  const VerilogLexer lexer;
  LexedLine lexed;
  LexerState state;
  // The bound includes the end of the text, so an empty text is still lexed as one empty line; the
  // break below ends the loop.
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
    // A macro's body holds directives of its own, read only where it is expanded.
    bool inBody = false;
    for (std::size_t i = 0; i < lexed.tokens.size(); ++i) {
      if (lexed.tokens[i].kind != TokenKind::directive) continue;
      const std::string word = text8(lexed.tokens[i]);
      const bool named = i + 1 < lexed.tokens.size() && lexed.tokens[i + 1].kind == TokenKind::identifier;
      // After a `define only macro uses are still recorded: "`define A `B" defines A and uses B.
      if (!inBody && (VerilogStructure::isDirectiveLine(word) || word == "`error")) {
        const std::string name = named ? text8(lexed.tokens[i + 1]) : std::string();
        if (word == "`define") {
          if (named) scan.define(name);
          inBody = true;
        } else {
          scan.directive(word, named ? &name : nullptr);
        }
        if (named) ++i;
      } else if (!VerilogStructure::isDirectiveLine(word) && word != "`error" && VerilogStructure::isMacroUse(word)) {
        scan.use(word.substr(1));
      }
    }
    if (end == all.size()) break;
    // A carriage return and line feed together are one line end.
    from = end + (all[end] == u'\r' && end + 1 < all.size() && all[end + 1] == u'\n' ? 2 : 1);
  }
  return std::move(scan).finish();
}

MacroOrder::Reading MacroOrder::order(const std::vector<Usage>& files) {
  const std::size_t count = files.size();
  // The keys are views into the names held by `files`, which outlives this map.
  std::map<std::string_view, std::vector<std::size_t>> definers;
  for (std::size_t i = 0; i < count; ++i)
    for (const auto& name : files[i].defines) definers[name].push_back(i);
  // Calls `add(definer)` for each other file defining one of `names`; a
  // file that defines a macro itself (an include guard) waits for nobody.
  const auto eachDefiner = [&](std::size_t file, const std::set<std::string>& names, const auto& add) {
    for (const auto& name : names) {
      if (files[file].defines.contains(name)) continue;
      if (const auto found = definers.find(name); found != definers.end())
        for (const std::size_t definer : found->second)
          if (definer != file) add(definer, name);
    }
  };
  Needs needs(count);
  for (std::size_t file = 0; file < count; ++file) {
    eachDefiner(file, files[file].uses, [&](std::size_t definer, const auto&) { needs[file].insert(definer); });
    // Forbidding turns the edge round. If file 0 uses X and file 1 defines it, 0 waits for 1; if
    // file 0 forbids X, 1 waits for 0.
    eachDefiner(file, files[file].forbids, [&](std::size_t definer, const auto&) { needs[definer].insert(file); });
  }

  Reading reading;
  // Circles are searched before the tests are added, so a conflict names only uses and guards.
  for (auto& circle : circles(needs)) {
    std::set<std::string> macros;
    const auto inCircle = [&](std::size_t definer, const std::string& name) {
      if (std::ranges::binary_search(circle, definer)) macros.insert(name);
    };
    for (const std::size_t file : circle) {
      eachDefiner(file, files[file].uses, inCircle);
      eachDefiner(file, files[file].forbids, inCircle);
    }
    reading.conflicts.push_back({std::move(circle), {macros.begin(), macros.end()}});
  }
  for (std::size_t file = 0; file < count; ++file)
    eachDefiner(file, files[file].tests, [&](std::size_t definer, const auto&) {
      // The edge is left out when the definer already waits for this file. Edges from earlier
      // tests count too: if files 0 and 1 each test a macro of the other, 0 gets to wait for 1 and
      // the second test is dropped.
      if (!reaches(needs, definer, file)) needs[file].insert(definer);
    });
  reading.order = placed(needs);
  return reading;
}

}  // namespace quarnel
