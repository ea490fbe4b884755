#include "project/MakefileText.hpp"

#include "support/CountText.hpp"
#include "support/Regex.hpp"
#include "support/TextLines.hpp"

#include <fmt/format.h>

#include <set>

namespace quarnel {

std::string MakefileText::Failure::TooLarge::message() const {
  return "expanding it gives more than " + groupedDigits(std::int64_t(bytes)) + " bytes";
}

std::string MakefileText::Failure::TooMuchWork::message() const {
  return "expanding it takes more than " + groupedDigits(std::int64_t(steps)) + " steps";
}

std::string MakefileText::Failure::TooDeep::message() const {
  return fmt::format("its references nest more than {} deep", depth);
}

std::string MakefileText::Failure::TooManyIncludes::message() const {
  return fmt::format("it includes more than {} files", files);
}

const MakefileText::Budget* MakefileText::Budget::take(std::size_t work) {
  const Budget* spentOne = nullptr;
  for (auto* at = this; at; at = at->within) {
    at->spent += work;
    if (at->spent > at->steps) spentOne = at;
  }
  return spentOne;
}

std::string MakefileText::Failure::BudgetSpent::message() const {
  return "reading it with the texts before it runs past their budget of " + groupedDigits(std::int64_t(steps)) + " steps";
}

std::string MakefileText::Failure::message() const {
  if (const auto* cancelled = std::get_if<Cancelled>(&value)) return cancelled->message();
  return fmt::format("{} can't be read at line {}: {}.", file, line, reason());
}

namespace {

using MakefileVariables = std::map<std::string, MakefileText::Variable>;
using AutomaticValues = std::map<std::string, std::string>;
using ExpansionRefusal = MakefileText::Failure::Case;

// What a step of more than a character's work costs a Budget, as measured
// against a character copied: a reference looked up, its frame pushed and
// popped; a logical line matched against the reader's patterns.
constexpr std::size_t referenceWork = 16;
constexpr std::size_t lineWork = 64;

// Takes `work` from the budget and every one it lies within: the
// outermost that runs out refuses as spent, one within it as too much work.
std::optional<ExpansionRefusal> spendFrom(MakefileText::Budget* budget, std::size_t work) {
  const auto* spent = budget ? budget->take(work) : nullptr;
  if (!spent) return std::nullopt;
  if (spent->within) return MakefileText::Failure::TooMuchWork{spent->steps};
  return MakefileText::Failure::BudgetSpent{spent->steps};
}

// The expansion of a text, with an explicit stack in place of recursion:
// a frame for each reference's name and each variable's value under way,
// so that neither nesting nor a chain of variables grows the call stack.
class MakefileExpansion {
 public:
  MakefileExpansion(const MakefileVariables& variables, const MakefileText::Limits& limits, std::stop_token stop,
                    std::size_t& steps, MakefileText::Budget* budget)
      : variables_(variables), limits_(limits), stop_(std::move(stop)), steps_(steps), budget_(budget) {}

  /// Names read as unknown: those a conditional assigns, where a simple
  /// assignment expands at once.
  MakefileExpansion& treatingAsUnknown(const std::set<std::string>& names) {
    unknown_ = &names;
    return *this;
  }
  MakefileExpansion& with(const AutomaticValues& automatic) {
    automatic_ = &automatic;
    return *this;
  }

  // A known variable's value takes the reference's place, an automatic
  // variable's given value too; anything else (a function call, an
  // unknown name) stays as written, and "$$" stays "$$".
  /// None when refused: `refusal()` says why.
  std::optional<std::string> of(std::string_view text) {
    stack_.assign(1, Frame{.text = text});
    held_ = 0;
    expanding_.clear();
    failed_.reset();
    while (spend(1)) {
      if (stack_.back().at < stack_.back().text.size()) advance();
      else if (stack_.size() == 1) return std::move(stack_.back().out);
      else finish();
    }
    return std::nullopt;
  }
  ExpansionRefusal refusal() && { return std::move(*failed_); }

