/*
 * Sets the values that instances hold against the frequency of the clock each one runs from, and
 * turns disagreements into warnings. ClockDerivedValues::problems lets InstanceClocks::find pick
 * the instances and DesignClocks give their frequencies, and skips an instance whose frequency is
 * unknown. A filter's instance goes to filterProblem, which plans the filter again at the real
 * clock. Another instance goes to InstanceValues, which tries three sources of a rule in order:
 * the module's own expressions, the comment beside an override, then the core's manifest. A
 * parameter that an earlier source covers is not judged by a later one.
 */
#include "flow/ClockDerivedValues.hpp"

#include "boards/BoardDefinition.hpp"
#include "design/ConstantExpression.hpp"
#include "generation/clocks/DesignClocks.hpp"
#include "generation/clocks/InstanceClocks.hpp"
#include "generation/filters/FilterGenerator.hpp"
#include "library/CoreManifest.hpp"
#include "support/DecimalText.hpp"
#include "support/Regex.hpp"
#include "support/RelativePath.hpp"
#include "support/TextLines.hpp"
#include "support/TextFile.hpp"
#include "support/TextCompare.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <map>
#include <set>

namespace quarnel {
namespace {

using Found = InstanceClocks::Found;
using FromClock = CoreManifest::FromClock;

// Matches whole identifiers, with `$` as a name character as in Verilog: CLK_FREQ is held by
// "CLK_FREQ / BAUD" but not by "SYS_CLK_FREQ". After a hit inside a longer name the search resumes
// one character on, so a later whole occurrence still counts.
bool holdsWord(std::string_view line, std::string_view word) {
  const auto isName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
  for (auto at = line.find(word); at != std::string_view::npos; at = line.find(word, at + 1))
    if ((at == 0 || !isName(line[at - 1])) && (at + word.size() == line.size() || !isName(line[at + word.size()])))
      return true;
  return false;
}

std::string clockText(double megahertz) { return formatDecimal(megahertz) + " MHz"; }

/// The hertz of one unit of a parameter that holds its module's clock
/// frequency, as its name says (CLK_FREQ, CLOCK_HZ, SYS_CLK_MHZ); none for
/// any other (CLKS_PER_BIT counts cycles).
std::optional<double> clockParameterUnit(std::string_view name) {
  const auto upper = asciiUpper(name);
  if (upper.find("CLK") == std::string::npos && upper.find("CLOCK") == std::string::npos) return std::nullopt;
  // The longer suffixes are tested first because a name that ends in MHZ or KHZ also ends in HZ.
  // Tested last, SYS_CLK_MHZ would be read as plain hertz, a million times too small.
  if (upper.ends_with("MHZ")) return 1e6;
  if (upper.ends_with("KHZ")) return 1e3;
  if (upper.ends_with("HZ") || upper.find("FREQ") != std::string::npos) return 1.0;
  return std::nullopt;
}

/// The module's one clock-frequency parameter, when another of its
/// parameters is worked out from it.
struct ClockParameter {
  std::string name;
  double unitHz = 1;
};
std::optional<ClockParameter> moduleClockParameter(const VerilogStructure::Module& module) {
  std::optional<ClockParameter> found;
  for (const auto& [name, expression] : module.parameterExpressions)
    if (const auto unit = clockParameterUnit(name)) {
      if (found) return std::nullopt;  // two clocks: which one the instance's is can't be told
      found = ClockParameter{name, *unit};
    }
  // A clock parameter that no other expression names decides nothing, so the module yields none.
  // CLK_FREQ qualifies beside CLKS_PER_BIT = CLK_FREQ / BAUD, but not when its only neighbour is
  // BAUD = 115200.
  if (!found || std::ranges::none_of(module.parameterExpressions, [&](const auto& parameter) {
        return parameter.name != found->name && holdsWord(parameter.expression, found->name);
      }))
    return std::nullopt;
  return found;
}

/// Where the instance text writes an override: its line and the comment
/// beside it, on the lines from the instance's type up to its name.
struct Written {
  std::int64_t line = 1;
  std::string comment;
};
std::map<std::string, Written> writtenOverrides(std::string_view text, const Found& found) {
  // The match must reach the end of the line, so where a line holds several overrides the last one
  // is taken, with the comment after it. A value with parentheses of its own doesn't match; it
  // then has no line or comment here, though its override is still evaluated from the index.
  static const Regex assignment(R"(\.\s*(?<name>\w+)\s*\([^()]*\)\s*,?\s*(?://(?<comment>.*))?$)");
  const auto lines = splitTextLines(text, true);
  const auto last = std::min<std::int64_t>(found.instance.line, std::int64_t(lines.size()));
  auto first = last;
  while (first > 1 && last - first < 256 && !holdsWord(lines[std::size_t(first - 1)], found.instance.type)) --first;
  std::map<std::string, Written> written;
  // try_emplace keeps the first line that writes a name; a later match of the same name is
  // ignored.
  for (auto number = first; number <= last; ++number)
    if (const auto match = assignment.search(lines[std::size_t(number - 1)]))
      written.try_emplace(std::string(*match->group("name")),
                          Written{number, std::string(match->group("comment").value_or(""))});
  return written;
}

/// A clock-derived value of an instance that its clock no longer gives:
/// the line it is written on, and what it is, why and what it should be.
struct Judged {
  std::int64_t line = 1;
  std::string message;
};

class InstanceValues {
 public:
  /// `rules`: the parameters of the core's manifest, where the instance is
  /// of a library core's top.
  InstanceValues(const Found& found, const VerilogStructure::Module& module, std::string_view text, double clockMHz,
                 const std::vector<CoreManifest::Parameter>& rules)
      : found_(found), module_(module), clockMHz_(clockMHz), rules_(rules), written_(writtenOverrides(text, found)) {
    for (const auto& [name, expression] : found.instance.parameterOverrides) {
      // Evaluated with no names known, so an override that refers to a parameter of the enclosing
      // module has no value here. It is left out of overrides_ and marks the whole instance as
      // unreadable.
      const auto value = ConstantExpression::evaluate(expression, {});
      if (!value) unreadable_ = true;
      else overrides_[name] = *value;
    }
  }

