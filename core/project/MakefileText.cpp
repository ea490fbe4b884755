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

std::string MakefileText::Failure::message() const {
  if (const auto* cancelled = std::get_if<Cancelled>(&value)) return cancelled->message();
  return fmt::format("{} can't be read at line {}: {}.", file, line, reason());
}

namespace {

using MakefileVariables = std::map<std::string, MakefileText::Variable>;
using AutomaticValues = std::map<std::string, std::string>;
using ExpansionRefusal = MakefileText::Failure::Case;

// The expansion of a text, with an explicit stack in place of recursion:
// a frame for each reference's name and each variable's value under way,
// so that neither nesting nor a chain of variables grows the call stack.
class MakefileExpansion {
 public:
  MakefileExpansion(const MakefileVariables& variables, const MakefileText::Limits& limits, std::stop_token stop, std::size_t& steps)
      : variables_(variables), limits_(limits), stop_(std::move(stop)), steps_(steps) {}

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

  bool spend(std::size_t work) {
    const auto before = steps_;
    steps_ += work;
    if (steps_ > limits_.steps) fail(MakefileText::Failure::TooMuchWork{limits_.steps});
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

std::string withoutComment(std::string_view line) {
  for (std::size_t at = 0; at < line.size(); ++at)
    if (line[at] == '#' && (at == 0 || line[at - 1] != '\\')) return std::string(line.substr(0, at));
  return std::string(line);
}

struct MakefileAssignment {
  std::string name;
  std::string op;  ///< "=", ":=", "::=", "?=", "+=", "!="
  std::string value;
};

std::optional<MakefileAssignment> assignmentIn(std::string_view line) {
  // The value is taken by hand: a pattern over it backtracks on a long run of blanks.
  static const Regex pattern(R"(^\s*(?:(?:override|export)\s+)*([A-Za-z_.][A-Za-z0-9_.-]*)\s*(::=|:=|\?=|\+=|!=|=))");
  const auto match = pattern.search(line);
  if (!match) return std::nullopt;
  return MakefileAssignment{std::string(*match->group(1)), std::string(*match->group(2)), trimmedOfSpace(line.substr(match->end()))};
}

class MakefileReader {
 public:
  MakefileReader(std::string_view file, std::stop_token stop, const MakefileText::Limits& limits) : stop_(std::move(stop)), limits_(limits) {
    makefile_.file = std::string(file);
  }

  std::expected<MakefileText, MakefileText::Failure> read(std::string_view text) {
    for (auto& line : logicalLines(text)) {
      if (stop_.stop_requested()) return std::unexpected(failure(Cancelled{}, line.number));
      if (auto failed = take(line)) return std::unexpected(std::move(*failed));
    }
    for (const auto& name : branched_) makefile_.variables.erase(name);
    if (auto failed = expandRules()) return std::unexpected(std::move(*failed));
    makefile_.steps = steps_;
    return std::move(makefile_);
  }

 private:
  MakefileText::Failure failure(ExpansionRefusal value, std::int64_t line) const {
    return {std::move(value), makefile_.file, line, steps_};
  }

  std::expected<std::string, MakefileText::Failure> expanded(std::string_view text, std::int64_t line,
                                                             const AutomaticValues& automatic = {}) {
    MakefileExpansion expansion(makefile_.variables, limits_, stop_, steps_);
    auto result = expansion.treatingAsUnknown(branched_).with(automatic).of(text);
    if (!result) return std::unexpected(failure(std::move(expansion).refusal(), line));
    return std::move(*result);
  }

  std::optional<MakefileText::Failure> take(MakefileLine& raw) {
    static const Regex conditional(R"(^\s*(ifeq|ifneq|ifdef|ifndef)\b)");
    static const Regex endif(R"(^\s*endif\b)");
    static const Regex defineBlock(R"(^\s*(?:(?:override|export)\s+)*define\s)");
    static const Regex endef(R"(^\s*endef\b)");
    if (inDefine_) {
      inDefine_ = !endef.contains(raw.text);
      return std::nullopt;
    }
    if (!raw.text.empty() && raw.text.front() == '\t' && rule_) {
      auto line = std::string(trimmedBlanks(std::string_view(raw.text).substr(1)));
      while (!line.empty() && (line.front() == '@' || line.front() == '-' || line.front() == '+')) line.erase(0, 1);
      rule_->recipe.push_back(std::move(line));
      recipeLines_.back().push_back(raw.number);
      return std::nullopt;
    }
    const auto line = withoutComment(raw.text);
    const auto trimmed = trimmedBlanks(line);
    if (trimmed.empty()) return std::nullopt;
    if (defineBlock.contains(line)) {
      inDefine_ = true;
      return std::nullopt;
    }
    if (conditional.contains(line)) {
      ++depth_;
      return std::nullopt;
    }
    if (endif.contains(line)) {
      depth_ = std::max(0, depth_ - 1);
      return std::nullopt;
    }
    if (trimmed == "else" || trimmed.starts_with("else ")) return std::nullopt;
    rule_ = nullptr;
    if (const auto assignment = assignmentIn(line)) return assign(*assignment, raw.number);
    addRule(line, raw.number);
    return std::nullopt;
  }

  // make's flavours: a simple assignment (":=", "::=") expands its value
  // at once and an append to it expands what it adds; the others keep
  // the text for later.
  std::optional<MakefileText::Failure> assign(const MakefileAssignment& assignment, std::int64_t line) {
    auto& variables = makefile_.variables;
    const auto existing = variables.find(assignment.name);
    const bool known = existing != variables.end();
    if (depth_ > 0 || assignment.op == "!=") {
      branched_.insert(assignment.name);
    } else if (assignment.op == ":=" || assignment.op == "::=") {
      auto value = expanded(assignment.value, line);
      if (!value) return std::move(value.error());
      variables[assignment.name] = {std::move(*value), true, line};
    } else if (assignment.op == "+=" && known) {
      auto added = existing->second.simple ? expanded(assignment.value, line)
                                           : std::expected<std::string, MakefileText::Failure>(assignment.value);
      if (!added) return std::move(added.error());
      existing->second.value += " " + *added;
      existing->second.line = line;
    } else if (assignment.op != "?=" || !known) {
      variables[assignment.name] = {assignment.value, false, line};
    }
    return std::nullopt;
  }

  void addRule(const std::string& line, std::int64_t number) {
    const auto colon = line.find(':');
    if (colon == std::string::npos || line.find('=') < colon) return;
    auto& added = makefile_.rules.emplace_back();
    rule_ = &added;
    added.line = number;
    recipeLines_.push_back({number});
    for (auto& target : splitAtSpace(line.substr(0, colon))) added.targets.push_back(std::move(target));
    const auto rest = std::string_view(line).substr(colon + 1);
    if (const auto inline_ = rest.find(';'); inline_ != std::string_view::npos) {
      added.recipe.emplace_back(trimmedBlanks(rest.substr(inline_ + 1)));
      recipeLines_.back().push_back(number);
    }
    // The first recipe line holds the prerequisites until the rules are expanded.
    added.recipe.insert(added.recipe.begin(), std::string(rest.substr(0, rest.find(';'))));
  }

  // The rules' words once every variable is known.
  std::optional<MakefileText::Failure> expandRules() {
    for (std::size_t index = 0; index < makefile_.rules.size(); ++index) {
      auto& rule = makefile_.rules[index];
      const auto& lines = recipeLines_[index];
      for (auto& target : rule.targets) {
        auto expandedTarget = expanded(target, rule.line);
        if (!expandedTarget) return std::move(expandedTarget.error());
        target = std::move(*expandedTarget);
      }
      const auto prerequisites = expanded(rule.recipe.front(), rule.line);
      if (!prerequisites) return prerequisites.error();
      const auto words = splitAtSpace(*prerequisites);
      rule.recipe.erase(rule.recipe.begin());
      AutomaticValues automatic;
      if (!rule.targets.empty()) automatic["@"] = rule.targets.front();
      if (!words.empty()) automatic["<"] = words.front();
      for (std::size_t at = 0; at < rule.recipe.size(); ++at) {
        auto line = expanded(rule.recipe[at], lines[at + 1], automatic);
        if (!line) return std::move(line.error());
        rule.recipe[at] = std::move(*line);
      }
    }
    return std::nullopt;
  }

  std::stop_token stop_;
  const MakefileText::Limits& limits_;
  MakefileText makefile_;
  std::size_t steps_ = 0;
  std::set<std::string> branched_;
  int depth_ = 0;
  bool inDefine_ = false;
  MakefileText::Rule* rule_ = nullptr;
  /// Beside each rule, the lines its recipe came from, its prerequisites' first.
  std::vector<std::vector<std::int64_t>> recipeLines_;
};

}  // namespace

std::expected<MakefileText, MakefileText::Failure> MakefileText::parse(std::string_view text, std::string_view file,
                                                                       std::stop_token stop, const MakefileText::Limits& limits) {
  return MakefileReader(file, std::move(stop), limits).read(text);
}

std::expected<MakefileText, MakefileText::Failure> MakefileText::parse(std::string_view text, std::string_view file,
                                                                       std::stop_token stop) {
  return parse(text, file, std::move(stop), MakefileText::Limits{});
}

std::expected<std::optional<std::string>, MakefileText::Failure> MakefileText::value(const std::string& name,
                                                                                     std::stop_token stop,
                                                                                     const MakefileText::Limits& limits) const {
  const auto found = variables.find(name);
  if (found == variables.end()) return std::nullopt;
  if (found->second.simple) return found->second.value;
  std::size_t spent = 0;
  MakefileExpansion expansion(variables, limits, std::move(stop), spent);
  auto result = expansion.of(found->second.value);
  if (!result) return std::unexpected(Failure{std::move(expansion).refusal(), file, found->second.line, spent});
  return std::optional(std::move(*result));
}

std::expected<std::optional<std::string>, MakefileText::Failure> MakefileText::value(const std::string& name,
                                                                                     std::stop_token stop) const {
  return value(name, std::move(stop), MakefileText::Limits{});
}

}  // namespace quarnel
