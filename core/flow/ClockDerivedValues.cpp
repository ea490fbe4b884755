#include "flow/ClockDerivedValues.hpp"

#include "boards/BoardDefinition.hpp"
#include "generation/clocks/DesignClocks.hpp"
#include "generation/clocks/InstanceClocks.hpp"
#include "generation/filters/FilterGenerator.hpp"
#include "library/CoreManifest.hpp"
#include "support/DecimalText.hpp"
#include "support/Regex.hpp"
#include "support/RelativePath.hpp"
#include "support/TextLines.hpp"
#include "support/TextFile.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <map>

namespace quarnel {
namespace {

using Found = InstanceClocks::Found;
using FromClock = CoreManifest::FromClock;

// A clock-derived parameter as an added core's instance text writes it.
struct Derived {
  std::string parameter;
  std::int64_t value = 0;
  std::int64_t line = 1;
  FromClock rule;
  double clockMHz = 0;
};

bool holdsWord(std::string_view line, std::string_view word) {
  const auto isName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
  for (auto at = line.find(word); at != std::string_view::npos; at = line.find(word, at + 1))
    if ((at == 0 || !isName(line[at - 1])) && (at + word.size() == line.size() || !isName(line[at + word.size()])))
      return true;
  return false;
}

/// The overrides of the instance that carry the comment of a clock-derived
/// value: on the lines from its type up to its name, the value still what
/// the comment's rule gives at the comment's clock.
std::vector<Derived> derivedParameters(const Found& found) {
  static const Regex assignment(R"(\.\s*(?<name>\w+)\s*\(\s*(?<value>\d+)\s*\)\s*,?\s*//(?<comment>.*)$)");
  const auto text = TextFile::readLimited(found.file);
  if (!text) return {};
  const auto lines = splitTextLines(*text, true);
  const auto last = std::min<std::int64_t>(found.instance.line, std::int64_t(lines.size()));
  auto first = last;
  while (first > 1 && last - first < 256 && !holdsWord(lines[std::size_t(first - 1)], found.instance.type)) --first;
  std::vector<Derived> derived;
  for (auto number = first; number <= last; ++number) {
    const auto match = assignment.search(lines[std::size_t(number - 1)]);
    if (!match) continue;
    const auto name = std::string(*match->group("name"));
    const auto value = parseSignedDecimal(*match->group("value"));
    const auto given = found.instance.parameterOverrides.find(name);
    const auto rule = FromClock::fromComment(*match->group("comment"));
    if (!value || !rule || given == found.instance.parameterOverrides.end() || parseSignedDecimal(given->second) != value ||
        rule->first.valueAt(rule->second * 1e6) != value)
      continue;
    derived.push_back({name, *value, number, rule->first, rule->second});
  }
  return derived;
}

std::string clockText(double megahertz) { return formatDecimal(megahertz) + " MHz"; }

std::vector<BuildDiagnostic> coreProblems(const Found& found, double clockMHz, const std::filesystem::path& folder) {
  std::vector<BuildDiagnostic> problems;
  for (const auto& derived : derivedParameters(found)) {
    const auto now = derived.rule.valueAt(clockMHz * 1e6);
    if (!now || *now == derived.value) continue;
    const auto value = std::to_string(derived.value);
    const auto gives = derived.rule.hz ? formatDecimal(clockMHz * 1e6 / double(derived.value), 0) + " Hz"
                                       : formatDecimal(double(derived.value) / (clockMHz * 1e6)) + " s";
    problems.push_back(BuildDiagnostic{
        .severity = BuildDiagnostic::Severity::warning,
        .message = derived.parameter + " of " + found.path + " is " + value + ", computed for " +
                   derived.rule.comment(derived.clockMHz) + ", but its clock “" + found.clock + "” runs at " +
                   clockText(clockMHz) + ", where " + value + " gives " + gives + ": " +
                   derived.rule.comment(clockMHz) + " is " + std::to_string(*now) + ".",
        .file = relativePathUnderRoot(found.file, folder),
        .line = derived.line,
        .tool = "Quarnel",
        .code = BuildDiagnostic::Code::clockDerivedValue});
  }
  return problems;
}

std::optional<BuildDiagnostic> filterProblem(const Found& found, const FilterRequest& request, double clockMHz,
                                             const std::filesystem::path& folder) {
  const auto hz = clockMHz * 1e6;
  if (request.clockFrequency && std::abs(*request.clockFrequency - hz) < 0.5) return std::nullopt;
  auto atItsClock = request;
  atItsClock.clockFrequency = hz;
  const auto design = FilterGenerator::plan(atItsClock);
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
                                                          const std::filesystem::path& folder) {
  std::map<std::string, const FilterRequest*> filters;
  if (project.filters)
    for (const auto& filter : *project.filters) filters.emplace(filter.name, &filter);
  std::vector<std::string> coreFolders;
  for (const auto& core : project.cores.value_or(std::vector<CoreEntry>{})) coreFolders.push_back("src/lib/" + core.id + "/");
  if (filters.empty() && coreFolders.empty()) return {};
  const auto isCore = [&](const ModuleIndex::Declaration& declaration) {
    const auto relative = relativePathUnderRoot(declaration.file, folder);
    return std::ranges::any_of(coreFolders, [&](const std::string& prefix) { return relative.starts_with(prefix); });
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
                                            return filters.contains(declaration.module.name) || isCore(declaration);
                                          });
  for (const auto& instance : found) {
    const auto mhz = DesignClocks::frequencyOf(clocks, instance.clock, project.flow.nextpnr.freqMHz, top);
    if (!mhz) continue;
    if (const auto filter = filters.find(instance.instance.type); filter != filters.end()) {
      if (auto problem = filterProblem(instance, *filter->second, *mhz, folder)) problems.push_back(std::move(*problem));
    } else {
      std::ranges::move(coreProblems(instance, *mhz, folder), std::back_inserter(problems));
    }
  }
  return problems;
}

}  // namespace quarnel