 private:
  struct Frame {
    std::string_view text;
    std::size_t at = 0;
    std::string out;
    /// A name's frame: the reference as its parent wrote it.
    std::optional<std::string_view> reference;
    /// A value's frame: the variable whose value it expands.
    std::string_view variable;
  };

  // Each step below sets `failed_` to refuse, which ends the expansion at
  // its next step.
  void fail(ExpansionRefusal failure) {
    if (!failed_) failed_ = std::move(failure);
  }

  // `beyond` is what the step costs a budget over its characters.
  bool spend(std::size_t work, std::size_t beyond = 0) {
    const auto before = steps_;
    steps_ += work;
    if (steps_ > limits_.steps) fail(MakefileText::Failure::TooMuchWork{limits_.steps});
    else if (auto refusal = spendFrom(budget_, work + beyond)) fail(std::move(*refusal));
    else if (before >> 12 != steps_ >> 12 && stop_.stop_requested()) fail(Cancelled{});
    return !failed_;
  }

  void write(std::string_view text) {
    if (!spend(text.size())) return;
    held_ += text.size();
    if (held_ > limits_.bytes) return fail(MakefileText::Failure::TooLarge{limits_.bytes});
    stack_.back().out += text;
  }

  void push(Frame frame) {
    if (stack_.size() >= limits_.depth) return fail(MakefileText::Failure::TooDeep{limits_.depth});
    stack_.push_back(std::move(frame));
  }

  void advance() {
    auto& frame = stack_.back();
    const auto text = frame.text;
    const auto dollar = text.find('$', frame.at);
    if (dollar != frame.at) {
      const auto run = text.substr(frame.at, dollar - frame.at);
      frame.at += run.size();
      return write(run);
    }
    if (dollar + 1 == text.size()) {
      frame.at = text.size();
      return write("$");
    }
    const char next = text[dollar + 1];
    if (next == '$') {
      frame.at += 2;
      return write("$$");
    }
    if (next != '(' && next != '{') {
      frame.at += 2;
      return resolve(std::string(1, next), text.substr(dollar, 2));
    }
    const auto end = closing(text, dollar);
    if (failed_) return;
    if (end == std::string_view::npos) {
      frame.at = text.size();
      return write(text.substr(dollar));
    }
    frame.at = end;
    const auto reference = text.substr(dollar, end - dollar);
    push(Frame{.text = reference.substr(2, reference.size() - 3), .reference = reference});
  }

  // Past the bracket that closes the reference at `at`, make's way: only
  // brackets of its own kind count; npos when it never closes.
  std::size_t closing(std::string_view text, std::size_t at) {
    const char open = text[at + 1];
    const char close = open == '(' ? ')' : '}';
    std::size_t depth = 0;
    for (std::size_t i = at + 1; i < text.size(); ++i) {
      if (text[i] == open && ++depth > limits_.depth) {
        fail(MakefileText::Failure::TooDeep{limits_.depth});
        return std::string_view::npos;
      }
      if (text[i] == close && --depth == 0) {
        spend(i + 1 - at);
        return i + 1;
      }
    }
    spend(text.size() - at);
    return std::string_view::npos;
  }

  // A frame done: a name is looked up, a value goes to its parent.
  void finish() {
    Frame done = std::move(stack_.back());
    stack_.pop_back();
    held_ -= done.out.size();
    if (done.reference) return resolve(done.out, *done.reference);
    expanding_.erase(done.variable);
    write(done.out);
  }

  void resolve(const std::string& name, std::string_view reference) {
    if (!spend(0, referenceWork)) return;
    if (automatic_)
      if (const auto given = automatic_->find(name); given != automatic_->end()) return write(given->second);
    const auto found = variables_.find(name);
    if (found == variables_.end() || (unknown_ && unknown_->contains(name))) return write(reference);
    if (found->second.simple) return write(found->second.value);
    if (expanding_.contains(found->first)) return fail(MakefileText::Failure::SelfReference{name});
    expanding_.insert(found->first);
    push(Frame{.text = found->second.value, .variable = found->first});
  }

