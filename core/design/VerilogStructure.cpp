/*
 * Builds the module structure of a Verilog source from its lexemes in one forward walk, then
 * answers questions about ports, aliases and parameters. The text is first cut into lexemes, with
 * macros and includes noted on the way. The walk moves one shared position in the context through
 * them and hands declarations, instances and clocked logic to the parse helpers. Defparams and
 * parameter expressions are held back in the context until the walk is over. Ranges, parameter
 * values and macro-named instance types are therefore settled last, in that order.
 */
#include "design/VerilogStructure.hpp"

#include "support/TextCompare.hpp"
#include "support/TextDocument.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>

namespace quarnel {

namespace {

using Context = VerilogStructure::ScanContext;

bool in(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::ranges::find(words, word) != words.end();
}

// After one of these words a new statement may begin without a ";" before it, so scan sets atStart
// behind them.
bool isBlockKeyword(std::string_view w) {
  return in(w, {"begin", "end", "generate", "endgenerate", "else", "endcase", "endfunction", "endtask", "join",
                "join_any", "join_none", "fork"});
}

// Words followed by a bracketed condition, which scan jumps over as a whole.
bool isControlKeyword(std::string_view w) {
  return in(w, {"if", "for", "while", "repeat", "foreach", "case", "casez", "casex"});
}

bool isSignalType(std::string_view w) { return in(w, {"reg", "wire", "logic", "bit"}); }

// The index of the ";" that ends a declaration, or of the module boundary
// or the end that cuts it short.
std::int64_t statementEnd(const Context& c, std::int64_t from) {
  std::int64_t o = from;
  while (o < std::int64_t(c.lexemes.size())) {
    const auto& l = c.lexemes[std::size_t(o)];
    if ((l.kind == TokenKind::punctuation && VerilogStructure::isCharacter(l.text, ';')) ||
        VerilogStructure::isModuleBoundary(l))
      break;
    ++o;
  }
  // The index is that of the stopping lexeme itself, not the one after it, so a module boundary is
  // still there for scan to handle.
  return o;
}

// "a = b" from `at`, where a ";" follows: a carries b.
void addAlias(const Context& c, std::int64_t at, VerilogStructure::Module& module) {
  const auto name = [&](std::int64_t i) {
    return i >= 0 && i < std::int64_t(c.lexemes.size()) && c.lexemes[std::size_t(i)].kind == TokenKind::identifier;
  };
  // The two name tests also prove that at + 1 is in range, so they must come first. They take a
  // negative `at` too, which a caller counting back from a ";" may pass.
  if (!name(at) || !name(at + 2) || !VerilogStructure::isCharacter(c.lexemes[std::size_t(at + 1)].text, '=') ||
      at + 3 >= std::int64_t(c.lexemes.size()) || !VerilogStructure::isCharacter(c.lexemes[std::size_t(at + 3)].text, ';'))
    return;
  module.aliases.emplace(c.lexemes[std::size_t(at)].text, c.lexemes[std::size_t(at + 2)].text);
}

}  // namespace

// Follows aliases to the end of the chain: with a = b and b = c, "a" gives "c". A name without an
// alias comes back unchanged. As many hops as there are aliases are enough for the longest chain
// that has no loop.
std::string VerilogStructure::Module::aliasedSignal(std::string_view name) const {
  std::string signal(name);
  // A bound: aliases that loop stop somewhere on the loop.
  for (std::size_t hops = 0; hops < aliases.size(); ++hops) {
    const auto found = aliases.find(signal);
    if (found == aliases.end()) break;
    signal = found->second;
  }
  return signal;
}

// A port without a range is one bit wide; one whose bounds could not be evaluated has no known
// width. The bounds may come in either order: [7:0] and [0:7] both give 8.
std::optional<std::uint64_t> VerilogStructure::Port::width() const {
  if (!range) return 1;
  if (!msb || !lsb) return std::nullopt;
  const auto [low, high] = std::minmax(*msb, *lsb);
  // Unsigned, as the span of two far-apart bounds may not fit a signed number.
  const std::uint64_t span = std::uint64_t(high) - std::uint64_t(low);
  // Adding 1 to the largest span would wrap to 0, so that one width is given one short.
  return span == std::numeric_limits<std::uint64_t>::max() ? span : span + 1;
}

// Case is ignored. "SYS_CLK" matches by its ending, while "clk_en" does not match.
bool VerilogStructure::Port::isClockName(std::string_view portName) {
  const auto name = asciiLower(portName);
  return name == "clk" || name == "clock" || name == "clk_i" || name == "i_clk" || name.ends_with("_clk");
}

// One name a bit, in declared order: d[3:0] gives "d[3]" to "d[0]", d[0:3] the reverse. Empty for
// a port without a range, with unknown bounds or wider than bitLimit; that test comes before the
// reserve, so a huge range costs no memory.
std::optional<std::vector<std::string>> VerilogStructure::Port::bitNames() const {
  const auto bits = width();
  if (!range || !bits || *bits > std::uint64_t(bitLimit)) return std::nullopt;
  std::vector<std::string> names;
  names.reserve(std::size_t(*bits));
  const std::int64_t step = *msb < *lsb ? 1 : -1;
  for (std::int64_t i = *msb;; i += step) {
    names.push_back(name + "[" + std::to_string(i) + "]");
    // Tested after the push and before the step, so [0:0] still gives one name and `i` never moves
    // past the lsb, even at the limits of its type.
    if (i == *lsb) break;
  }
  return names;
}

// Shares one budget of bitLimit bits among the ports, first come first served. A port that does
// not fit is passed over without using any of it, so a later, narrower one may still fit: with 10
// bits left, widths 8, 4 and 2 give true, false, true. An unknown width counts as 1.
std::vector<bool> VerilogStructure::Port::takenBitByBit(const std::vector<Port>& ports) {
  std::vector<bool> taken;
  taken.reserve(ports.size());
  std::uint64_t left = bitLimit;
  for (const auto& port : ports) {
    const auto bits = port.width().value_or(1);
    taken.push_back(bits <= left);
    if (taken.back()) left -= bits;
  }
  return taken;
}

std::uint64_t VerilogStructure::Port::totalBits(const std::vector<Port>& ports) {
  constexpr auto most = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t total = 0;
  for (const auto& port : ports) {
    const auto bits = port.width().value_or(1);
    // Compared by subtraction, as total + bits could wrap before it was tested; the sum stays at
    // the maximum instead.
    total = bits > most - total ? most : total + bits;
  }
  return total;
}

// `named` may hold whole ports ("d") or single bits ("d[3]"). For d[3:0], nothing named gives
// "d[3:0]", "d[3]" named gives "d[2]", "d[1]" and "d[0]", and "d" or all four bits named gives
// nothing.
std::vector<std::string> VerilogStructure::Port::missingFrom(const std::vector<Port>& ports,
                                                             const std::set<std::string>& named) {
  std::vector<std::string> missing;
  const auto taken = takenBitByBit(ports);
  const auto whole = [](const Port& port) {
    return port.msb && port.lsb ? port.name + "[" + std::to_string(*port.msb) + ":" + std::to_string(*port.lsb) + "]"
                                : port.name;
  };
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const auto& port = ports[i];
    if (named.contains(port.name)) continue;
    const auto bits = taken[i] ? port.bitNames() : std::nullopt;
    if (!bits) {
      // No bit names here means a port without a range, one with unknown bounds or one beyond the
      // bit budget. The last is listed whole, even if some of its bits are named.
      missing.push_back(taken[i] ? port.name : whole(port));
      continue;
    }
    std::vector<std::string> left;
    std::ranges::copy_if(*bits, std::back_inserter(left), [&](const std::string& bit) { return !named.contains(bit); });
    // A range of a single bit keeps its bit name, "d[0]" rather than "d[0:0]".
    if (left.size() == bits->size() && bits->size() > 1) missing.push_back(whole(port));
    else std::ranges::move(left, std::back_inserter(missing));
  }
  return missing;
}

