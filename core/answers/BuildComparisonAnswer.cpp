/*
 * Turns a comparison of two builds into an answer with its numbers in separate fields, where
 * buildChanges writes lines of text. buildComparison returns a summary even for an empty
 * comparison and marks it unchanged; lists with nothing in them are left unset. It takes the
 * instance order from sortedInstanceChanges, as buildChanges does, but cuts the list at its own
 * limit. The read and write functions have to agree on their keys, and the keys read as optional
 * belong to fields that may be unset.
 */
#include "answers/BuildComparisonAnswer.hpp"

#include "answers/BuildChanges.hpp"
#include "support/DecimalText.hpp"

namespace quarnel::AgentSummary {

namespace {

// An unset value stays unset instead of becoming 0, so a missing frequency can't be taken for a
// measured one.
std::optional<double> rounded(std::optional<double> value, int digits) {
  if (!value) return std::nullopt;
  return roundedToDigits(*value, digits);
}

ClockComparison clockComparison(const BuildComparison::ClockChange& change) {
  ClockComparison clock{change.displayName,  rounded(change.beforeMHz, 2), rounded(change.afterMHz, 2),
                        rounded(change.targetMHz, 2), change.passedBefore, change.passedAfter, std::nullopt};
  // Needs both frequencies and a before above zero, which keeps the division defined. It works on
  // the unrounded values and rounds once at the end: 50 to 60 MHz is (60 / 50 - 1) * 100 = 20, and
  // 100 to 95 is -5.
  if (change.beforeMHz && change.afterMHz && *change.beforeMHz > 0)
    clock.percent = roundedToDigits((*change.afterMHz / *change.beforeMHz - 1) * 100, 1);
  return clock;
}

std::optional<std::vector<Problem>> problems(const std::vector<BuildDiagnostic>& diagnostics) {
  if (diagnostics.empty()) return std::nullopt;
  std::vector<Problem> shown;
  for (const auto& diagnostic : diagnostics) {
    // Keeps the first problems in the comparison's order; the summary has no field for how many
    // were cut.
    if (shown.size() == comparisonProblemLimit) break;
    shown.push_back(problem(diagnostic));
  }
  return shown;
}

std::optional<InstanceResources> resourcesOf(const std::optional<InstanceUsage::Counts>& counts) {
  // An unset side tells the reader that the instance has no counts in that build.
  if (!counts) return std::nullopt;
  return instanceResources(*counts, std::nullopt);
}

}  // namespace

BuildComparisonSummary buildComparison(const BuildComparison& comparison) {
  BuildComparisonSummary summary;
  summary.earlier = lastBuild(comparison.earlier);
  summary.later = lastBuild(comparison.later);
  summary.unchanged = comparison.isEmpty();
  // Set to true or left unset, never false, so its presence alone tells that the targets differ.
  if (comparison.earlier.target != comparison.later.target) summary.partChanged = true;
  std::vector<ResourceComparison> resources;
  // delta counts a missing side as 0 while before and after stay unset: absent to 12 gives 12, and
  // 12 to absent gives -12.
  for (const auto& change : comparison.changedResources())
    resources.push_back({change.name, change.before, change.after, change.available,
                         change.after.value_or(0) - change.before.value_or(0)});
  if (!resources.empty()) summary.resources = std::move(resources);
  std::vector<ClockComparison> clocks;
  // Goes through clocks, where buildChanges uses changedClocks, so the list isn't narrowed to the
  // changed ones.
  for (const auto& change : comparison.clocks) clocks.push_back(clockComparison(change));
  if (!clocks.empty()) summary.clocks = std::move(clocks);
  summary.newProblems = problems(comparison.newProblems);
  summary.resolvedProblems = problems(comparison.resolvedProblems);
  // Sorted before the cut, so the instances dropped are those with the smallest LUT changes.
  const auto changes = sortedInstanceChanges(comparison.instances);
  std::vector<InstanceComparison> instances;
  for (const auto& change : changes) {
    if (instances.size() == comparisonInstanceLimit) break;
    instances.push_back({change.path, resourcesOf(change.before), resourcesOf(change.after)});
  }
  if (!instances.empty()) summary.instances = std::move(instances);
  // The sizes are unsigned, so the test has to guard the subtraction, which would wrap for a list
  // shorter than the limit.
  if (changes.size() > comparisonInstanceLimit) summary.moreInstances = std::int64_t(changes.size() - comparisonInstanceLimit);
  // Both seeds are set or neither is. An unset seed reads "default", so a change from none to 7
  // gives "default" and "7".
  if (comparison.seedBefore != comparison.seedAfter) {
    const auto seedText = [](std::optional<std::int64_t> seed) { return seed ? std::to_string(*seed) : "default"; };
    summary.seedBefore = seedText(comparison.seedBefore);
    summary.seedAfter = seedText(comparison.seedAfter);
  }
  // Compared before "none" replaces a missing toolchain; both texts are set together, as with the
  // seeds.
  if (comparison.earlier.toolchain != comparison.later.toolchain) {
    summary.toolchainBefore = comparison.earlier.toolchain.value_or("none");
    summary.toolchainAfter = comparison.later.toolchain.value_or("none");
  }
  return summary;
}

void readJson(JsonIn& in, ResourceComparison& value) {
  in.required("name", value.name);
  in.optional("before", value.before);
  in.optional("after", value.after);
  in.required("available", value.available);
  in.required("delta", value.delta);
}

void writeJson(JsonOut& out, const ResourceComparison& value) {
  out.put("name", value.name);
  out.put("before", value.before);
  out.put("after", value.after);
  out.put("available", value.available);
  out.put("delta", value.delta);
}

void readJson(JsonIn& in, ClockComparison& value) {
  in.required("clock", value.clock);
  in.optional("beforeMHz", value.beforeMHz);
  in.optional("afterMHz", value.afterMHz);
  in.optional("targetMHz", value.targetMHz);
  in.optional("passedBefore", value.passedBefore);
  in.optional("passedAfter", value.passedAfter);
  in.optional("percent", value.percent);
}

void writeJson(JsonOut& out, const ClockComparison& value) {
  out.put("clock", value.clock);
  out.put("beforeMHz", value.beforeMHz);
  out.put("afterMHz", value.afterMHz);
  out.put("targetMHz", value.targetMHz);
  out.put("passedBefore", value.passedBefore);
  out.put("passedAfter", value.passedAfter);
  out.put("percent", value.percent);
}

void readJson(JsonIn& in, InstanceComparison& value) {
  in.required("path", value.path);
  in.optional("before", value.before);
  in.optional("after", value.after);
}

void writeJson(JsonOut& out, const InstanceComparison& value) {
  out.put("path", value.path);
  out.put("before", value.before);
  out.put("after", value.after);
}

// The three required keys are filled for an unchanged comparison too.
void readJson(JsonIn& in, BuildComparisonSummary& value) {
  in.required("earlier", value.earlier);
  in.required("later", value.later);
  in.required("unchanged", value.unchanged);
  in.optional("partChanged", value.partChanged);
  in.optional("resources", value.resources);
  in.optional("clocks", value.clocks);
  in.optional("newProblems", value.newProblems);
  in.optional("resolvedProblems", value.resolvedProblems);
  in.optional("instances", value.instances);
  in.optional("moreInstances", value.moreInstances);
  in.optional("seedBefore", value.seedBefore);
  in.optional("seedAfter", value.seedAfter);
  in.optional("toolchainBefore", value.toolchainBefore);
  in.optional("toolchainAfter", value.toolchainAfter);
}

void writeJson(JsonOut& out, const BuildComparisonSummary& value) {
  out.put("earlier", value.earlier);
  out.put("later", value.later);
  out.put("unchanged", value.unchanged);
  out.put("partChanged", value.partChanged);
  out.put("resources", value.resources);
  out.put("clocks", value.clocks);
  out.put("newProblems", value.newProblems);
  out.put("resolvedProblems", value.resolvedProblems);
  out.put("instances", value.instances);
  out.put("moreInstances", value.moreInstances);
  out.put("seedBefore", value.seedBefore);
  out.put("seedAfter", value.seedAfter);
  out.put("toolchainBefore", value.toolchainBefore);
  out.put("toolchainAfter", value.toolchainAfter);
}

}  // namespace quarnel::AgentSummary