  const MakefileVariables& variables_;
  const MakefileText::Limits& limits_;
  std::stop_token stop_;
  std::size_t& steps_;
  MakefileText::Budget* budget_;
  const AutomaticValues* automatic_ = nullptr;
  const std::set<std::string>* unknown_ = nullptr;
  std::vector<Frame> stack_;
  std::size_t held_ = 0;  ///< the bytes the frames' outputs hold together
  std::set<std::string_view> expanding_;  ///< the variables whose values are under way, by their keys
  std::optional<ExpansionRefusal> failed_;
};

struct MakefileLine {
  std::int64_t number = 1;
  std::string text;
};

// The physical lines joined where a backslash ends one, each numbered by
// its first.
std::vector<MakefileLine> logicalLines(std::string_view text) {
  std::vector<MakefileLine> lines;
  MakefileLine pending;
  bool continued = false;
  std::int64_t number = 0;
  for (const auto line : splitTextLines(text, true)) {
    ++number;
    if (continued) pending.text += ' ';
    else pending.number = number;
    pending.text += line;
    continued = !pending.text.empty() && pending.text.back() == '\\';
    if (continued) {
      pending.text.pop_back();
      continue;
    }
    lines.push_back(std::move(pending));
    pending = {};
  }
  if (!pending.text.empty()) lines.push_back(std::move(pending));
  return lines;
}

// A recipe line without the prefixes that tell make how to run it: "@" (quietly), "-" and "+".
std::string_view withoutPrefixes(std::string_view line) {
  while (!line.empty() && (line.front() == '@' || line.front() == '-' || line.front() == '+' || line.front() == ' ' ||
                           line.front() == '\t'))
    line.remove_prefix(1);
  return line;
}

std::string withoutComment(std::string_view line) {
  for (std::size_t at = 0; at < line.size(); ++at)
    if (line[at] == '#' && (at == 0 || line[at - 1] != '\\')) return std::string(line.substr(0, at));
  return std::string(line);
}

struct MakefileAssignment {
  std::string name;
  std::string op;  ///< "=", ":=", "::=", "?=", "+=", "!="
  std::string value;
  bool override = false;
};

std::optional<MakefileAssignment> assignmentIn(std::string_view line) {
  // The value is taken by hand: a pattern over it backtracks on a long run of blanks.
  static const Regex pattern(R"(^\s*((?:(?:override|export)\s+)*)([A-Za-z_.][A-Za-z0-9_.-]*)\s*(::=|:=|\?=|\+=|!=|=))");
  const auto match = pattern.search(line);
  if (!match) return std::nullopt;
  return MakefileAssignment{std::string(*match->group(2)), std::string(*match->group(3)),
                            trimmedOfSpace(line.substr(match->end())),
                            match->group(1)->find("override") != std::string_view::npos};
}

// A conditional's two operands as written: "(a,b)", "'a' 'b'" or "\"a\" \"b\"";
// the comma that splits the first form lies outside every reference.
std::optional<std::pair<std::string_view, std::string_view>> operandsOf(std::string_view test) {
  test = trimmedBlanks(test);
  if (test.size() >= 2 && test.front() == '(' && test.back() == ')') {
    const auto inner = test.substr(1, test.size() - 2);
    int depth = 0;
    for (std::size_t at = 0; at < inner.size(); ++at) {
      if (inner[at] == '(' || inner[at] == '{') ++depth;
      else if (inner[at] == ')' || inner[at] == '}') --depth;
      else if (inner[at] == ',' && depth == 0) return std::pair{inner.substr(0, at), inner.substr(at + 1)};
    }
    return std::nullopt;
  }
  const auto quoted = [&](std::size_t& at) -> std::optional<std::string_view> {
    while (at < test.size() && (test[at] == ' ' || test[at] == '\t')) ++at;
    if (at >= test.size() || (test[at] != '"' && test[at] != '\'')) return std::nullopt;
    const auto close = test.find(test[at], at + 1);
    if (close == std::string_view::npos) return std::nullopt;
    const auto text = test.substr(at + 1, close - at - 1);
    at = close + 1;
    return text;
  };
  std::size_t at = 0;
  const auto first = quoted(at);
  const auto second = first ? quoted(at) : std::nullopt;
  if (!second) return std::nullopt;
  return std::pair{*first, *second};
}

// Of a variable no line of the text assigned and make's command line
// doesn't give: make's own defaults (make -p -f /dev/null) are defined,
// what a login's environment holds may be or not, and any other is not.
std::optional<bool> definedOutsideText(std::string_view name) {
  static const std::set<std::string_view> makeDefaults{
      "AR",    "ARFLAGS", "AS",       "CC",    "CO",   "CPP",       "CTANGLE",    "CURDIR",        "CWEAVE",
      "CXX",   "F77",     "FC",       "GET",   "LD",   "LEX",       "LINT",       "M2C",           "MAKE",
      "MAKEINFO", "MAKELEVEL", "MAKE_COMMAND", "MAKE_HOST", "MAKE_VERSION", "MAKEFILE_LIST", "OUTPUT_OPTION",
      "PC",    "RM",      "SHELL",    "SUFFIXES", "TANGLE", "TEX",    "TEXI2DVI",   "WEAVE",         "YACC",
      ".FEATURES", ".INCLUDE_DIRS", ".LIBPATTERNS", ".SHELLFLAGS"};
  static const std::set<std::string_view> environment{"OS",   "HOME",   "PATH", "USER",   "LOGNAME", "PWD",
                                                      "TERM", "LANG",   "TMPDIR", "DISPLAY", "MAKEFLAGS", "MFLAGS",
                                                      "MAKECMDGOALS"};
  if (makeDefaults.contains(name)) return true;
  if (environment.contains(name) || name.starts_with("LC_") || name.starts_with("XDG_")) return std::nullopt;
  return false;
}

bool isKnownText(std::string_view text) {
  for (auto at = text.find('$'); at != std::string_view::npos; at = text.find('$', at + 2))
    if (at + 1 == text.size() || text[at + 1] != '$') return false;
  return true;
}

class MakefileReader {
 public:
  MakefileReader(std::string_view file, std::stop_token stop, const MakefileText::Limits& limits,
                 const MakefileText::Options& options)
      : stop_(std::move(stop)), limits_(limits), options_(options), file_(file) {
    makefile_.file = std::string(file);
    for (const auto& [name, value] : options.given) makefile_.variables[name] = {value, true, 0};
  }

