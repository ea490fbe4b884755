#pragma once
// What one Verilog or SystemVerilog source declares, found by a light,
// forgiving scan over its significant lexemes rather than a full parse.

#include "design/ConstantExpression.hpp"
#include "design/Lexer.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <ranges>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

struct VerilogStructure {
  /// One significant token: comments, strings, attributes and directive
  /// lines are gone; a macro use has the kind `number`.
  struct Lexeme {
    std::string_view text;  ///< in the buffer of the `Lexemes` holding it
    std::int64_t line = 1;
    TokenKind kind = TokenKind::identifier;
    bool isConditional = false;  ///< inside an ifdef or ifndef region
  };

  /// A text's lexemes. Their texts view one buffer made at once for the
  /// whole text rather than a string each; the list is moved, not copied.
  struct Lexemes {
    std::vector<Lexeme> items;
    std::unique_ptr<char[]> texts;
    std::size_t size() const { return items.size(); }
    bool empty() const { return items.empty(); }
    const Lexeme& operator[](std::size_t i) const { return items[i]; }
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }
  };

  struct Port {
    enum class Direction { input, output, inout };
    std::string name;
    std::optional<Direction> direction;
    std::optional<std::string> range;  ///< packed range without brackets, "7 : 0"
    std::optional<std::int64_t> msb;
    std::optional<std::int64_t> lsb;
    std::int64_t line = 1;
    bool isConditional = false;
    bool isVariable = false;
    /// The most bits that all of a top's ports together get a row, a name
    /// or a pin each for. No part of the families built here has more than
    /// 1,200 user pins (the largest Virtex-7; the largest package of the
    /// pin data has 580), so a top whose ports hold more can't be placed
    /// anyway, and a row per bit of millions would only fill memory: the
    /// pin planner's row of a bit takes some 80 KB.
    static constexpr std::int64_t bitLimit = 2048;
    /// The bits it holds: one without a range, none when the bounds aren't
    /// known; at most the largest unsigned number.
    std::optional<std::uint64_t> width() const;
    /// Whether a port of that name takes a clock, whatever the letter case:
    /// clk, clock, clk_i, i_clk, …_clk.
    static bool isClockName(std::string_view name);
    /// The names of its bits as the placer gives them, data[7] … data[0]
    /// for [7:0] and counting up for [0:7]; none without a range, with
    /// bounds that aren't known or with more bits than `bitLimit`.
    std::optional<std::vector<std::string>> bitNames() const;
    /// Which of a top's ports are taken bit by bit: in their order, each
    /// whose bits keep those of the ports taken so within `bitLimit` (a
    /// port of unknown width counting one). The others are left out of
    /// whatever is made per bit.
    static std::vector<bool> takenBitByBit(const std::vector<Port>& ports);
    /// The bits of all the ports, a port of unknown width counting one;
    /// at most the largest unsigned number.
    static std::uint64_t totalBits(const std::vector<Port>& ports);
    /// The ports whose names, or bits' names, `named` lacks: a bus none of
    /// whose bits it holds once, as "SPEAKER[1:0]", else each bit it lacks;
    /// a port `takenBitByBit` leaves out by its name and range unless
    /// `named` holds its name.
    static std::vector<std::string> missingFrom(const std::vector<Port>& ports, const std::set<std::string>& named);
    friend bool operator==(const Port&, const Port&) = default;
  };

  struct Signal {
    std::string name;
    std::string kind;  ///< "reg", "wire", "logic" or "bit"
    std::optional<std::string> range;
    std::optional<std::int64_t> msb;
    std::optional<std::int64_t> lsb;
    std::int64_t line = 1;
    bool isMemory = false;
    std::optional<std::string> block;  ///< innermost enclosing labelled begin
    bool isConditional = false;
    friend bool operator==(const Signal&, const Signal&) = default;
  };

  /// A `define (or an `undef, which has no body) met in the text. An
  /// instance type written as a macro use stands for the body when the body
  /// is one identifier.
  struct Macro {
    std::string name;  ///< without the backtick
    std::optional<std::string> identifier;
    std::int64_t line = 1;
    /// Inside `ifndef of its own name: a file read earlier may set it instead.
    bool isDefault = false;
    friend bool operator==(const Macro&, const Macro&) = default;
  };

  struct Instance {
    std::string type;  ///< a macro use ("`MEM") when no earlier define of the text settles it
    std::string name;
    std::int64_t line = 1;
    bool isConditional = false;
    std::vector<std::string> ports;  ///< named connections only
    std::map<std::string, std::string> parameterOverrides;
    /// The macro the type was written as, while a file read earlier may
    /// still choose it: no define in this file, or only a default one.
    std::optional<std::string> macro;
    /// The named connections to one plain signal: port → signal.
    std::map<std::string, std::string> signals;
    friend bool operator==(const Instance&, const Instance&) = default;
  };

  /// Logic that an edge of one signal clocks: the first edge of an event
  /// control ("@(posedge clk or …)") and the signals its statement assigns.
  struct ClockedLogic {
    std::string clock;
    std::vector<std::string> assigns;  ///< in text order, each once
    std::int64_t line = 1;
    friend bool operator==(const ClockedLogic&, const ClockedLogic&) = default;
  };

  struct ParameterExpression {
    std::string name;
    std::string expression;
    friend bool operator==(const ParameterExpression&, const ParameterExpression&) = default;
  };

  struct Module {
    enum class Kind { module, interface };
    std::string name;
    Kind kind = Kind::module;
    std::int64_t line = 1;
    std::vector<Instance> instances;
    bool isClosed = false;
    bool isConditional = false;  ///< declared inside an ifdef or ifndef region
    std::vector<Port> ports;
    std::map<std::string, std::int64_t> parameters;
    std::vector<Signal> signals;
    std::vector<ParameterExpression> parameterExpressions;
    std::vector<ClockedLogic> clockedLogic;  ///< in text order
    /// Nets that only carry another: "wire a = b;" and "assign a = b;"
    /// give a → b.
    std::map<std::string, std::string> aliases;
    /// The signal `name` carries, through its aliases.
    std::string aliasedSignal(std::string_view name) const;
    /// The parameter values of one instance: with no overrides the scanned
    /// `parameters`; otherwise each parameter in declaration order takes
    /// its override or its default evaluated over the values before it.
    /// Overrides of undeclared names are dropped.
    ConstantExpression::Parameters parameterValues(const ConstantExpression::Parameters& overrides) const;
    friend bool operator==(const Module&, const Module&) = default;
  };

  /// What one comma-separated piece of a declaration says.
  struct Declarator {
    std::optional<Port::Direction> direction;
    std::optional<std::string> range;
    std::optional<Lexeme> name;
    bool hasTypeName = false;
    bool isVariable = false;
  };

  struct ScanContext {
    Lexemes lexemes;
    std::int64_t position = 0;
    std::map<std::int64_t, std::vector<std::pair<std::string, std::string>>> pendingParameters;
    /// Each module's defparam settings of its own instances: instance, parameter, value.
    std::map<std::int64_t, std::vector<std::array<std::string, 3>>> defparams;
  };

  struct BracketMatch {
    std::int64_t end = 0;
    bool found = false;
  };

  struct Instances {
    std::vector<Instance> instances;
    bool complete = true;
  };

  /// The lexeme indexes of one comma-separated piece.
  using Group = std::ranges::iota_view<std::int64_t, std::int64_t>;

  struct Range {
    std::optional<std::int64_t> msb;
    std::optional<std::int64_t> lsb;
    friend bool operator==(const Range&, const Range&) = default;
  };

  std::vector<Module> modules;
  std::vector<Macro> macros;  ///< in text order
  std::vector<std::string> includes;  ///< the names `include`d in quotes, in text order
  bool isEncrypted = false;
  bool isComplete = true;
  friend bool operator==(const VerilogStructure&, const VerilogStructure&) = default;

  // The scanner.
  /// The text's lexemes; its defines and undefs go to `macros` and the
  /// names it includes to `includes` when given.
  static Lexemes preprocess(std::u16string_view text, std::vector<Macro>* macros = nullptr,
                            std::vector<std::string>* includes = nullptr);
  /// Whether `text` is the one character `c`: most lexemes are one
  /// character, and this spares comparing them as texts.
  static bool isCharacter(std::string_view text, char c) { return text.size() == 1 && text[0] == c; }
  static bool isMacroUse(std::string_view text) { return text.size() > 1 && text.front() == '`'; }
  static bool isProtected(std::u16string_view text);
  static bool isDirectiveLine(std::string_view directive);

  // The word tables of the scan.
  static std::optional<Module::Kind> moduleKeyword(std::string_view word);
  static bool isEndKeyword(std::string_view word);
  /// A keyword lexeme that starts or ends a module: bracket and statement
  /// walks never cross it.
  static bool isModuleBoundary(const Lexeme& lexeme);

  // The structure.
  static VerilogStructure parseText(std::u16string_view text);
  static VerilogStructure parseText(std::string_view utf8);
  void scan(ScanContext& context);
  /// Instance types written as a macro use, from the defines before them.
  void resolveMacroTypes();
  void resolveParameters(const std::map<std::int64_t, std::vector<std::pair<std::string, std::string>>>& pending);
  static Range evaluateRange(std::string_view range, const ConstantExpression::Parameters& parameters);

  // The declaration parsers over a context's lexemes [start, end).
  static BracketMatch matchBracket(const ScanContext& context, std::int64_t start);
  static std::vector<Group> splitTopLevel(const ScanContext& context, std::int64_t start, std::int64_t end);
  static Declarator parseDeclarator(const ScanContext& context, Group group);
  static void parseHeader(ScanContext& context, std::int64_t start, std::int64_t end, std::int64_t module,
                          VerilogStructure& into);
  static void parsePortDeclaration(const ScanContext& context, Port::Direction direction, std::int64_t start,
                                   std::int64_t end, Module& module);
  static void parseSignals(const ScanContext& context, std::string_view kind, std::int64_t start, std::int64_t end,
                           const std::optional<std::string>& block, Module& module);
  static void parseParameters(ScanContext& context, std::int64_t start, std::int64_t end, std::int64_t module);
  static std::optional<Instances> parseInstances(ScanContext& context);
  /// "defparam u.P = v, w.Q = x": each setting of an instance of this
  /// module, by one level of its hierarchical name.
  static void parseDefparams(ScanContext& context, std::int64_t start, std::int64_t end, std::int64_t module);
  static std::map<std::string, std::string> parseOverrides(const ScanContext& context, std::int64_t start,
                                                           std::int64_t end);
  /// The instance's named connections over [start, end): its `ports`, and
  /// its `signals` where a port is connected to one plain name.
  static void parsePortConnections(const ScanContext& context, std::int64_t start, std::int64_t end,
                                   Instance& instance);
  /// The logic clocked by the edge keyword at `edge`, which starts an
  /// event control: its signal, and what the statement after the control
  /// assigns with "<=" or "=" outside parentheses.
  static ClockedLogic parseClockedLogic(const ScanContext& context, std::int64_t edge);
};

constexpr auto jsonNames(VerilogStructure::Port::Direction) {
  using D = VerilogStructure::Port::Direction;
  using P = std::pair<D, std::string_view>;
  return std::array{P{D::input, "input"}, P{D::output, "output"}, P{D::inout, "inout"}};
}

constexpr auto jsonNames(VerilogStructure::Module::Kind) {
  using K = VerilogStructure::Module::Kind;
  using P = std::pair<K, std::string_view>;
  return std::array{P{K::module, "module"}, P{K::interface, "interface"}};
}

}  // namespace quarnel
