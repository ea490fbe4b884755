#include "project/MakefileText.hpp"

#include "project/MakefileFunctions.hpp"

#include "support/CountText.hpp"
#include "support/Regex.hpp"
#include "support/TextLines.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <ranges>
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
  // A compiler's flags are often exported by a login's shell.
  static const std::set<std::string_view> environment{"OS",     "HOME",      "PATH",   "USER",     "LOGNAME",
                                                      "PWD",    "TERM",      "LANG",   "TMPDIR",   "DISPLAY",
                                                      "MAKEFLAGS", "MFLAGS", "MAKECMDGOALS", "CFLAGS", "CXXFLAGS",
                                                      "CPPFLAGS", "LDFLAGS", "LDLIBS"};
  if (makeDefaults.contains(name)) return true;
  if (environment.contains(name) || name.starts_with("LC_") || name.starts_with("XDG_")) return std::nullopt;
  return false;
}

bool isKnownText(std::string_view text) {
  for (auto at = text.find('$'); at != std::string_view::npos; at = text.find('$', at + 2))
    if (at + 1 == text.size() || text[at + 1] != '$') return false;
  return true;
}

// "$@", "$<", "$(@D)" and their like: a recipe's alone.
bool isAutomaticName(std::string_view name) {
  constexpr std::string_view automatic = "@<^+*?%|";
  if (name.empty() || name.size() > 2 || automatic.find(name[0]) == std::string_view::npos) return false;
  return name.size() == 1 || name[1] == 'D' || name[1] == 'F';
}