  std::expected<MakefileText, MakefileText::Failure> read(std::string_view text) {
    if (auto failed = readLines(text)) return std::unexpected(std::move(*failed));
    for (const auto& name : branched_) makefile_.variables.erase(name);
    if (auto failed = expandRules()) return std::unexpected(std::move(*failed));
    makefile_.steps = steps_;
    return std::move(makefile_);
  }

 private:
  // One open conditional: taking its lines, skipping them before a
  // branch that may hold, done once a branch held, or undecided (both
  // read, as before any test was decided). One inside a skipped branch
  // is dead: nothing it holds is read.
  enum class Branch { taking, skipping, done, undecided, dead };

  bool skipping() const {
    return std::ranges::any_of(branches_, [](Branch b) { return b == Branch::skipping || b == Branch::done || b == Branch::dead; });
  }
  bool undecided() const { return std::ranges::find(branches_, Branch::undecided) != branches_.end(); }

  MakefileText::Failure failure(ExpansionRefusal value, std::int64_t line) const { return failure(std::move(value), line, file_); }
  MakefileText::Failure failure(ExpansionRefusal value, std::int64_t line, const std::string& file) const {
    return {std::move(value), file, line, steps_};
  }

  std::optional<MakefileText::Failure> readLines(std::string_view text) {
    for (auto& line : logicalLines(text)) {
      if (stop_.stop_requested()) return failure(Cancelled{}, line.number);
      if (auto refusal = spendFrom(options_.budget, lineWork + line.text.size())) return failure(std::move(*refusal), line.number);
      if (auto failed = take(line)) return failed;
    }
    return std::nullopt;
  }

