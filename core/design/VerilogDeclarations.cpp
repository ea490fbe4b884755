// The declaration parsers of VerilogStructure: module headers, port,
// parameter and signal declarations and instances, each over a stretch of
// lexemes. None fails; malformed input gives fewer records.
#include "design/VerilogStructure.hpp"

#include <algorithm>
#include <ranges>
#include <set>

namespace quarnel {

namespace {

using Context = VerilogStructure::ScanContext;
using Direction = VerilogStructure::Port::Direction;

std::int64_t count(const Context& c) { return std::int64_t(c.lexemes.size()); }

// Gives an empty view outside the lexemes, so callers can look ahead or behind, as in textAt(c, i
// + 4) or textAt(c, edge - 1), with no bounds check of their own. The view doesn't own its text.
std::string_view textAt(const Context& c, std::int64_t i) {
  return i >= 0 && i < count(c) ? std::string_view(c.lexemes[std::size_t(i)].text) : std::string_view();
}

bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.size() == 1 ? a[0] == b[0] : a == b);
}

bool kindAt(const Context& c, std::int64_t i, TokenKind kind) {
  return i >= 0 && i < count(c) && c.lexemes[std::size_t(i)].kind == kind;
}

std::optional<Direction> directionOf(std::string_view word) {
  if (word == "input") return Direction::input;
  if (word == "output") return Direction::output;
  if (word == "inout") return Direction::inout;
  return std::nullopt;
}

// The lexer joins adjacent operator characters, so "P=-1" holds the lexeme "=-", which an exact
// test for "=" would miss. "==" passes too; parseParameters excludes it itself.
bool isAssignment(const VerilogStructure::Lexeme& l) {
  return l.kind == TokenKind::operator_ && l.text.starts_with('=');
}

// Puts one space between pieces, whatever the source had: the range of "[7:0]" is kept as "7 : 0".
void appendJoined(std::string& out, std::string_view piece) {
  if (!out.empty()) out += ' ';
  out += piece;
}

}  // namespace

std::optional<VerilogStructure::Module::Kind> VerilogStructure::moduleKeyword(std::string_view word) {
  if (word == "module" || word == "macromodule") return Module::Kind::module;
  if (word == "interface") return Module::Kind::interface;
  return std::nullopt;
}

bool VerilogStructure::isEndKeyword(std::string_view word) { return word == "endmodule" || word == "endinterface"; }

bool VerilogStructure::isModuleBoundary(const Lexeme& l) {
  return l.kind == TokenKind::keyword && (moduleKeyword(l.text) || isEndKeyword(l.text));
}

// Counts only brackets of the kind found at start. For "( a ( b ) )" from index 0 the depth goes
// 1, 2, 1, and the last ")" at index 5 gives {6, true}, one past the partner. Without a partner
// the index is where the search stopped, so callers subtract one only on true.
VerilogStructure::BracketMatch VerilogStructure::matchBracket(const ScanContext& c, std::int64_t start) {
  const std::string_view open = textAt(c, start);
  const char close = open == "(" ? ')' : ']';
  std::int64_t depth = 0;
  for (std::int64_t i = start; i < count(c); ++i) {
    const Lexeme& l = c.lexemes[std::size_t(i)];
    // A semicolon or a module keyword ends the search, so that an unclosed bracket in half-typed
    // code doesn't swallow the modules after it.
    if (i > start && (isModuleBoundary(l) || (l.kind == TokenKind::punctuation && isCharacter(l.text, ';'))))
      return {i, false};
    if (sameText(l.text, open)) {
      ++depth;
    } else if (isCharacter(l.text, close)) {
      if (depth == 1) return {i + 1, true};
      --depth;
    }
  }
  return {count(c), false};
}