  /// The module's parameters worked out from its clock parameter, then
  /// the overrides whose comment names the rule, each judged on the clock.
  std::vector<Judged> judged() const {
    std::vector<Judged> found;
    // Holds the parameters the module derives from its clock even when they turn out right.
    // Without it, a correct one could be judged a second time by its comment or by the manifest.
    std::set<std::string> derived;
    // With an override unread, the module's values can't be worked out reliably, as the unread one
    // may be the clock parameter or feed an expression. Comments are still judged below, since
    // they need nothing but the value they stand beside.
    if (const auto clock = moduleClockParameter(module_); clock && !unreadable_)
      for (const auto& parameter : module_.parameterExpressions)
        if (parameter.name != clock->name && holdsWord(parameter.expression, clock->name)) {
          derived.insert(parameter.name);
          if (auto judged = fromModule(parameter.name, *clock)) found.push_back(std::move(*judged));
        }
    for (const auto& [name, written] : written_)
      if (!derived.contains(name))
        if (auto judged = fromComment(name, written)) found.push_back(std::move(*judged));
    for (const auto& parameter : rules_)
      if (parameter.fromClock && !derived.contains(parameter.name) && !commentedRule(parameter.name))
        if (auto judged = fromManifest(parameter.name, *parameter.fromClock)) found.push_back(std::move(*judged));
    return found;
  }

 private:
  std::string lead(const std::string& parameter, std::int64_t value) const {
    return parameter + " of " + found_.path + " is " + std::to_string(value);
  }
  std::string clockPart() const {
    return "but its clock \u201c" + found_.clock + "\u201d runs at " + clockText(clockMHz_);
  }
  std::optional<std::int64_t> defaultOf(const std::string& parameter) const {
    const auto value = module_.parameters.find(parameter);
    return value == module_.parameters.end() ? std::nullopt : std::optional(value->second);
  }
  // Takes the first of `names` that is both found in the text and evaluated, else the line of the
  // instance's name. The check against overrides_ matters because written_ comes from a text
  // pattern, which can match something that is not an override of this instance.
  std::int64_t lineOf(std::initializer_list<std::string> names) const {
    for (const auto& name : names)
      if (const auto at = written_.find(name); at != written_.end() && overrides_.contains(name)) return at->second.line;
    return found_.instance.line;
  }