  std::expected<std::string, MakefileText::Failure> expanded(std::string_view text, std::int64_t line,
                                                             const AutomaticValues& automatic = {},
                                                             const std::string* file = nullptr) {
    MakefileExpansion expansion(makefile_.variables, limits_, stop_, steps_, options_.budget);
    auto result = expansion.treatingAsUnknown(branched_).with(automatic).of(text);
    if (!result) return std::unexpected(failure(std::move(expansion).refusal(), line, file ? *file : file_));
    return std::move(*result);
  }

  // Whether a conditional's test holds: none when it expands to text
  // that isn't known.
  std::expected<std::optional<bool>, MakefileText::Failure> holds(std::string_view kind, std::string_view test,
                                                                  std::int64_t line) {
    if (kind == "ifdef" || kind == "ifndef") {
      auto name = expanded(trimmedBlanks(test), line);
      if (!name) return std::unexpected(std::move(name.error()));
      if (!isKnownText(*name)) return std::nullopt;
      const auto defined = isDefined(std::string(trimmedBlanks(*name)));
      if (!defined) return std::nullopt;
      return *defined == (kind == "ifdef");
    }
    const auto operands = operandsOf(test);
    if (!operands) return std::nullopt;
    auto first = expanded(operands->first, line);
    if (!first) return std::unexpected(std::move(first.error()));
    auto second = expanded(operands->second, line);
    if (!second) return std::unexpected(std::move(second.error()));
    if (!isKnownText(*first) || !isKnownText(*second)) return std::nullopt;
    return (trimmedBlanks(*first) == trimmedBlanks(*second)) == (kind == "ifeq");
  }

  // As make's ifdef reads it at this line: a variable is defined when its
  // value as stored is not empty, a recursive one's unexpanded. None where
  // the reader can't tell: one assigned in a branch it couldn't decide or
  // by a shell, a simple one whose expansion held what it doesn't know,
  // or one the environment may give.
  std::optional<bool> isDefined(const std::string& name) const {
    if (branched_.contains(name)) return std::nullopt;
    const auto variable = makefile_.variables.find(name);
    if (variable == makefile_.variables.end()) return definedOutsideText(name);
    const auto& value = variable->second;
    if (value.simple && value.line > 0 && !isKnownText(value.value)) return std::nullopt;
    return !value.value.empty();
  }

  // A conditional's line: "ifeq …", "else", "else ifeq …" or "endif".
  std::optional<MakefileText::Failure> conditional(std::string_view line, std::int64_t number) {
    static const Regex opening(R"(^\s*(?:else\s+)?(ifeq|ifneq|ifdef|ifndef)\b)");
    const bool otherwise = trimmedBlanks(line).starts_with("else");
    const auto decide = [&](Branch& branch) -> std::optional<MakefileText::Failure> {
      const auto test = opening.search(line);
      if (!test) {
        branch = Branch::taking;
        return std::nullopt;
      }
      const auto held = holds(*test->group(1), line.substr(test->end()), number);
      if (!held) return std::move(held.error());
      branch = !*held ? Branch::undecided : **held ? Branch::taking : Branch::skipping;
      return std::nullopt;
    };
    if (!otherwise) {
      if (skipping()) {
        branches_.push_back(Branch::dead);
        return std::nullopt;
      }
      branches_.push_back(Branch::undecided);
      return decide(branches_.back());
    }
    if (branches_.empty()) return std::nullopt;
    auto& branch = branches_.back();
    if (branch == Branch::taking) branch = Branch::done;
    else if (branch == Branch::skipping) return decide(branch);
    return std::nullopt;
  }