// The expansion of a text, with an explicit stack in place of recursion:
// a frame for each reference's name, each variable's value under way and
// each function call with the arguments it expands, so that neither
// nesting nor a chain of variables grows the call stack.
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
  MakefileExpansion& findingFiles(const MakefileText::Wildcard& wildcard) {
    wildcard_ = wildcard ? &wildcard : nullptr;
    return *this;
  }

  // A known variable's value takes the reference's place, an automatic
  // variable's given value too, and a function's result; a variable no
  // line assigns is empty, as make has it. What the reading can't know (a
  // name a branch it couldn't decide assigns, the environment, a shell's
  // output, a function of such) stays as written, and "$$" stays "$$".
  /// None when refused: `refusal()` says why.
  std::optional<std::string> of(std::string_view text) {
    stack_.assign(1, Frame{.text = text});
    held_ = 0;
    expanding_.clear();
    bindings_.clear();
    failed_.reset();
    while (spend(1)) {
      auto& top = stack_.back();
      if (top.kind == Kind::function) proceed();
      else if (top.at < top.text.size()) advance();
      else if (stack_.size() == 1) return std::move(top.out);
      else finish();
    }
    return std::nullopt;
  }
  ExpansionRefusal refusal() && { return std::move(*failed_); }

 private:
  enum class Kind { text, name, value, argument, function };
  struct Frame {
    Kind kind = Kind::text;
    std::string_view text;
    std::size_t at = 0;
    std::string out;
    /// A name's or a function's frame: the reference as its parent wrote it.
    std::string_view reference;
    /// A value's frame, or an argument's that expands one: the variable whose value it is.
    std::string_view variable;
    /// A function's frame: the function (none for a substitution
    /// reference, "$(SRC:.v=.json)"), its arguments as written and those
    /// expanded so far.
    const MakefileFunctions::Function* function = nullptr;
    std::vector<std::string_view> arguments;
    std::vector<std::string> values;
    std::size_t held = 0;      ///< the bytes of `values`
    std::size_t bindings = 0;  ///< of `bindings_`, those this frame made
    bool started = false;      ///< a call's or a substitution's values are all in
    std::vector<std::string> list;  ///< a foreach's words
  };
  /// What a name stands for: text as it is, a value to expand, or what the reading can't know.
  struct Lookup {
    enum class Kind { text, value, unknown } kind = Kind::text;
    std::string_view text;
    std::string_view variable;  ///< a value's, by its key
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
    const auto inner = reference.substr(2, reference.size() - 3);
    if (auto call = callIn(inner, next)) {
      call->reference = reference;
      return push(std::move(*call));
    }
    push(Frame{.kind = Kind::name, .text = inner, .reference = reference});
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

  // A function's frame for a reference whose first word names one, its
  // text split at the commas outside brackets of the reference's kind; a
  // substitution's for "$(NAME:from=to)"; none for a variable's name.
  std::optional<Frame> callIn(std::string_view inner, char open) {
    const char close = open == '(' ? ')' : '}';
    const auto blank = inner.find_first_of(" \t");
    const auto* function = blank == std::string_view::npos ? nullptr : MakefileFunctions::find(inner.substr(0, blank));
    if (function) {
      Frame frame{.kind = Kind::function, .function = function};
      const auto first = inner.find_first_not_of(" \t", blank);
      const auto rest = first == std::string_view::npos ? std::string_view() : inner.substr(first);
      std::size_t depth = 0;
      std::size_t start = 0;
      for (std::size_t at = 0; at < rest.size(); ++at) {
        if (rest[at] == open) ++depth;
        else if (rest[at] == close && depth > 0) --depth;
        else if (rest[at] == ',' && depth == 0 && (function->most == 0 || frame.arguments.size() + 1 < function->most)) {
          frame.arguments.push_back(rest.substr(start, at - start));
          start = at + 1;
        }
      }
      frame.arguments.push_back(rest.substr(start));
      return frame;
    }
    // A substitution's colon and equals sign lie outside any reference of its name.
    std::size_t depth = 0;
    std::optional<std::size_t> colon;
    for (std::size_t at = 0; at < inner.size(); ++at) {
      if (inner[at] == '(' || inner[at] == '{') ++depth;
      else if ((inner[at] == ')' || inner[at] == '}') && depth > 0) --depth;
      else if (depth == 0 && inner[at] == ':' && !colon) colon = at;
      else if (depth == 0 && inner[at] == '=' && colon)
        return Frame{.kind = Kind::function,
                     .arguments = {inner.substr(0, *colon), inner.substr(*colon + 1, at - *colon - 1), inner.substr(at + 1)}};
    }
    return std::nullopt;
  }

  // A frame done: a name is looked up, a value goes to its parent, an
  // argument to its function.
  void finish() {
    Frame done = std::move(stack_.back());
    stack_.pop_back();
    held_ -= done.out.size();
    if (done.kind == Kind::name) return resolve(done.out, done.reference);
    if (!done.variable.empty()) expanding_.erase(done.variable);
    if (done.kind == Kind::value) return write(done.out);
    auto& function = stack_.back();
    held_ += done.out.size();
    function.held += done.out.size();
    function.values.push_back(std::move(done.out));
  }

  Lookup lookup(const std::string& name) const {
    if (automatic_)
      if (const auto given = automatic_->find(name); given != automatic_->end()) return {Lookup::Kind::text, given->second};
    for (auto binding = bindings_.rbegin(); binding != bindings_.rend(); ++binding)
      if (binding->first == name) return {Lookup::Kind::text, binding->second};
    if (!isKnownText(name) || (unknown_ && unknown_->contains(name))) return {Lookup::Kind::unknown};
    const auto found = variables_.find(name);
    if (found != variables_.end())
      return found->second.simple ? Lookup{Lookup::Kind::text, found->second.value}
                                  : Lookup{Lookup::Kind::value, found->second.value, found->first};
    if (isAutomaticName(name) || definedOutsideText(name) != false) return {Lookup::Kind::unknown};
    return {};
  }

  // Marks a variable's value as under way: make refuses one that references itself.
  bool enter(std::string_view variable, const std::string& name) {
    if (expanding_.contains(variable)) {
      fail(MakefileText::Failure::SelfReference{name});
      return false;
    }
    expanding_.insert(variable);
    return true;
  }

  void resolve(const std::string& name, std::string_view reference) {
    if (!spend(0, referenceWork)) return;
    const auto found = lookup(name);
    if (found.kind == Lookup::Kind::text) return write(found.text);
    if (found.kind == Lookup::Kind::unknown) return write(reference);
    if (enter(found.variable, name)) push(Frame{.kind = Kind::value, .text = found.text, .variable = found.variable});
  }

  void expandArgument(std::size_t index) {
    const auto& frame = stack_.back();
    push(Frame{.kind = Kind::argument, .text = index < frame.arguments.size() ? frame.arguments[index] : std::string_view()});
  }

  // The function's frame goes, its result written in its place.
  void result(std::string text) {
    auto& frame = stack_.back();
    bindings_.resize(bindings_.size() - frame.bindings);
    held_ -= frame.held;
    stack_.pop_back();
    write(text);
  }
  // What the reading can't know: the call stays as written.
  void unknownResult() { result(std::string(stack_.back().reference)); }

  static bool known(const std::vector<std::string>& values) {
    return std::ranges::all_of(values, [](const std::string& value) { return isKnownText(value); });
  }
  static std::string stripped(std::string_view text) { return MakefileFunctions::joined(MakefileFunctions::words(text)); }

  // One step of the function on top: an argument to expand, or its result.
  void proceed() {
    using Name = MakefileFunctions::Name;
    if (!spend(0, referenceWork)) return;
    auto& frame = stack_.back();
    auto& values = frame.values;
    if (!frame.function) return substitute();
    const auto name = frame.function->name;
    if (name == Name::info || name == Name::warning) return result({});
    if (name == Name::unknown) return unknownResult();
    if (name == Name::conditional) {
      if (values.empty()) return expandArgument(0);
      if (!isKnownText(values[0])) return unknownResult();
      if (values.size() == 2) return result(std::move(values[1]));
      const std::size_t chosen = MakefileFunctions::words(values[0]).empty() ? 2 : 1;
      if (chosen < frame.arguments.size()) return expandArgument(chosen);
      return result({});
    }
    if (name == Name::either || name == Name::both) {
      if (!values.empty()) {
        if (!isKnownText(values.back())) return unknownResult();
        const bool empty = MakefileFunctions::words(values.back()).empty();
        if (name == Name::either && !empty) return result(std::move(values.back()));
        if (name == Name::both && empty) return result({});
      }
      if (values.size() < frame.arguments.size()) return expandArgument(values.size());
      return result(name == Name::both && !values.empty() ? std::move(values.back()) : std::string());
    }
    if (name == Name::foreach) return forEach();
    if (name == Name::call) return call();
    if (values.size() < std::max<std::size_t>(frame.arguments.size(), 1)) return expandArgument(values.size());
    if (!known(values)) return unknownResult();
    if (name == Name::wildcard) return wildcard();
    if (name == Name::value || name == Name::origin || name == Name::flavor) return describe(name, stripped(values[0]));
    result(MakefileFunctions::apply(name, values));
  }

  // $(foreach var,list,text): the text once for each word, the variable bound to it.
  void forEach() {
    auto& frame = stack_.back();
    auto& values = frame.values;
    if (values.size() < 2) return expandArgument(values.size());
    if (!frame.started) {
      if (!known(values)) return unknownResult();
      for (const auto word : MakefileFunctions::words(values[1])) frame.list.emplace_back(word);
      frame.started = true;
    }
    const auto done = values.size() - 2;
    if (frame.bindings > 0) {
      bindings_.pop_back();
      frame.bindings = 0;
    }
    if (done < frame.list.size()) {
      bindings_.emplace_back(stripped(values[0]), frame.list[done]);
      frame.bindings = 1;
      return expandArgument(2);
    }
    std::vector<std::string_view> made;
    for (std::size_t at = 2; at < values.size(); ++at)
      if (!MakefileFunctions::words(values[at]).empty()) made.push_back(values[at]);
    result(MakefileFunctions::joined(made));
  }

  // $(call name,args…): the variable's value with $(0), $(1)… bound to them.
  void call() {
    auto& frame = stack_.back();
    auto& values = frame.values;
    if (values.size() < frame.arguments.size()) return expandArgument(values.size());
    if (frame.started) return result(std::move(values.back()));
    if (!known(values)) return unknownResult();
    const auto name = stripped(values[0]);
    const auto found = lookup(name);
    if (found.kind == Lookup::Kind::unknown) return unknownResult();
    if (found.kind == Lookup::Kind::text) return result(std::string(found.text));
    for (std::size_t at = 0; at < values.size(); ++at)
      bindings_.emplace_back(std::to_string(at), at == 0 ? name : values[at]);
    frame.bindings = values.size();
    frame.started = true;
    push(Frame{.kind = Kind::argument, .text = found.text});
  }

  // $(NAME:from=to): the value's words ending in `from`, or matching it as a pattern, changed.
  void substitute() {
    auto& frame = stack_.back();
    auto& values = frame.values;
    if (values.size() < 3) return expandArgument(values.size());
    if (!frame.started) {
      if (!known(values)) return unknownResult();
      frame.started = true;
      const auto name = std::string(trimmedBlanks(values[0]));
      const auto found = lookup(name);
      if (found.kind == Lookup::Kind::unknown) return unknownResult();
      if (found.kind == Lookup::Kind::text) {
        values.emplace_back(found.text);
      } else if (enter(found.variable, name)) {
        push(Frame{.kind = Kind::argument, .text = found.text, .variable = found.variable});
      }
      return;
    }
    if (!isKnownText(values[3])) return unknownResult();
    const bool pattern = values[1].find('%') != std::string::npos;
    result(MakefileFunctions::patsubst(pattern ? values[1] : "%" + values[1], pattern ? values[2] : "%" + values[2], values[3]));
  }

  void wildcard() {
    std::string found;
    for (const auto pattern : MakefileFunctions::words(stack_.back().values[0])) {
      if (!spend(0, referenceWork)) return;
      const auto files = wildcard_ ? (*wildcard_)(std::string(pattern)) : std::nullopt;
      if (!files) return unknownResult();
      for (const auto& file : *files) found += (found.empty() ? "" : " ") + file;
    }
    result(std::move(found));
  }

  // $(value), $(origin) and $(flavor) of a variable.
  void describe(MakefileFunctions::Name what, const std::string& name) {
    using Name = MakefileFunctions::Name;
    const auto found = lookup(name);
    if (found.kind == Lookup::Kind::unknown) {
      if (what == Name::origin && isAutomaticName(name)) return result("automatic");
      return unknownResult();
    }
    const auto variable = variables_.find(name);
    const bool assigned = variable != variables_.end();
    if (what == Name::value) {
      // Its text as written: a "$" in it is no reference of this expansion.
      std::string text;
      for (const char c : found.text) text += c == '$' ? std::string("$$") : std::string(1, c);
      return result(std::move(text));
    }
    if (what == Name::flavor) return result(!assigned ? "undefined" : variable->second.simple ? "simple" : "recursive");
    result(!assigned ? "undefined" : variable->second.line == 0 ? "command line" : "file");
  }

  const MakefileVariables& variables_;
  const MakefileText::Limits& limits_;
  std::stop_token stop_;
  std::size_t& steps_;
  MakefileText::Budget* budget_;
  const AutomaticValues* automatic_ = nullptr;
  const std::set<std::string>* unknown_ = nullptr;
  const MakefileText::Wildcard* wildcard_ = nullptr;
  std::vector<Frame> stack_;
  std::size_t held_ = 0;  ///< the bytes the frames' outputs and arguments hold together
  std::set<std::string_view> expanding_;  ///< the variables whose values are under way, by their keys
  /// The variables a foreach or a call binds, innermost last.
  std::vector<std::pair<std::string, std::string>> bindings_;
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
  /// The variable a define block read in a branch taken gives: its name,
  /// flavour and the body so far.
  struct Definition : MakefileAssignment {
    std::int64_t line = 1;
    bool started = false;  ///< a line of the body was read
  };
  struct Open {
    Branch state = Branch::taking;
    MakefileText::Undecided test;  ///< the conditional's line, for one undecided
  };

  bool skipping() const {
    return std::ranges::any_of(branches_, [](const Open& b) {
      return b.state == Branch::skipping || b.state == Branch::done || b.state == Branch::dead;
    });
  }
  bool undecided() const { return std::ranges::find(branches_, Branch::undecided, &Open::state) != branches_.end(); }
  /// The innermost conditional whose test is undecided: what an assignment under it depends on.
  const MakefileText::Undecided& undecidedTest() const {
    return std::ranges::find(branches_ | std::views::reverse, Branch::undecided, &Open::state)->test;
  }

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
    auto result = expansion.treatingAsUnknown(branched_).with(automatic).findingFiles(options_.wildcard).of(text);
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
    const auto decide = [&](Open& branch) -> std::optional<MakefileText::Failure> {
      const auto test = opening.search(line);
      if (!test) {
        branch.state = Branch::taking;
        return std::nullopt;
      }
      const auto held = holds(*test->group(1), line.substr(test->end()), number);
      if (!held) return std::move(held.error());
      branch.state = !*held ? Branch::undecided : **held ? Branch::taking : Branch::skipping;
      if (branch.state == Branch::undecided) {
        branch.test = {std::string(trimmedBlanks(line)), file_, number};
        // One within another undecided one is read as that one is.
        const auto outer = std::ranges::subrange(branches_.begin(), branches_.end() - 1);
        if (std::ranges::find(outer, Branch::undecided, &Open::state) == outer.end()) makefile_.undecided.push_back(branch.test);
      }
      return std::nullopt;
    };
    if (!otherwise) {
      if (skipping()) {
        branches_.push_back({Branch::dead});
        return std::nullopt;
      }
      branches_.push_back({Branch::taking});
      return decide(branches_.back());
    }
    if (branches_.empty()) return std::nullopt;
    auto& branch = branches_.back();
    if (branch.state == Branch::taking) branch.state = Branch::done;
    else if (branch.state == Branch::skipping) return decide(branch);
    return std::nullopt;
  }

  std::optional<MakefileText::Failure> take(MakefileLine& raw) {
    static const Regex opening(R"(^\s*(ifeq|ifneq|ifdef|ifndef)\b)");
    static const Regex endif(R"(^\s*endif\b)");
    static const Regex defineBlock(R"(^\s*(?:(?:override|export)\s+)*define\s)");
    static const Regex include(R"(^\s*(-include|sinclude|include)\s)");
    if (inDefine_) return defineLine(raw);
    if (!raw.text.empty() && raw.text.front() == '\t' && (!rules_.empty() || skipping())) {
      if (skipping()) return std::nullopt;
      const auto line = std::string(withoutPrefixes(trimmedBlanks(std::string_view(raw.text).substr(1))));
      for (const auto index : rules_) {
        auto& rule = makefile_.rules[index];
        rule.written.push_back(line);
        rule.recipe.push_back(line);
        rule.recipeLines.push_back(raw.number);
      }
      return std::nullopt;
    }
    const auto line = withoutComment(raw.text);
    const auto trimmed = trimmedBlanks(line);
    if (trimmed.empty()) return std::nullopt;
    // A define's body is no conditional's, in a branch taken or not.
    if (defineBlock.contains(line)) {
      inDefine_ = true;
      defining_ = skipping() ? std::nullopt : definitionIn(line);
      if (defining_) defining_->line = raw.number;
      return std::nullopt;
    }
    if (opening.contains(line) || trimmed == "else" || trimmed.starts_with("else ") || trimmed.starts_with("else\t"))
      return conditional(line, raw.number);
    if (endif.contains(line)) {
      if (!branches_.empty()) branches_.pop_back();
      return std::nullopt;
    }
    if (skipping()) return std::nullopt;
    rules_.clear();
    if (const auto found = include.search(line)) return includeFiles(line.substr(found->end()), raw.number);
    if (const auto assignment = assignmentIn(line)) return assign(*assignment, raw.number);
    return addRule(line, raw.number);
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
      branches_.resize(std::min(depth, branches_.size()), Open{Branch::taking});
      rules_.clear();
      if (failed) return failed;
    }
    return std::nullopt;
  }

  // A define's name and flavour ("define NAME :="), its body read up to endef.
  static std::optional<Definition> definitionIn(std::string_view line) {
    static const Regex named(R"(^\s*((?:(?:override|export)\s+)*)define\s+([A-Za-z_.][A-Za-z0-9_.-]*)\s*(::=|:=|\?=|\+=|=)?\s*$)");
    const auto match = named.search(line);
    if (!match) return std::nullopt;
    Definition definition;
    definition.name = std::string(*match->group(2));
    definition.op = match->group(3) ? std::string(*match->group(3)) : "=";
    definition.override = match->group(1)->find("override") != std::string_view::npos;
    return definition;
  }

  std::optional<MakefileText::Failure> defineLine(const MakefileLine& raw) {
    static const Regex endef(R"(^\s*endef\b)");
    if (!endef.contains(raw.text)) {
      if (defining_) {
        defining_->value += (defining_->started ? "\n" : "") + raw.text;
        defining_->started = true;
      }
      return std::nullopt;
    }
    inDefine_ = false;
    if (!defining_) return std::nullopt;
    auto definition = std::move(*defining_);
    defining_.reset();
    return assign(definition, definition.line);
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
      if (undecided()) makefile_.unknown.try_emplace(assignment.name, undecidedTest());
      else if (assignment.op == "!=")
        makefile_.unknown.try_emplace(assignment.name, MakefileText::Undecided{assignment.name + " != " + assignment.value, file_, line});
    } else if (assignment.op == ":=" || assignment.op == "::=") {
      auto value = expanded(assignment.value, line);
      if (!value) return std::move(value.error());
      variables[assignment.name] = {std::move(*value), true, line, file_};
      decided(assignment.name);
    } else if (assignment.op == "+=" && known) {
      auto added = existing->second.simple ? expanded(assignment.value, line)
                                           : std::expected<std::string, MakefileText::Failure>(assignment.value);
      if (!added) return std::move(added.error());
      existing->second.value += " " + *added;
      existing->second.line = line;
      existing->second.file = file_;
    } else if (assignment.op != "?=" || (!known && !branched_.contains(assignment.name))) {
      variables[assignment.name] = {assignment.value, false, line, file_};
      decided(assignment.name);
    }
    return std::nullopt;
  }

  void decided(const std::string& name) {
    branched_.erase(name);
    makefile_.unknown.erase(name);
  }

  // make expands a rule's targets and prerequisites where it reads them,
  // its recipe when it runs it. A static pattern rule ("objs: %.o: %.c")
  // is a rule of each target, its prerequisites given the target's stem;
  // a line of functions alone ("$(info …: …)") is none.
  std::optional<MakefileText::Failure> addRule(const std::string& line, std::int64_t number) {
    const auto colon = line.find(':');
    if (colon == std::string::npos || line.find('=') < colon) return std::nullopt;
    const auto semicolon = line.find(';', colon);
    auto head = expanded(std::string_view(line).substr(0, semicolon), number);
    if (!head) return std::move(head.error());
    const auto at = head->find(':');
    if (at == std::string::npos) return std::nullopt;
    auto rest = std::string_view(*head).substr(at + 1);
    if (rest.starts_with(':')) rest.remove_prefix(1);
    std::optional<std::string_view> targetPattern;
    if (const auto second = rest.find(':'); second != std::string_view::npos) {
      targetPattern = trimmedBlanks(rest.substr(0, second));
      rest = rest.substr(second + 1);
    }
    const auto bar = rest.find('|');
    const auto normal = MakefileFunctions::words(rest.substr(0, bar));
    const auto orderOnly = bar == std::string_view::npos ? std::vector<std::string_view>{} : MakefileFunctions::words(rest.substr(bar + 1));
    const auto targets = MakefileFunctions::words(std::string_view(*head).substr(0, at));
    const auto add = [&](std::vector<std::string> targetsOfRule, const std::optional<std::string_view>& stem) {
      auto& added = makefile_.rules.emplace_back();
      rules_.push_back(makefile_.rules.size() - 1);
      added.line = number;
      added.file = file_;
      added.targets = std::move(targetsOfRule);
      if (stem) added.stem = std::string(*stem);
      const auto filled = [&](std::string_view word) {
        auto text = std::string(word);
        if (const auto percent = text.find('%'); stem && percent != std::string::npos) text.replace(percent, 1, *stem);
        return text;
      };
      for (const auto word : normal) added.prerequisites.push_back(filled(word));
      for (const auto word : orderOnly) added.orderOnly.push_back(filled(word));
      if (semicolon != std::string::npos) {
        added.recipe.emplace_back(trimmedBlanks(std::string_view(line).substr(semicolon + 1)));
        added.written.push_back(added.recipe.back());
        added.recipeLines.push_back(number);
      }
    };
    rules_.clear();
    if (!targetPattern) {
      add({targets.begin(), targets.end()}, std::nullopt);
      return std::nullopt;
    }
    for (const auto target : targets)
      if (const auto stem = MakefileFunctions::stem(*targetPattern, target)) add({std::string(target)}, *stem);
    return std::nullopt;
  }

  // The recipes' lines once every variable is known, each with the
  // automatic variables of its rule's first target; a pattern rule's
  // stem is "%".
  std::optional<MakefileText::Failure> expandRules() {
    for (auto& rule : makefile_.rules) {
      const auto automatic = automaticValues(rule);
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

  static AutomaticValues automaticValues(const MakefileText::Rule& rule) {
    const auto folderOf = [](std::string_view path) {
      const auto slash = path.rfind('/');
      return slash == std::string_view::npos ? std::string(".") : std::string(path.substr(0, slash == 0 ? 1 : slash));
    };
    const auto nameOf = [](std::string_view path) { return std::string(path.substr(path.rfind('/') + 1)); };
    AutomaticValues automatic;
    const auto add = [&](const std::string& name, std::string_view value) {
      automatic[name] = std::string(value);
      automatic[name + "D"] = folderOf(value);
      automatic[name + "F"] = nameOf(value);
    };
    const std::string target = rule.targets.empty() ? std::string() : rule.targets.front();
    add("@", target);
    if (!rule.prerequisites.empty()) add("<", rule.prerequisites.front());
    std::vector<std::string_view> unique;
    std::set<std::string_view> seen;
    for (const auto& prerequisite : rule.prerequisites)
      if (seen.insert(prerequisite).second) unique.push_back(prerequisite);
    automatic["^"] = MakefileFunctions::joined(unique);
    automatic["?"] = automatic["^"];
    automatic["+"] = MakefileFunctions::joined({rule.prerequisites.begin(), rule.prerequisites.end()});
    automatic["|"] = MakefileFunctions::joined({rule.orderOnly.begin(), rule.orderOnly.end()});
    // A pattern rule's stem is filled in for each target; an explicit
    // rule's is its target less one of make's own suffixes, else nothing.
    static const std::set<std::string_view> suffixes{".out", ".a", ".ln", ".o", ".c", ".cc", ".C", ".cpp", ".p", ".f",
                                                     ".F", ".m", ".r", ".y", ".l", ".ym", ".yl", ".s", ".S", ".mod",
                                                     ".sym", ".def", ".h", ".info", ".dvi", ".tex", ".texinfo", ".texi",
                                                     ".txinfo", ".w", ".ch", ".web", ".sh", ".elc", ".el"};
    const auto dot = target.rfind('.');
    if (target.find('%') != std::string::npos) automatic["*"] = "%";
    else if (rule.stem) automatic["*"] = *rule.stem;
    else if (dot != std::string::npos && suffixes.contains(std::string_view(target).substr(dot))) automatic["*"] = target.substr(0, dot);
    else automatic["*"] = "";
    return automatic;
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
  std::vector<Open> branches_;
  std::size_t including_ = 0;  ///< includes within includes under way
  bool inDefine_ = false;
  std::optional<Definition> defining_;
  /// The rules whose recipe lines follow, by their places in
  /// `makefile_.rules`, which each rule read grows.
  std::vector<std::size_t> rules_;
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
                                                                                     Budget* budget, const Wildcard& wildcard) const {
  const auto found = variables.find(name);
  if (found == variables.end()) return std::nullopt;
  if (found->second.simple) return found->second.value;
  std::size_t spent = 0;
  std::set<std::string> unknownNames;
  for (const auto& [unknownName, where] : unknown) unknownNames.insert(unknownName);
  MakefileExpansion expansion(variables, limits, std::move(stop), spent, budget);
  auto result = expansion.treatingAsUnknown(unknownNames).findingFiles(wildcard).of(found->second.value);
  const auto& where = found->second.file.empty() ? file : found->second.file;
  if (!result) return std::unexpected(Failure{std::move(expansion).refusal(), where, found->second.line, spent});
  return std::optional(std::move(*result));
}

std::expected<std::optional<std::string>, MakefileText::Failure> MakefileText::value(const std::string& name,
                                                                                     std::stop_token stop) const {
  return value(name, std::move(stop), MakefileText::Limits{});
}

std::vector<std::string> MakefileText::Step::recipe() const {
  if (!rule) return {};
  const bool pattern = std::ranges::any_of(rule->targets, [](const std::string& t) { return t.find('%') != std::string::npos; });
  if (!pattern) return rule->recipe;
  std::vector<std::string> lines;
  for (auto line : rule->recipe) {
    for (auto at = line.find('%'); at != std::string::npos; at = line.find('%', at + stem.size())) line.replace(at, 1, stem);
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<MakefileText::Step> MakefileText::goalSteps(const std::string& goal, std::size_t most) const {
  std::vector<Step> found;
  std::multimap<std::string_view, const Rule*> named;
  std::vector<const Rule*> patterns;
  for (const auto& rule : rules) {
    for (const auto& target : rule.targets)
      if (target.find('%') == std::string::npos) named.emplace(target, &rule);
    if (std::ranges::any_of(rule.targets, [](const std::string& target) { return target.find('%') != std::string::npos; }))
      patterns.push_back(&rule);
  }
  // Each goal is tried against a pattern rule at most this often, all told.
  std::size_t tries = most * 16;
  std::vector<std::string> goals{goal};
  std::set<std::string> seen{goal};
  for (std::size_t next = 0; next < goals.size() && found.size() < most; ++next) {
    const auto target = goals[next];
    std::vector<Step> steps;
    // Every rule that names the target adds its prerequisites; without a
    // recipe among them, the first pattern rule that matches gives one.
    bool recipe = false;
    for (auto [at, end] = named.equal_range(target); at != end; ++at) {
      steps.push_back({at->second, target, {}});
      recipe = recipe || !at->second->recipe.empty();
    }
    for (const auto* candidate : patterns) {
      if (recipe || tries == 0) break;
      --tries;
      const auto pattern = std::ranges::find_if(candidate->targets, [&](const std::string& written) {
        return written.find('%') != std::string::npos && MakefileFunctions::stem(written, target);
      });
      if (pattern == candidate->targets.end()) continue;
      steps.push_back({candidate, target, std::string(*MakefileFunctions::stem(*pattern, target))});
      recipe = true;
    }
    for (auto& step : steps) {
      if (found.size() >= most) break;
      for (const auto* list : {&step.rule->prerequisites, &step.rule->orderOnly})
        for (auto prerequisite : *list) {
          if (const auto percent = prerequisite.find('%'); percent != std::string::npos && step.rule->targets.front().find('%') != std::string::npos)
            prerequisite.replace(percent, 1, step.stem);
          if (seen.size() < most && seen.insert(prerequisite).second) goals.push_back(prerequisite);
        }
      found.push_back(std::move(step));
    }
  }
  return found;
}

std::vector<MakefileText::Step> MakefileText::stepsInRunOrder(const std::string& goal, std::size_t most) const {
  auto steps = goalSteps(goal, most);
  std::map<std::string_view, std::vector<std::size_t>> byTarget;
  for (std::size_t index = 0; index < steps.size(); ++index) byTarget[steps[index].target].push_back(index);
  const auto prerequisitesOf = [&](std::string_view target) {
    std::vector<std::string> found;
    if (const auto named = byTarget.find(target); named != byTarget.end())
      for (const auto index : named->second) {
        const auto& step = steps[index];
        const bool pattern = step.rule->targets.front().find('%') != std::string::npos;
        for (const auto* list : {&step.rule->prerequisites, &step.rule->orderOnly})
          for (auto prerequisite : *list) {
            if (const auto percent = prerequisite.find('%'); pattern && percent != std::string::npos)
              prerequisite.replace(percent, 1, step.stem);
            found.push_back(std::move(prerequisite));
          }
      }
    return found;
  };
  // A walk of its own stack: a chain of thousands of targets is no deeper a call.
  struct Visit {
    std::string target;
    std::vector<std::string> prerequisites;
    std::size_t next = 0;
  };
  std::vector<Visit> walk{{goal, prerequisitesOf(goal)}};
  std::set<std::string> seen{goal};
  std::vector<Step> ordered;
  while (!walk.empty()) {
    auto& visit = walk.back();
    if (visit.next < visit.prerequisites.size()) {
      auto prerequisite = visit.prerequisites[visit.next++];
      if (seen.insert(prerequisite).second) walk.push_back({prerequisite, prerequisitesOf(prerequisite)});
      continue;
    }
    if (const auto named = byTarget.find(visit.target); named != byTarget.end())
      for (const auto index : named->second) ordered.push_back(steps[index]);
    walk.pop_back();
  }
  return ordered;
}

std::vector<const MakefileText::Rule*> MakefileText::goalRules(std::size_t most) const {
  std::vector<const Rule*> found;
  if (!defaultGoal) return found;
  for (const auto& step : goalSteps(*defaultGoal, most))
    if (std::ranges::find(found, step.rule) == found.end()) found.push_back(step.rule);
  return found;
}

}  // namespace quarnel