// Cuts the stretch at commas outside brackets, after clamping both ends to the lexemes. "a , { b ,
// c }" gives the groups 0 to 1 and 2 to 7, ends exclusive. Empty pieces, as after a trailing
// comma, are dropped, so callers may use front() and back() on a group.
std::vector<VerilogStructure::Group> VerilogStructure::splitTopLevel(const ScanContext& c, std::int64_t start,
                                                                    std::int64_t end) {
  std::vector<Group> groups;
  std::int64_t from = std::max<std::int64_t>(start, 0);
  const std::int64_t last = std::min(end, count(c));
  const auto close = [&](std::int64_t to) {
    if (to > from) groups.emplace_back(from, to);
  };
  int depth = 0;
  for (std::int64_t i = from; i < last; ++i) {
    const std::string_view t = c.lexemes[std::size_t(i)].text;
    if (t.size() != 1) continue;
    switch (t[0]) {
      case '(': case '[': case '{': ++depth; break;
      case ')': case ']': case '}': --depth; break;
      case ',':
        if (depth == 0) {
          close(i);
          from = i + 1;
        }
        break;
      default: break;
    }
  }
  close(last);
  return groups;
}

// Reads one piece of a comma list up to its "=" and takes the last identifier outside square
// brackets as the name. "input [7:0] a" gives direction input, range "7 : 0" and name a. A piece
// without an identifier leaves the name empty, and the callers skip it.
VerilogStructure::Declarator VerilogStructure::parseDeclarator(const ScanContext& c, Group group) {
  Declarator d;
  for (std::size_t k = 0; k < group.size(); ++k) {
    const Lexeme& l = c.lexemes[std::size_t(group[k])];
    if (isAssignment(l)) break;
    if (l.text == "reg" || l.text == "logic" || l.text == "bit") d.isVariable = true;
    if (l.kind == TokenKind::keyword) {
      if (auto direction = directionOf(l.text)) d.direction = direction;
      else d.hasTypeName = true;
    } else if (isCharacter(l.text, '[')) {
      std::string range;
      int depth = 1;
      std::size_t j = k + 1;
      for (; j < group.size(); ++j) {
        const std::string_view t = textAt(c, group[j]);
        if (isCharacter(t, '[')) ++depth;
        else if (isCharacter(t, ']') && --depth == 0) break;
        appendJoined(range, t);
      }
      // Brackets after the name are array dimensions, as in "mem [0:255]", and must not replace
      // the range.
      if (!d.name) d.range = std::move(range);
      k = j;  // the loop steps past the partner
    } else if (l.kind == TokenKind::identifier) {
      // A second identifier means that the first was a type, as in "state_t next"; the later one
      // becomes the name.
      if (d.name) d.hasTypeName = true;
      d.name = l;
    }
  }
  return d;
}

// Reads an optional "#( ... )" and then the port list. Ports go straight into the module, while
// parameters are left in the context under the module's index.
void VerilogStructure::parseHeader(ScanContext& c, std::int64_t start, std::int64_t end, std::int64_t module,
                                   VerilogStructure& into) {
  std::int64_t i = start;
  if (isCharacter(textAt(c, start), '#')) {
    if (!isCharacter(textAt(c, start + 1), '(')) return;
    const auto [p, found] = matchBracket(c, start + 1);
    // When found, p is one past the ")", so the contents end at p - 1. Otherwise p is already the
    // place where the search stopped.
    const std::int64_t close = found ? p - 1 : p;
    parseParameters(c, start + 2, std::max(start + 2, close), module);
    i = p;
  }
  if (i >= end || !isCharacter(textAt(c, i), '(')) return;
  const auto [p, found] = matchBracket(c, i);
  const std::int64_t close = found ? p - 1 : p;
  // What a port without a direction of its own takes over from those before it. In "input [7:0] a,
  // b, output c", b gets the direction and range of a, while c starts afresh as an output without
  // a range.
  struct Carried {
    std::optional<Direction> direction;
    std::optional<std::string> range;
    bool variable = false;
  } carried;
  Module& m = into.modules[std::size_t(module)];
  const auto groups = splitTopLevel(c, i + 1, std::max(i + 1, close));
  m.ports.reserve(m.ports.size() + groups.size());
  for (const auto& group : groups) {
    const Declarator d = parseDeclarator(c, group);
    if (!d.name) continue;
    Port port{.name = std::string(d.name->text), .line = d.name->line, .isConditional = d.name->isConditional};
    if (d.direction) {
      carried = {d.direction, d.range, d.isVariable};
      port.direction = d.direction, port.range = d.range, port.isVariable = d.isVariable;
    } else if (d.range || d.hasTypeName) {
      // A range or type without a direction keeps the direction and replaces the range: in "input
      // [7:0] a, [3:0] b", b is an input with "3 : 0".
      carried.range = d.range, carried.variable = d.isVariable;
      port.direction = carried.direction, port.range = d.range, port.isVariable = d.isVariable;
    } else if (carried.direction) {
      port.direction = carried.direction, port.range = carried.range, port.isVariable = carried.variable;
    } else {
      // No direction so far means a header of bare names, as in "module m(a, b);".
      // parsePortDeclaration can fill in direction and range later.
      port.isVariable = d.isVariable;
    }
    m.ports.push_back(std::move(port));
  }
}