  std::optional<MakefileText::Failure> take(MakefileLine& raw) {
    static const Regex opening(R"(^\s*(ifeq|ifneq|ifdef|ifndef)\b)");
    static const Regex endif(R"(^\s*endif\b)");
    static const Regex defineBlock(R"(^\s*(?:(?:override|export)\s+)*define\s)");
    static const Regex endef(R"(^\s*endef\b)");
    static const Regex include(R"(^\s*(-include|sinclude|include)\s)");
    if (inDefine_) {
      inDefine_ = !endef.contains(raw.text);
      return std::nullopt;
    }
    if (!raw.text.empty() && raw.text.front() == '\t' && (rule_ || skipping())) {
      if (skipping()) return std::nullopt;
      auto line = std::string(withoutPrefixes(trimmedBlanks(std::string_view(raw.text).substr(1))));
      auto& rule = makefile_.rules[*rule_];
      rule.written.push_back(line);
      rule.recipe.push_back(std::move(line));
      rule.recipeLines.push_back(raw.number);
      return std::nullopt;
    }
    const auto line = withoutComment(raw.text);
    const auto trimmed = trimmedBlanks(line);
    if (trimmed.empty()) return std::nullopt;
    // A define's body is no conditional's, in a branch taken or not.
    if (defineBlock.contains(line)) {
      inDefine_ = true;
      return std::nullopt;
    }
    if (opening.contains(line) || trimmed == "else" || trimmed.starts_with("else ") || trimmed.starts_with("else\t"))
      return conditional(line, raw.number);
    if (endif.contains(line)) {
      if (!branches_.empty()) branches_.pop_back();
      return std::nullopt;
    }
    if (skipping()) return std::nullopt;
    rule_.reset();
    if (const auto found = include.search(line)) return includeFiles(line.substr(found->end()), raw.number);
    if (const auto assignment = assignmentIn(line)) return assign(*assignment, raw.number);
    addRule(line, raw.number);
    return std::nullopt;
  }

  // Each file named is read in place, as make reads it; one that holds
  // unknown text, or that the folder lacks, is passed over.
  std::optional<MakefileText::Failure> includeFiles(std::string_view names, std::int64_t line) {
    if (!options_.include || undecided()) return std::nullopt;
    auto words = expanded(names, line);
    if (!words) return std::move(words.error());
    for (const auto& name : splitAtSpace(*words)) {
      if (!isKnownText(name)) continue;
      auto text = options_.include(name);
      if (!text) continue;
      if (makefile_.included.size() >= limits_.includes)
        return failure(MakefileText::Failure::TooManyIncludes{limits_.includes}, line);
      if (including_ >= limits_.depth) return failure(MakefileText::Failure::TooDeep{limits_.depth}, line);
      if (steps_ += text->size(); steps_ > limits_.steps)
        return failure(MakefileText::Failure::TooMuchWork{limits_.steps}, line);
      if (auto refusal = spendFrom(options_.budget, text->size())) return failure(std::move(*refusal), line);
      makefile_.included.push_back(name);
      auto outer = std::exchange(file_, name);
      const auto depth = branches_.size();
      ++including_;
      auto failed = readLines(*text);
      --including_;
      file_ = std::move(outer);
      branches_.resize(std::min(depth, branches_.size()), Branch::taking);
      rule_.reset();
      if (failed) return failed;
    }
    return std::nullopt;
  }

  // make's flavours: a simple assignment (":=", "::=") expands its value
  // at once and an append to it expands what it adds; the others keep
  // the text for later. A variable given on the command line stays.
  std::optional<MakefileText::Failure> assign(const MakefileAssignment& assignment, std::int64_t line) {
    if (options_.given.contains(assignment.name) && !assignment.override) return std::nullopt;
    auto& variables = makefile_.variables;
    const auto existing = variables.find(assignment.name);
    const bool known = existing != variables.end();
    if (undecided() || assignment.op == "!=" || (assignment.op == "+=" && branched_.contains(assignment.name))) {
      branched_.insert(assignment.name);
    } else if (assignment.op == ":=" || assignment.op == "::=") {
      auto value = expanded(assignment.value, line);
      if (!value) return std::move(value.error());
      variables[assignment.name] = {std::move(*value), true, line, file_};
      branched_.erase(assignment.name);
    } else if (assignment.op == "+=" && known) {
      auto added = existing->second.simple ? expanded(assignment.value, line)
                                           : std::expected<std::string, MakefileText::Failure>(assignment.value);
      if (!added) return std::move(added.error());
      existing->second.value += " " + *added;
      existing->second.line = line;
      existing->second.file = file_;
    } else if (assignment.op != "?=" || (!known && !branched_.contains(assignment.name))) {
      variables[assignment.name] = {assignment.value, false, line, file_};
      branched_.erase(assignment.name);
    }
    return std::nullopt;
  }