  // A value the module works out from its clock parameter is its own
  // unless the instance sets it to another than the module's default.
  std::optional<Judged> fromModule(const std::string& parameter, const ClockParameter& clock) const {
    // Works the module out twice: with the overrides as they stand, and with the clock parameter
    // set to the real clock. With CLK_FREQ at 50000000 and BAUD at 115200, CLKS_PER_BIT is 434; on
    // a 25 MHz clock it comes to 217, so 434 is reported.
    const auto values = module_.parameterValues(overrides_);
    auto atClock = overrides_;
    // Put in the parameter's own unit: 25 MHz becomes 25000000 for CLK_FREQ and 25 for a name that
    // ends in MHZ.
    atClock[clock.name] = std::llround(clockMHz_ * 1e6 / clock.unitHz);
    // An override of the parameter itself would hide what the module works out, and both results
    // would then agree.
    atClock.erase(parameter);
    const auto value = values.find(parameter);
    const auto valuesAtClock = module_.parameterValues(atClock);
    const auto now = valuesAtClock.find(parameter);
    const auto given = overrides_.find(parameter);
    if (value == values.end() || now == valuesAtClock.end() || value->second == now->second ||
        (given != overrides_.end() && given->second != defaultOf(parameter)))
      return std::nullopt;
    const auto why = given != overrides_.end()
                         ? module_.name + "'s default"
                         : "worked out from " + clock.name + " " + std::to_string(values.at(clock.name));
    return Judged{lineOf({parameter, clock.name}),
                  lead(parameter, value->second) + ", " + why + ", " + clockPart() + ", where " + module_.name +
                      " works out " + std::to_string(now->second) + " from " + clock.name + "."};
  }

  // Applies the same tests that fromComment starts with. A parameter whose comment gives a rule
  // stays out of the manifest's hands even when fromComment reports nothing, for instance because
  // the value is the user's own.
  bool commentedRule(const std::string& parameter) const {
    const auto written = written_.find(parameter);
    return written != written_.end() && overrides_.contains(parameter) &&
           FromClock::fromComment(written->second.comment).has_value();
  }

  /// What `value` of `parameter` gives on the instance's clock, and what
  /// the rule wants there; none where they agree.
  std::optional<std::string> ruleJudged(const std::string& parameter, std::int64_t value, const FromClock& rule,
                                        const std::string& why) const {
    // The rule takes hertz while clockMHz_ is in megahertz. A rule that has no value at this clock
    // reports nothing.
    const auto now = rule.valueAt(clockMHz_ * 1e6);
    if (!now || *now == value) return std::nullopt;
    // The value counts clock cycles, so it is turned back into what it yields now. On 25 MHz, 434
    // cycles give about 57604 Hz under a frequency rule, and 50000 cycles give 0.002 s under a
    // time rule.
    const auto gives = rule.hz ? formatDecimal(clockMHz_ * 1e6 / double(value), 0) + " Hz"
                               : formatDecimal(double(value) / (clockMHz_ * 1e6)) + " s";
    return lead(parameter, value) + ", " + why + ", " + clockPart() + ", where " + std::to_string(value) + " gives " +
           gives + ": " + rule.comment(clockMHz_) + " is " + std::to_string(*now) + ".";
  }

  // An override beside a rule's comment is worked out from a clock when
  // it is what the comment says, or the module's own default; any other
  // value is the user's own.
  std::optional<Judged> fromComment(const std::string& parameter, const Written& written) const {
    const auto rule = FromClock::fromComment(written.comment);
    const auto given = overrides_.find(parameter);
    if (!rule || given == overrides_.end()) return std::nullopt;
    const auto value = given->second;
    // The comment's rule is taken at the clock the comment itself names, not at the instance's. If
    // the comment's rule gives 434 at its 50 MHz, a written 434 is claimed and a written 400 is
    // not. An empty optional equals no value, so a rule without a result there, or a parameter
    // without a default, doesn't match.
    const bool claimed = rule->first.valueAt(rule->second * 1e6) == value;
    if (!(claimed || defaultOf(parameter) == value)) return std::nullopt;
    const auto why = claimed ? "computed for " + rule->first.comment(rule->second) : module_.name + "'s default";
    auto message = ruleJudged(parameter, value, rule->first, why);
    if (!message) return std::nullopt;
    return Judged{written.line, std::move(*message)};
  }