// Completes ports that are already in the module's list. A name that the list lacks is ignored, so
// this adds no port.
void VerilogStructure::parsePortDeclaration(const ScanContext& c, Port::Direction direction, std::int64_t start,
                                            std::int64_t end, Module& module) {
  std::optional<std::string> carried;
  for (const auto& group : splitTopLevel(c, start, end)) {
    const Declarator d = parseDeclarator(c, group);
    // A range also holds for the names after it: "output [3:0] q, r" gives both q and r "3 : 0".
    if (d.range) carried = d.range;
    if (!d.name) continue;
    const auto port = std::ranges::find(module.ports, d.name->text, &Port::name);
    if (port == module.ports.end()) continue;
    port->direction = direction;
    if (carried) port->range = carried;
    if (d.isVariable) port->isVariable = true;
  }
}

// Adds a signal for each declared name, unless a port has that name; then only the port is
// completed. The ports must therefore be known first, or "reg [3:0] q" would add a signal q beside
// the port q.
void VerilogStructure::parseSignals(const ScanContext& c, std::string_view kind, std::int64_t start,
                                    std::int64_t end, const std::optional<std::string>& block, Module& module) {
  std::optional<std::string> carried;
  const bool variable = kind == "reg" || kind == "logic" || kind == "bit";
  for (const auto& group : splitTopLevel(c, start, end)) {
    const Declarator d = parseDeclarator(c, group);
    if (d.range) carried = d.range;
    if (!d.name) continue;
    const Lexeme& name = *d.name;
    if (const auto port = std::ranges::find(module.ports, name.text, &Port::name); port != module.ports.end()) {
      // A range the port already has wins over the one given here.
      if (carried && !port->range) port->range = carried;
      if (variable) port->isVariable = true;
      continue;
    }
    bool isMemory = false;
    // The declarator holds the name but not its index, so the name is looked up again by text and
    // line. It came from this group, so the search succeeds and the ++k below stays in range.
    auto k = std::ranges::find_if(group, [&](std::int64_t i) {
      const Lexeme& l = c.lexemes[std::size_t(i)];
      return l.kind == TokenKind::identifier && l.text == name.text && l.line == name.line;
    });
    for (++k; k < group.end(); ++k) {
      const Lexeme& l = c.lexemes[std::size_t(*k)];
      // Only a bracket between the name and the "=" makes a memory: "reg [7:0] mem [0:255]" is
      // one, "wire w = a[0]" is not.
      if (isAssignment(l)) break;
      if (isCharacter(l.text, '[')) {
        isMemory = true;
        break;
      }
    }
    module.signals.push_back(Signal{.name = std::string(name.text), .kind = std::string(kind), .range = carried,
                                    .line = name.line, .isMemory = isMemory, .block = block,
                                    .isConditional = name.isConditional});
  }
}