VerilogStructure VerilogStructure::parseText(std::u16string_view text) {
  VerilogStructure structure;
  // Asked of the raw text, because preprocess drops the directive lines that the test looks for.
  structure.isEncrypted = isProtected(text);
  ScanContext context{preprocess(text, &structure.macros, &structure.includes), 0, {}};
  structure.scan(context);
  structure.resolveMacroTypes();
  return structure;
}

VerilogStructure VerilogStructure::parseText(std::string_view utf8) { return parseText(utf16FromUtf8(utf8)); }

void VerilogStructure::scan(ScanContext& c) {
  const std::int64_t count = std::int64_t(c.lexemes.size());
  const auto textAt = [&](std::int64_t i) {
    return i >= 0 && i < count ? std::string_view(c.lexemes[std::size_t(i)].text) : std::string_view();
  };
  // An index into `modules`, not a pointer, as the vector may move its elements when it grows.
  std::optional<std::int64_t> open;
  // True where a statement may begin. Declarations, instances and aliases are looked for only
  // there, so the same words inside an expression are passed over.
  bool atStart = false;
  int routineDepth = 0;
  // One entry for each open "begin", empty when it has no label, so that an "end" takes off its
  // own block's entry.
  std::vector<std::optional<std::string>> blockLabels;
  auto& pos = c.position;
  const auto advance = [&] { ++pos, atStart = false; };
  const auto closeStatement = [&](std::int64_t o) {
    // Steps over a ";" but stays on a module boundary, which the next round of the loop must see.
    pos = o < count && isCharacter(textAt(o), ';') ? o + 1 : o;
    atStart = true;
  };

  while (pos < count) {
    const Lexeme& l = c.lexemes[std::size_t(pos)];
    if (l.kind == TokenKind::keyword && moduleKeyword(l.text)) {
      // The module before never met its end keyword: it is left unclosed, and its routine depth
      // and labels must not leak into the new one.
      if (open) {
        isComplete = false;
        routineDepth = 0;
        blockLabels.clear();
        open.reset();
      }
      std::int64_t n = pos + 1;
      if (textAt(n) == "automatic" || textAt(n) == "static") n = pos + 2;
      // Without a name no module is opened, yet the header below is still skipped.
      if (n < count && c.lexemes[std::size_t(n)].kind == TokenKind::identifier) {
        const Lexeme& name = c.lexemes[std::size_t(n)];
        modules.push_back(Module{.name = std::string(name.text), .kind = *moduleKeyword(l.text), .line = name.line,
                                 .isConditional = name.isConditional});
        open = std::int64_t(modules.size()) - 1;
      }
      std::int64_t t = n + 1;
      while (t < count) {
        const Lexeme& h = c.lexemes[std::size_t(t)];
        if (isCharacter(h.text, ';')) break;
        if (isModuleBoundary(h)) {
          isComplete = false;
          break;
        }
        // Brackets are jumped as a whole, so the search for the closing ";" goes on behind the
        // parameter or port list.
        if (isCharacter(h.text, '(')) {
          const auto match = matchBracket(c, t);
          if (!match.found) isComplete = false;
          t = match.end;
        } else {
          ++t;
        }
      }
      if (open) parseHeader(c, n + 1, t, *open, *this);
      closeStatement(t);
    } else if (l.kind == TokenKind::keyword && open && atStart &&
               in(l.text, {"input", "output", "inout", "parameter", "localparam"})) {
      const std::int64_t o = statementEnd(c, pos + 1);
      if (l.text == "parameter" || l.text == "localparam") {
        parseParameters(c, pos + 1, o, *open);
      } else {
        const auto direction = l.text == "input" ? Port::Direction::input
                               : l.text == "output" ? Port::Direction::output : Port::Direction::inout;
        parsePortDeclaration(c, direction, pos + 1, o, modules[std::size_t(*open)]);
      }
      closeStatement(o);
    } else if (l.kind == TokenKind::keyword) {
      const std::string_view w = l.text;
      if (w == "defparam" && open && atStart) {
        const std::int64_t o = statementEnd(c, pos + 1);
        parseDefparams(c, pos + 1, o, *open);
        closeStatement(o);
      } else if (w == "function" || w == "task") {
        ++routineDepth;
        advance();
      } else if (w == "endfunction" || w == "endtask") {
        // Held at 0, so a stray end keyword cannot make a later routine look like module level.
        routineDepth = std::max(0, routineDepth - 1);
        ++pos, atStart = true;
      } else if (isEndKeyword(w)) {
        if (open) modules[std::size_t(*open)].isClosed = true;
        open.reset();
        routineDepth = 0;
        blockLabels.clear();
        advance();
      } else if (isBlockKeyword(w)) {
        const std::int64_t keyword = pos++;
        if (w == "begin" || w == "end") {
          std::optional<std::string> label;
          if (isCharacter(textAt(keyword + 1), ':') && keyword + 2 < count &&
              c.lexemes[std::size_t(keyword + 2)].kind == TokenKind::identifier) {
            // The label is consumed with its colon. Left in place, the ":" would clear atStart and
            // the first statement of the block would be missed.
            label = c.lexemes[std::size_t(keyword + 2)].text;
            pos = keyword + 3;
          }
          if (w == "begin") blockLabels.push_back(std::move(label));
          else if (!blockLabels.empty()) blockLabels.pop_back();
        }
        atStart = true;
      } else if (w == "assign" && open && atStart && isCharacter(textAt(pos + 4), ';')) {
        // A ";" four lexemes on leaves room just for "a = b"; a longer right-hand side, such as "b
        // & c", is no alias.
        addAlias(c, pos + 1, modules[std::size_t(*open)]);
        advance();
      } else if ((w == "posedge" || w == "negedge") && open && routineDepth == 0 &&
                 (textAt(pos - 1) == "@" || (isCharacter(textAt(pos - 1), '(') && textAt(pos - 2) == "@")) &&
                 pos + 1 < count && c.lexemes[std::size_t(pos + 1)].kind == TokenKind::identifier) {
        // Requires "@" or "@(" right before the edge, so in "@(posedge clk or negedge rst_n)" the
        // second edge starts no entry of its own. Edges inside functions and tasks are left out.
        modules[std::size_t(*open)].clockedLogic.push_back(parseClockedLogic(c, pos));
        advance();
      } else if (isControlKeyword(w)) {
        if (isCharacter(textAt(pos + 1), '(')) {
          const auto match = matchBracket(c, pos + 1);
          pos = match.end;
          // A statement may follow the condition directly, as an instance does after a generate
          // "if (...)". After a case header comes an item label, which must not be tried as an
          // instance.
          atStart = match.found && !w.starts_with("case");
        } else {
          advance();
        }
      } else {
        advance();
      }
    } else if (l.kind == TokenKind::type) {
      if (open && atStart && routineDepth == 0 && isSignalType(l.text)) {
        const std::int64_t u = statementEnd(c, pos + 1);
        // The innermost labelled block around the declaration; unlabelled ones between are passed
        // over.
        std::optional<std::string> block;
        for (auto it = blockLabels.rbegin(); it != blockLabels.rend(); ++it)
          if (*it) {
            block = *it;
            break;
          }
        parseSignals(c, l.text, pos + 1, u, block, modules[std::size_t(*open)]);
        // Counted back from the ";", so a range or other words ahead of the name in "wire [7:0] a
        // = b;" do not matter.
        addAlias(c, u - 3, modules[std::size_t(*open)]);
        closeStatement(u);
      } else {
        advance();
      }
    } else if ((l.kind == TokenKind::identifier || isMacroUse(l.text)) && open && atStart) {
      // On success the position is left as parseInstances set it; otherwise one lexeme is skipped,
      // and with atStart false the rest of the statement is not tried again.
      if (auto found = parseInstances(c)) {
        auto& instances = modules[std::size_t(*open)].instances;
        std::ranges::move(found->instances, std::back_inserter(instances));
        if (!found->complete) isComplete = false;
        atStart = false;
      } else {
        advance();
      }
    } else if (l.kind == TokenKind::punctuation && isCharacter(l.text, ';')) {
      ++pos, atStart = true;
    } else {
      advance();
    }
  }
  if (open) isComplete = false;
  // A defparam sets its instance's parameter over the instance's own #( ).
  for (const auto& [module, settings] : c.defparams)
    for (const auto& [instance, parameter, value] : settings)
      for (auto& held : modules[std::size_t(module)].instances)
        if (held.name == instance) held.parameterOverrides[parameter] = value;
  // Done after the whole walk, so a range may use a parameter declared further down in its module.
  resolveParameters(c.pendingParameters);
}