  void addRule(const std::string& line, std::int64_t number) {
    const auto colon = line.find(':');
    if (colon == std::string::npos || line.find('=') < colon) return;
    auto& added = makefile_.rules.emplace_back();
    rule_ = makefile_.rules.size() - 1;
    added.line = number;
    added.file = file_;
    for (auto& target : splitAtSpace(line.substr(0, colon))) added.targets.push_back(std::move(target));
    auto rest = std::string_view(line).substr(colon + 1);
    if (rest.starts_with(':')) rest.remove_prefix(1);
    if (const auto inline_ = rest.find(';'); inline_ != std::string_view::npos) {
      added.recipe.emplace_back(trimmedBlanks(rest.substr(inline_ + 1)));
      added.written.push_back(added.recipe.back());
      added.recipeLines.push_back(number);
    }
    added.prerequisites.emplace_back(rest.substr(0, rest.find(';')));
  }

  // The rules' words once every variable is known.
  std::optional<MakefileText::Failure> expandRules() {
    for (auto& rule : makefile_.rules) {
      for (auto& target : rule.targets) {
        auto expandedTarget = expanded(target, rule.line, {}, &rule.file);
        if (!expandedTarget) return std::move(expandedTarget.error());
        target = std::move(*expandedTarget);
      }
      const auto prerequisites = expanded(rule.prerequisites.front(), rule.line, {}, &rule.file);
      if (!prerequisites) return prerequisites.error();
      rule.prerequisites = splitAtSpace(*prerequisites);
      AutomaticValues automatic;
      if (!rule.targets.empty()) automatic["@"] = rule.targets.front();
      if (!rule.prerequisites.empty()) automatic["<"] = rule.prerequisites.front();
      for (std::size_t at = 0; at < rule.recipe.size(); ++at) {
        auto line = expanded(rule.recipe[at], rule.recipeLines[at], automatic, &rule.file);
        if (!line) return std::move(line.error());
        // make reads a recipe line's prefixes once it is expanded: "$(Q)yosys" with Q = @ runs yosys.
        rule.recipe[at] = std::string(trimmedBlanks(withoutPrefixes(*line)));
      }
    }
    makefile_.defaultGoal = defaultGoal();
    return std::nullopt;
  }

  std::optional<std::string> defaultGoal() const {
    const auto& variables = makefile_.variables;
    if (const auto given = variables.find(".DEFAULT_GOAL"); given != variables.end() && isKnownText(given->second.value))
      if (const auto words = splitAtSpace(given->second.value); !words.empty()) return words.front();
    for (const auto& rule : makefile_.rules)
      if (!rule.targets.empty() && !rule.targets.front().starts_with('.') &&
          rule.targets.front().find('%') == std::string::npos && isKnownText(rule.targets.front()))
        return rule.targets.front();
    return std::nullopt;
  }