// Keeps each value as unevaluated text under the module's index. A piece without an assignment is
// passed over.
void VerilogStructure::parseParameters(ScanContext& c, std::int64_t start, std::int64_t end, std::int64_t module) {
  for (const auto& group : splitTopLevel(c, start, end)) {
    const auto assignment = std::ranges::find_if(group, [&](std::int64_t i) {
      const Lexeme& l = c.lexemes[std::size_t(i)];
      return isAssignment(l) && !l.text.starts_with("==");
    });
    if (assignment == group.end()) continue;
    std::optional<std::string_view> name;
    int depth = 0;
    for (auto k = group.begin(); k != assignment; ++k) {
      const Lexeme& l = c.lexemes[std::size_t(*k)];
      // The last identifier outside brackets is the name: "parameter [W-1:0] P = 3" gives P, since
      // W stands at depth 1.
      if (l.kind == TokenKind::identifier && depth == 0) name = l.text;
      if (isCharacter(l.text, '(') || isCharacter(l.text, '[') || isCharacter(l.text, '{')) ++depth;
      else if (isCharacter(l.text, ')') || isCharacter(l.text, ']') || isCharacter(l.text, '}')) --depth;
    }
    if (!name) continue;
    // The assignment lexeme may carry the first operator of the value: "P=-1" arrives as "=-" and
    // "1" and gives "- 1".
    std::string expression(textAt(c, *assignment).substr(1));
    for (auto k = assignment + 1; k != group.end(); ++k) (expression += ' ') += textAt(c, *k);
    c.pendingParameters[module].emplace_back(std::string(*name), std::move(expression));
  }
}

// Reads "type #(...) name (...), name (...)" with the type at c.position. An empty result means
// that no instance was read, as for "state_t x;", which has no "(" after the name; c.position is
// then unchanged. Otherwise it moves forward to where reading ended.
std::optional<VerilogStructure::Instances> VerilogStructure::parseInstances(ScanContext& c) {
  const std::int64_t b = c.position;
  std::map<std::string, std::string> overrides;
  std::int64_t e = b + 1;
  if (isCharacter(textAt(c, b + 1), '#')) {
    if (isCharacter(textAt(c, b + 2), '(')) {
      const auto [p, found] = matchBracket(c, b + 2);
      if (!found) return std::nullopt;
      overrides = parseOverrides(c, b + 2, p);
      e = p;
    } else {
      // A value without parentheses, as in "#5", is a single lexeme and gives no overrides.
      e = b + 3;
    }
  }
  Instances result;
  while (e < count(c)) {
    if (!kindAt(c, e, TokenKind::identifier)) break;
    std::int64_t g = e + 1;
    while (isCharacter(textAt(c, g), '[')) {
      const auto [p, found] = matchBracket(c, g);
      // Leaves g on the unclosed "[", so the test for "(" below ends the outer loop too.
      if (!found) break;
      g = p;
    }
    if (!isCharacter(textAt(c, g), '(')) break;
    const auto [p, found] = matchBracket(c, g);
    const Lexeme& name = c.lexemes[std::size_t(e)];
    // Each instance gets its own copy of the overrides, since "fifo #(.W(8)) a (...), b (...)"
    // applies them to both a and b.
    result.instances.push_back(Instance{.type = std::string(c.lexemes[std::size_t(b)].text), .name = std::string(name.text),
                                        .line = name.line, .isConditional = c.lexemes[std::size_t(b)].isConditional,
                                        .ports = {}, .parameterOverrides = overrides});
    parsePortConnections(c, g, p, result.instances.back());
    if (!found) {
      // The unclosed instance is kept in the result, but e still points at its name, and that is
      // where c.position will be left.
      result.complete = false;
      break;
    }
    e = p;
    if (!isCharacter(textAt(c, e), ',')) break;
    ++e;
  }
  if (result.instances.empty()) return std::nullopt;
  c.position = e;
  return result;
}