void VerilogStructure::resolveMacroTypes() {
  for (auto& module : modules)
    for (auto& instance : module.instances) {
      if (!isMacroUse(instance.type)) continue;
      const std::string_view name = std::string_view(instance.type).substr(1);
      // Searched from the back for the nearest entry on a line before the instance. An `undef is
      // an entry without an identifier, so it hides an earlier `define and the type keeps its
      // macro form.
      const auto latest = std::ranges::find_if(macros.rbegin(), macros.rend(), [&](const Macro& m) {
        return m.name == name && m.line < instance.line;
      });
      // Must come before the type is replaced, as `name` is a view into it. The macro name is kept
      // when no definition precedes the instance or when the definition is just an `ifndef
      // default; in the latter case the type is replaced as well.
      if (latest == macros.rend() || latest->isDefault) instance.macro = std::string(name);
      if (latest != macros.rend() && latest->identifier) instance.type = *latest->identifier;
    }
}

void VerilogStructure::resolveParameters(
    const std::map<std::int64_t, std::vector<std::pair<std::string, std::string>>>& pending) {
  for (std::size_t i = 0; i < modules.size(); ++i) {
    Module& m = modules[i];
    ConstantExpression::Parameters values;
    m.parameterExpressions.clear();
    if (const auto it = pending.find(std::int64_t(i)); it != pending.end()) {
      for (const auto& [name, expression] : it->second) {
        // Evaluated in declaration order, so an expression sees the parameters before it: W = 8,
        // then D = W gives D = 8. One that cannot be evaluated gets no value, but its expression
        // is kept below for parameterValues.
        if (const auto v = ConstantExpression::evaluate(expression, values)) values[name] = *v;
        m.parameterExpressions.push_back({name, expression});
      }
    }
    const auto bound = [&](auto& item) {
      if (!item.range) return;
      const Range r = evaluateRange(*item.range, values);
      item.msb = r.msb, item.lsb = r.lsb;
    };
    std::ranges::for_each(m.signals, bound);
    std::ranges::for_each(m.ports, bound);
    m.parameters = std::move(values);
  }
}