  // The manifest knows the rule of a parameter no comment names: the
  // module's default, given or left out, is judged by it; another value
  // is the user's own.
  std::optional<Judged> fromManifest(const std::string& parameter, const FromClock& rule) const {
    const auto fallback = defaultOf(parameter);
    const auto given = overrides_.find(parameter);
    // An unread override might be this very parameter, so the default can't be assumed to hold and
    // nothing is judged.
    if (!fallback || unreadable_ || (given != overrides_.end() && given->second != *fallback)) return std::nullopt;
    auto message = ruleJudged(parameter, *fallback, rule, module_.name + "'s default");
    if (!message) return std::nullopt;
    return Judged{lineOf({parameter}), std::move(*message)};
  }

  // The instance, the module and the rules are held by reference, so they must outlive this
  // object. The source text is needed in the constructor alone: written_ keeps its own copies of
  // names and comments.
  const Found& found_;
  const VerilogStructure::Module& module_;
  double clockMHz_;
  const std::vector<CoreManifest::Parameter>& rules_;
  // Two views of the same overrides, both keyed by parameter name: written_ has the line and
  // comment from the text, overrides_ the evaluated value. Either can lack a name that the other
  // has.
  std::map<std::string, Written> written_;
  ConstantExpression::Parameters overrides_;
  bool unreadable_ = false;
};

std::vector<BuildDiagnostic> instanceProblems(const Found& found, const VerilogStructure::Module& module,
                                              std::string_view text, double clockMHz,
                                              const std::vector<CoreManifest::Parameter>& rules,
                                              const std::filesystem::path& folder) {
  std::vector<BuildDiagnostic> problems;
  // judged() returns its own strings by value, so the messages can be moved out after the
  // temporary InstanceValues is gone.
  for (auto& judged : InstanceValues(found, module, text, clockMHz, rules).judged())
    problems.push_back(BuildDiagnostic{.severity = BuildDiagnostic::Severity::warning,
                                       .message = std::move(judged.message),
                                       .file = relativePathUnderRoot(found.file, folder),
                                       .line = judged.line,
                                       .tool = "Quarnel",
                                       .code = BuildDiagnostic::Code::clockDerivedValue});
  return problems;
}

std::optional<BuildDiagnostic> filterProblem(const Found& found, const FilterRequest& request, double clockMHz,
                                             const std::filesystem::path& folder) {
  const auto hz = clockMHz * 1e6;
  // Within half a hertz the request's clock counts as the instance's, which absorbs rounding from
  // the conversion out of megahertz.
  if (request.clockFrequency && std::abs(*request.clockFrequency - hz) < 0.5) return std::nullopt;
  auto atItsClock = request;
  atItsClock.clockFrequency = hz;
  const auto design = FilterGenerator::plan(atItsClock);
  // Of the plan's failures, TooSlow alone is passed on, as it is the one about the clock budget.
  // Another failure is dropped here, and so is a plan that succeeds at the real clock.
  if (design || !std::holds_alternative<FilterGenerator::Failure::TooSlow>(design.error().reason)) return std::nullopt;
  const auto checked = request.clockFrequency ? "not the " + clockText(*request.clockFrequency / 1e6) +
                                                    " its clock budget was checked at"
                                              : std::string("and its clock budget was never checked");
  return BuildDiagnostic{.severity = BuildDiagnostic::Severity::warning,
                         .message = found.path + ", the filter “" + request.name + "”, runs on “" + found.clock +
                                    "” at " + clockText(clockMHz) + ", " + checked + ". " + design.error().message(),
                         .file = relativePathUnderRoot(found.file, folder),
                         .line = found.instance.line,
                         .tool = "Quarnel",
                         .code = BuildDiagnostic::Code::clockDerivedValue};
}

}  // namespace

std::vector<BuildDiagnostic> ClockDerivedValues::problems(const Project& project, const ModuleIndex& index,
                                                          const std::vector<BoardClock>& boardClocks,
                                                          const std::vector<CoreManifest>& cores,
                                                          const std::filesystem::path& folder) {
  // Points into project.filters rather than copying the requests. Where two filters share a name,
  // emplace keeps the first.
  std::map<std::string, const FilterRequest*> filters;
  if (project.filters)
    for (const auto& filter : *project.filters) filters.emplace(filter.name, &filter);
  // The closing slash keeps one core's folder from matching another whose name merely begins the
  // same: "src/lib/uart/" is no prefix of "src/lib/uart2/top.v".
  std::vector<std::string> coreFolders;
  for (const auto& core : project.cores.value_or(std::vector<CoreEntry>{})) coreFolders.push_back("src/lib/" + core.id + "/");
  const auto isCore = [&](const ModuleIndex::Declaration& declaration) {
    const auto relative = relativePathUnderRoot(declaration.file, folder);
    return std::ranges::any_of(coreFolders, [&](const std::string& prefix) { return relative.starts_with(prefix); });
  };
  // A module of the design's own that works a value out from its clock
  // parameter is looked at when nothing is below it, which the walk would
  // then pass over.
  const auto derivesFromClock = [](const ModuleIndex::Declaration& declaration) {
    return declaration.module.instances.empty() && moduleClockParameter(declaration.module).has_value();
  };
  const auto declarations = index.declarationsByModule();
  const auto declared = declarations.find(project.top);
  const auto* top = declared == declarations.end() || declared->second.empty() ? nullptr : &declared->second.front().module;
  if (!top) return {};
  BoardDefinition board;
  board.clocks = boardClocks;
  const auto clocks = DesignClocks::of(project, boardClocks.empty() ? nullptr : &board, top);
  std::vector<BuildDiagnostic> problems;
  const auto found = InstanceClocks::find(declarations, project.top,
                                          [&](const ModuleIndex::Declaration& declaration) {
                                            return filters.contains(declaration.module.name) || isCore(declaration) ||
                                                   derivesFromClock(declaration);
                                          });
  std::map<std::filesystem::path, std::string> texts;
  static const std::vector<CoreManifest::Parameter> noRules;
  // The manifest is found by the name of its top module, but its rules apply only if the
  // declaration also lies in a core's folder. A module of the design's own that happens to share
  // the name gets noRules, which is static so that the returned reference stays valid.
  const auto rulesOf = [&](const ModuleIndex::Declaration& declaration) -> const std::vector<CoreManifest::Parameter>& {
    const auto manifest = std::ranges::find(cores, declaration.module.name, &CoreManifest::top);
    if (manifest == cores.end() || !manifest->parameters || !isCore(declaration)) return noRules;
    return *manifest->parameters;
  };
  for (const auto& instance : found) {
    const auto mhz = DesignClocks::frequencyOf(clocks, instance.clock, project.flow.nextpnr.freqMHz, top);
    if (!mhz) continue;
    // Filters are looked up before modules, and the `continue` keeps a filter's instance from
    // being judged as an ordinary module as well.
    if (const auto filter = filters.find(instance.instance.type); filter != filters.end()) {
      if (auto problem = filterProblem(instance, *filter->second, *mhz, folder)) problems.push_back(std::move(*problem));
      continue;
    }
    const auto module = declarations.find(instance.instance.type);
    if (module == declarations.end() || module->second.empty()) continue;
    // Source text is cached by path, so a file that holds many instances is read once per call.
    auto text = texts.find(instance.file);
    if (text == texts.end())
      text = texts.emplace(instance.file, TextFile::readLimited(instance.file).value_or(std::string())).first;
    const auto& declaration = module->second.front();
    std::ranges::move(instanceProblems(instance, declaration.module, text->second, *mhz, rulesOf(declaration), folder),
                      std::back_inserter(problems));
  }
  return problems;
}

}  // namespace quarnel
