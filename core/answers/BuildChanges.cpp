/*
 * Describes what changed between two builds as short lines. buildChanges lets BuildComparison find
 * the differences, turns them into lines through the helpers above it and leaves a field unset
 * when it has nothing to tell. The status and problem totals are taken from the two runs
 * themselves. New problems and instances are cut to fixed limits, and instances are sorted before
 * the cut so that the largest LUT changes survive.
 */
#include "answers/BuildChanges.hpp"

#include "support/DecimalText.hpp"

#include <algorithm>
#include <ranges>

namespace quarnel::AgentSummary {

namespace {

const std::string arrow = " \u2192 ";

std::string megahertz(double value) { return formatFixed(value, 2); }

// Sums over the run's reports without matching problems between them.
std::int64_t diagnosticCount(const BuildRun& run, BuildDiagnostic::Severity severity) {
  std::int64_t count = 0;
  for (const auto& report : run.reports) count += problemCount(report.diagnostics, severity);
  return count;
}

std::vector<std::string> problemLines(const BuildRun& earlier, const BuildRun& later) {
  std::vector<std::string> lines;
  if (earlier.status() != later.status())
    lines.push_back("status " + std::string(jsonName(earlier.status())) + arrow + std::string(jsonName(later.status())));
  for (const auto severity : {BuildDiagnostic::Severity::error, BuildDiagnostic::Severity::warning}) {
    const auto before = diagnosticCount(earlier, severity), after = diagnosticCount(later, severity);
    // The plural is the severity's JSON name with an s. Equal counts give no line, even if the
    // problems themselves differ.
    if (before != after)
      lines.push_back(std::string(jsonName(severity)) + "s " + std::to_string(before) + arrow + std::to_string(after));
  }
  return lines;
}

std::int64_t lutCount(const std::optional<InstanceUsage::Counts>& counts) { return counts ? counts->lut : 0; }

template <class T>
std::optional<std::vector<T>> unlessEmpty(std::vector<T> list) {
  return list.empty() ? std::nullopt : std::optional(std::move(list));
}

// Negative counts are left unset too, which moreInstances relies on when there are fewer instances
// than the limit.
std::optional<std::int64_t> unlessZero(std::int64_t count) {
  return count > 0 ? std::optional(count) : std::nullopt;
}

}  // namespace

// std::to_string already writes the minus, so a sign is added just for counts above zero.
std::string signedCount(std::int64_t count) { return (count > 0 ? "+" : "") + std::to_string(count); }

std::string resourceChangeLine(const BuildComparison::ResourceChange& change) {
  // A missing side counts as 0, so a resource going from absent to 12 reads "0 → 12 (+12)".
  const auto before = change.before.value_or(0), after = change.after.value_or(0);
  return change.name + " " + std::to_string(before) + arrow + std::to_string(after) + " (" +
         signedCount(after - before) + ")";
}

std::string clockChangeLine(const BuildComparison::ClockChange& change) {
  const auto& name = change.displayName;
  if (!change.beforeMHz) return name + " new: " + megahertz(change.afterMHz.value_or(0)) + " MHz";
  if (!change.afterMHz) return name + " gone (was " + megahertz(*change.beforeMHz) + " MHz)";
  // Both frequencies are set from here on, because a missing side has returned above.
  auto line = name + " " + megahertz(*change.beforeMHz) + arrow + megahertz(*change.afterMHz) + " MHz";
  // Added only when the verdict flipped and the target is known: from failed to passed with a
  // target of 50, the line ends in "(now meets 50.00 MHz)".
  if (change.targetMHz && change.passedBefore && change.passedAfter && *change.passedBefore != *change.passedAfter)
    line += (*change.passedAfter ? " (now meets " : " (now misses ") + megahertz(*change.targetMHz) + " MHz)";
  return line;
}

std::string instanceChangeLine(const BuildComparison::InstanceChange& change) {
  const auto name = change.path.empty() ? std::string("(top)") : change.path;
  // At least one side must be set, since after is read here without a test of its own.
  if (!change.before)
    return name + " new: LUT " + std::to_string(change.after->lut) + " FF " + std::to_string(change.after->ff);
  if (!change.after)
    return name + " gone (was LUT " + std::to_string(change.before->lut) + " FF " + std::to_string(change.before->ff) +
           ")";
  const auto& b = *change.before;
  const auto& a = *change.after;
  // LUT and FF are shown even when unchanged, RAM and DSP only on a change: LUT 100 to 112, FF 40
  // to 40 and RAM 0 to 1 give "LUT +12 FF 0 RAM +1".
  auto line = name + " LUT " + signedCount(a.lut - b.lut) + " FF " + signedCount(a.ff - b.ff);
  if (a.ram != b.ram) line += " RAM " + signedCount(a.ram - b.ram);
  if (a.dsp != b.dsp) line += " DSP " + signedCount(a.dsp - b.dsp);
  return line;
}

std::vector<std::string> contextLines(const BuildComparison& comparison) {
  std::vector<std::string> lines;
  const auto seed = [](const std::optional<std::int64_t>& s) { return s ? std::to_string(*s) : "default"; };
  // Unlike the arrow lines, these put the new value first and the old one in brackets.
  if (comparison.seedBefore != comparison.seedAfter)
    lines.push_back("seed " + seed(comparison.seedAfter) + " (was " + seed(comparison.seedBefore) + ")");
  const auto& before = comparison.earlier.toolchain;
  const auto& after = comparison.later.toolchain;
  if (before != after)
    lines.push_back("toolchain " + after.value_or("none") + " (was " + before.value_or("none") + ")");
  return lines;
}

std::vector<BuildComparison::InstanceChange> sortedInstanceChanges(std::vector<BuildComparison::InstanceChange> changes) {
  const auto size = [](const BuildComparison::InstanceChange& c) {
    // The size of the change counts, not its direction, and a missing side is 0: a new instance of
    // 50 LUTs comes before one that shrank from 200 to 170.
    const auto delta = lutCount(c.after) - lutCount(c.before);
    return delta < 0 ? -delta : delta;
  };
  std::ranges::stable_sort(changes, std::ranges::greater{}, size);
  return changes;
}

std::optional<Changes> buildChanges(const BuildRun& earlier, const BuildRun& later) {
  const auto comparison = BuildComparison::make(earlier, later);
  if (comparison.isEmpty()) return std::nullopt;
  Changes changes;
  changes.comparedWith = lastBuild(earlier);
  std::vector<std::string> lines;
  for (const auto& change : comparison.changedResources()) lines.push_back(resourceChangeLine(change));
  changes.utilization = unlessEmpty(std::move(lines));
  // The move left lines with unspecified content, so it gets a fresh value before it is used
  // again.
  lines = {};
  for (const auto& change : comparison.changedClocks()) lines.push_back(clockChangeLine(change));
  changes.fmax = unlessEmpty(std::move(lines));
  changes.problems = unlessEmpty(problemLines(earlier, later));
  std::vector<Problem> fresh;
  for (const auto& d : comparison.newProblems | std::views::take(newProblemLimit)) fresh.push_back(problem(d));
  changes.newProblems = unlessEmpty(std::move(fresh));
  // This is the full number, whereas the list of new problems stops at newProblemLimit.
  changes.resolvedProblems = unlessZero(static_cast<std::int64_t>(comparison.resolvedProblems.size()));
  const auto instances = sortedInstanceChanges(comparison.instances);
  lines = {};
  for (const auto& change : instances | std::views::take(instanceLineLimit)) lines.push_back(instanceChangeLine(change));
  changes.instances = unlessEmpty(std::move(lines));
  // Signed on both sides, because in size_t 3 - 8 would wrap to a huge count. Here 3 instances
  // give -5 and no field, and 11 give 3.
  changes.moreInstances = unlessZero(static_cast<std::int64_t>(instances.size()) - std::int64_t{instanceLineLimit});
  changes.context = unlessEmpty(contextLines(comparison));
  return changes;
}

// comparedWith is the one required key; buildChanges may leave the other fields unset.
void readJson(JsonIn& in, Changes& value) {
  in.required("comparedWith", value.comparedWith);
  in.optional("utilization", value.utilization);
  in.optional("fmax", value.fmax);
  in.optional("problems", value.problems);
  in.optional("newProblems", value.newProblems);
  in.optional("resolvedProblems", value.resolvedProblems);
  in.optional("instances", value.instances);
  in.optional("moreInstances", value.moreInstances);
  in.optional("context", value.context);
}

void writeJson(JsonOut& out, const Changes& value) {
  out.put("comparedWith", value.comparedWith);
  out.put("utilization", value.utilization);
  out.put("fmax", value.fmax);
  out.put("problems", value.problems);
  out.put("newProblems", value.newProblems);
  out.put("resolvedProblems", value.resolvedProblems);
  out.put("instances", value.instances);
  out.put("moreInstances", value.moreInstances);
  out.put("context", value.context);
}

}  // namespace quarnel::AgentSummary