// Evaluates the expressions anew so that dependent parameters follow an override: with W = 8 and D
// = W, overriding W by 16 gives D = 16 too. Overrides for names the module does not declare are
// dropped.
ConstantExpression::Parameters VerilogStructure::Module::parameterValues(
    const ConstantExpression::Parameters& overrides) const {
  if (overrides.empty()) return parameters;
  ConstantExpression::Parameters values;
  for (const auto& [name, expression] : parameterExpressions) {
    if (const auto given = overrides.find(name); given != overrides.end()) {
      values[name] = given->second;
    } else if (const auto value = ConstantExpression::evaluate(expression, values)) {
      values[name] = *value;
    }
  }
  return values;
}

// Takes the text of a range. "7:0" gives bounds 7 and 0, and either one may be empty if it cannot
// be evaluated.
VerilogStructure::Range VerilogStructure::evaluateRange(std::string_view text,
                                                        const ConstantExpression::Parameters& parameters) {
  std::array<std::string_view, 2> pieces;
  std::size_t count = 0;
  if (const auto colon = text.find(':'); colon != std::string_view::npos) {
    for (auto piece : {text.substr(0, colon), text.substr(colon + 1)})
      if (!piece.empty()) pieces[count++] = piece;
  } else if (!text.empty()) {
    pieces[count++] = text;
  }
  if (count == 2)
    return {ConstantExpression::evaluate(pieces[0], parameters), ConstantExpression::evaluate(pieces[1], parameters)};
  const auto v = ConstantExpression::evaluate(text, parameters);
  // A lone size counts down to 0: "8" gives 7 and 0. A size below 1 or one that cannot be
  // evaluated gives no bounds, which leaves the width unknown.
  if (v && *v >= 1) return {*v - 1, 0};
  return {};
}

}  // namespace quarnel