// Starts on the opening "(", which brings the depth to 1. Only the named form is recorded:
// "#(.W(A+1))" gives W the text "A + 1", ".W()" gives an empty text and "#(8)" nothing. A name
// given twice keeps its last value.
std::map<std::string, std::string> VerilogStructure::parseOverrides(const ScanContext& c, std::int64_t start,
                                                                     std::int64_t end) {
  std::map<std::string, std::string> overrides;
  const std::int64_t limit = std::min(end, count(c));
  int depth = 0;
  for (std::int64_t i = start; i < limit; ++i) {
    const std::string_view t = textAt(c, i);
    if (isCharacter(t, '(')) {
      ++depth;
    } else if (isCharacter(t, ')')) {
      --depth;
    } else if (isCharacter(t, '.') && depth == 1 && kindAt(c, i + 1, TokenKind::identifier) && isCharacter(textAt(c, i + 2), '(')) {
      std::string value;
      // Counts the parentheses of the value, so that ".W((A+B)*2)" runs to its own closing one.
      int inner = 1;
      std::int64_t j = i + 3;
      for (; j < limit; ++j) {
        const std::string_view v = textAt(c, j);
        if (isCharacter(v, '(')) ++inner;
        else if (isCharacter(v, ')') && --inner == 0) break;
        appendJoined(value, v);
      }
      overrides[std::string(textAt(c, i + 1))] = std::move(value);
      i = j;  // the value's ")" keeps the depth at 1
    }
  }
  return overrides;
}

void VerilogStructure::parseDefparams(ScanContext& c, std::int64_t start, std::int64_t end, std::int64_t module) {
  for (const auto& group : splitTopLevel(c, start, end)) {
    const auto first = group.front();
    // The shortest form is the five lexemes of "u0.W = 8". A longer path such as "top.u0.W = 8"
    // has a "." where the "=" is expected and is skipped.
    if (group.size() < 5 || !kindAt(c, first, TokenKind::identifier) || !isCharacter(textAt(c, first + 1), '.') ||
        !kindAt(c, first + 2, TokenKind::identifier) || textAt(c, first + 3) != "=")
      continue;
    std::string value;
    for (const auto i : std::views::iota(first + 4, group.back() + 1)) appendJoined(value, textAt(c, i));
    c.defparams[module].push_back({std::string(textAt(c, first)), std::string(textAt(c, first + 2)), std::move(value)});
  }
}

// Starts on the opening "(". The test for depth 1 keeps a "." inside a connected expression, as in
// ".d(bus.data)", from being taken for a port name.
void VerilogStructure::parsePortConnections(const ScanContext& c, std::int64_t start, std::int64_t end,
                                            Instance& instance) {
  const std::int64_t limit = std::min(end, count(c));
  // A named connection takes at least four lexemes: ".a(b)" five, ".a()" four.
  instance.ports.reserve(std::size_t(std::max<std::int64_t>(limit - start, 0) / 4));
  int depth = 0;
  for (std::int64_t i = start; i < limit; ++i) {
    const std::string_view t = textAt(c, i);
    if (isCharacter(t, '(')) {
      ++depth;
    } else if (isCharacter(t, ')')) {
      --depth;
    } else if (isCharacter(t, '.') && depth == 1 && kindAt(c, i + 1, TokenKind::identifier)) {
      instance.ports.emplace_back(textAt(c, i + 1));
      // A signal is recorded only when the connection is one plain name: ".clk(clk_i)" maps clk to
      // clk_i, while ".d(a[0])" and the short form ".clk" list just the port.
      if (isCharacter(textAt(c, i + 2), '(') && kindAt(c, i + 3, TokenKind::identifier) &&
          isCharacter(textAt(c, i + 4), ')'))
        instance.signals.emplace(textAt(c, i + 1), textAt(c, i + 3));
    }
  }
}

namespace {

// Of a block's edges, the clock is the one its first condition doesn't
// test: "@(negedge rst_n or posedge clk) if (!rst_n)" runs on clk, as
// synthesis reads an asynchronous reset. Without such a condition, the
// first edge.
std::string_view clockAmong(const Context& c, const std::vector<std::string_view>& edges, std::int64_t body) {
  const std::int64_t total = count(c);
  std::int64_t k = body;
  // Steps over "begin", or over the three lexemes of "begin : name", to the first statement of the
  // block.
  if (textAt(c, k) == "begin") k += textAt(c, k + 1) == ":" ? 3 : 1;
  if (textAt(c, k) != "if" || textAt(c, k + 1) != "(") return edges.front();
  std::set<std::string_view> tested;
  for (std::int64_t i = k + 2, depth = 1; i < total && depth > 0; ++i) {
    if (textAt(c, i) == "(") ++depth;
    else if (textAt(c, i) == ")") --depth;
    else if (kindAt(c, i, TokenKind::identifier)) tested.insert(textAt(c, i));
  }
  for (const auto edge : edges)
    if (!tested.contains(edge)) return edge;
  return edges.front();
}

}  // namespace