  std::stop_token stop_;
  const MakefileText::Limits& limits_;
  const MakefileText::Options& options_;
  MakefileText makefile_;
  std::string file_;  ///< the file whose lines are being read
  std::size_t steps_ = 0;
  std::set<std::string> branched_;
  std::vector<Branch> branches_;
  std::size_t including_ = 0;  ///< includes within includes under way
  bool inDefine_ = false;
  /// The rule whose recipe lines follow, by its place in `makefile_.rules`,
  /// which each rule read grows.
  std::optional<std::size_t> rule_;
};

}  // namespace

std::expected<MakefileText, MakefileText::Failure> MakefileText::parse(std::string_view text, std::string_view file,
                                                                       std::stop_token stop, const MakefileText::Limits& limits,
                                                                       const MakefileText::Options& options) {
  return MakefileReader(file, std::move(stop), limits, options).read(text);
}

std::expected<MakefileText, MakefileText::Failure> MakefileText::parse(std::string_view text, std::string_view file,
                                                                       std::stop_token stop, const MakefileText::Limits& limits) {
  return parse(text, file, std::move(stop), limits, MakefileText::Options{});
}

std::expected<MakefileText, MakefileText::Failure> MakefileText::parse(std::string_view text, std::string_view file,
                                                                       std::stop_token stop) {
  return parse(text, file, std::move(stop), MakefileText::Limits{});
}

std::expected<std::optional<std::string>, MakefileText::Failure> MakefileText::value(const std::string& name,
                                                                                     std::stop_token stop,
                                                                                     const MakefileText::Limits& limits,
                                                                                     Budget* budget) const {
  const auto found = variables.find(name);
  if (found == variables.end()) return std::nullopt;
  if (found->second.simple) return found->second.value;
  std::size_t spent = 0;
  MakefileExpansion expansion(variables, limits, std::move(stop), spent, budget);
  auto result = expansion.of(found->second.value);
  const auto& where = found->second.file.empty() ? file : found->second.file;
  if (!result) return std::unexpected(Failure{std::move(expansion).refusal(), where, found->second.line, spent});
  return std::optional(std::move(*result));
}

std::expected<std::optional<std::string>, MakefileText::Failure> MakefileText::value(const std::string& name,
                                                                                     std::stop_token stop) const {
  return value(name, std::move(stop), MakefileText::Limits{});
}

std::vector<const MakefileText::Rule*> MakefileText::goalRules(std::size_t most) const {
  std::vector<const Rule*> found;
  if (!defaultGoal) return found;
  // A pattern rule's stem, when `target` matches its "%".
  const auto stemIn = [](const std::string& pattern, const std::string& target) -> std::optional<std::string> {
    const auto percent = pattern.find('%');
    if (percent == std::string::npos) return pattern == target ? std::optional(std::string()) : std::nullopt;
    const auto prefix = std::string_view(pattern).substr(0, percent);
    const auto suffix = std::string_view(pattern).substr(percent + 1);
    if (target.size() < prefix.size() + suffix.size() || !target.starts_with(prefix) || !target.ends_with(suffix))
      return std::nullopt;
    return target.substr(prefix.size(), target.size() - prefix.size() - suffix.size());
  };
  std::map<std::string_view, const Rule*> named;
  std::vector<const Rule*> patterns;
  for (const auto& rule : rules) {
    for (const auto& target : rule.targets)
      if (target.find('%') == std::string::npos) named.emplace(target, &rule);
    if (std::ranges::any_of(rule.targets, [](const std::string& target) { return target.find('%') != std::string::npos; }))
      patterns.push_back(&rule);
  }
  // Each goal is tried against a pattern rule at most this often, all told.
  std::size_t tries = most * 16;
  std::vector<std::string> goals{*defaultGoal};
  std::set<std::string> seen{*defaultGoal};
  for (std::size_t next = 0; next < goals.size() && found.size() < most; ++next) {
    const auto goal = goals[next];
    // A rule naming the goal itself, else the first pattern rule that matches it.
    const auto exact = named.find(goal);
    const Rule* rule = exact == named.end() ? nullptr : exact->second;
    std::string stem;
    for (const auto* candidate : patterns) {
      if (rule || tries == 0) break;
      --tries;
      for (const auto& target : candidate->targets)
        if (auto matched = stemIn(target, goal); matched && target.find('%') != std::string::npos) {
          rule = candidate;
          stem = std::move(*matched);
          break;
        }
    }
    if (!rule) continue;
    if (std::ranges::find(found, rule) == found.end()) found.push_back(rule);
    for (auto prerequisite : rule->prerequisites) {
      if (const auto percent = prerequisite.find('%'); percent != std::string::npos) prerequisite.replace(percent, 1, stem);
      if (seen.size() < most && seen.insert(prerequisite).second) goals.push_back(prerequisite);
    }
  }
  return found;
}

}  // namespace quarnel