// Expects the edge keyword at index edge with its signal right after it, and reads the one
// statement under that event control. Each assigned name is listed once, in order of first
// assignment.
VerilogStructure::ClockedLogic VerilogStructure::parseClockedLogic(const ScanContext& c, std::int64_t edge) {
  const std::int64_t total = count(c);
  ClockedLogic logic{std::string(textAt(c, edge + 1)), {}, c.lexemes[std::size_t(edge)].line};
  // The statement starts past the event control's ")", or past its signal
  // when it has no parentheses.
  std::int64_t k = edge + 2;
  std::vector<std::string_view> edges{textAt(c, edge + 1)};
  if (isCharacter(textAt(c, edge - 1), '(')) {
    // The loop steps once more after the depth reaches 0, which leaves k just past the closing
    // ")".
    for (int depth = 1; k < total && depth > 0; ++k) {
      if (isCharacter(textAt(c, k), '(')) ++depth;
      else if (isCharacter(textAt(c, k), ')')) --depth;
      else if ((textAt(c, k) == "posedge" || textAt(c, k) == "negedge") && kindAt(c, k + 1, TokenKind::identifier))
        edges.push_back(textAt(c, k + 1));
    }
  }
  if (edges.size() > 1) logic.clock = std::string(clockAmong(c, edges, k));
  const auto opens = [](std::string_view w) { return w == "begin" || w == "fork" || w.starts_with("case"); };
  const auto closes = [](std::string_view w) { return w == "end" || w.starts_with("join") || w == "endcase"; };
  // The statement ends at a ";" outside any block or at the closing word that brings blocks back
  // to 0. The parentheses count tells the comparison in "if (a <= b)" from the assignment "a <=
  // b".
  int blocks = 0, parentheses = 0;
  std::set<std::string_view> assigned;
  // The boundary test stops an unclosed "begin" at the end of its module.
  for (; k < total && !isModuleBoundary(c.lexemes[std::size_t(k)]); ++k) {
    const std::string_view t = textAt(c, k);
    bool ends = false;
    if (isCharacter(t, '(')) ++parentheses;
    else if (isCharacter(t, ')')) --parentheses;
    else if (kindAt(c, k, TokenKind::keyword) && opens(t)) ++blocks;
    else if (kindAt(c, k, TokenKind::keyword) && closes(t)) ends = --blocks <= 0;
    else if (isCharacter(t, ';')) ends = blocks <= 0;
    else if ((t == "<=" || isCharacter(t, '=')) && parentheses == 0) {
      // The name before any selects: "mem[i][3:0] <=" assigns mem.
      std::int64_t target = k - 1;
      // Each round of the outer loop drops one select from the right, here first "[3:0]" and then
      // "[i]".
      while (target > edge && isCharacter(textAt(c, target), ']')) {
        for (int brackets = 0; target > edge; --target) {
          if (isCharacter(textAt(c, target), ']')) ++brackets;
          else if (isCharacter(textAt(c, target), '[') && --brackets == 0) break;
        }
        --target;
      }
      // insert tells whether the name is new, so a register set in both the reset branch and the
      // else branch appears once.
      if (kindAt(c, target, TokenKind::identifier) && assigned.insert(textAt(c, target)).second)
        logic.assigns.emplace_back(textAt(c, target));
    }
    // An "else" carries on the same statement, so neither the ";" nor the "end" before it may stop
    // the scan.
    if (ends && textAt(c, k + 1) != "else") break;
  }
  return logic;
}

}  // namespace quarnel
