/*
 * Words one build comparison in two forms: rows, problem lines and settings for the report, and a
 * single sentence for the console. The two forms have separate helpers for clocks and resources,
 * so a change to one wording doesn't reach the other, while both share the settings text. A figure
 * that is missing on one side shows as a dash or as "new" or "gone", but counts as zero when a
 * difference is taken. emptyText() runs the report's functions itself to learn whether they have
 * anything to show.
 */
#include "workspace/BuildChangesSection.hpp"

#include "support/ByteCountText.hpp"
#include "support/Date.hpp"

namespace quarnel {

namespace {

using BuildChangesSectionTone = BuildChangesSection::Tone;
constexpr std::string_view dash = "\u2013";
constexpr std::string_view arrow = " \u2192 ";

std::string frequency(const std::optional<double>& mhz) { return mhz ? localDecimal(*mhz, 2) : std::string(dash); }
std::string plainCount(const std::optional<std::int64_t>& count) {
  return count ? std::to_string(*count) : std::string(dash);
}
std::string seedText(const std::optional<std::int64_t>& seed) { return seed ? std::to_string(*seed) : "default"; }
// `one` is the whole phrase with its number, while `many` is put after the count and so begins
// with a space: 3 gives "3 new problems".
std::string counted(std::size_t count, const std::string& one, const std::string& many) {
  return count == 1 ? one : std::to_string(count) + many;
}

BuildChangesSection::Row clockRow(const BuildComparison::ClockChange& clock) {
  BuildChangesSection::Row row;
  row.symbol = "clock";
  row.name = clock.displayName;
  row.nameHelp = clock.name;
  // The verdicts can also be unknown. Comparing with true and false leaves unknown ones out, so a
  // clock judged in only one of the builds keeps the neutral clock symbol.
  if (clock.passedBefore == true && clock.passedAfter == false) {
    row.symbol = "xmark.octagon.fill";
    row.tone = BuildChangesSectionTone::red;
    row.symbolHelp = "Met timing before, misses it now";
  } else if (clock.passedBefore == false && clock.passedAfter == true) {
    row.symbol = "checkmark.circle.fill";
    row.tone = BuildChangesSectionTone::green;
    row.symbolHelp = "Missed timing before, meets it now";
  }
  row.values = frequency(clock.beforeMHz) + std::string(arrow) + frequency(clock.afterMHz) + " MHz";
  // The ratio needs both figures and an earlier one above zero to divide by. From 12 to 14.5 MHz
  // it is 14.5 / 12 - 1 = 0.208, shown as +20.8%. A slower clock turns orange even if it still
  // meets timing.
  if (clock.beforeMHz && clock.afterMHz && *clock.beforeMHz > 0) {
    const double change = *clock.afterMHz / *clock.beforeMHz - 1;
    row.change = signedLocalPercent(change);
    row.changeTone = change < 0 ? BuildChangesSectionTone::orange : BuildChangesSectionTone::secondary;
  }
  return row;
}

BuildChangesSection::Row resourceRow(const BuildComparison::ResourceChange& resource) {
  // A count missing on one side is taken as 0: a resource that is new with 6 of 1280 gets the
  // change +6, while its values read "– → 6 / 1280".
  const std::int64_t change = resource.after.value_or(0) - resource.before.value_or(0);
  BuildChangesSection::Row row;
  row.symbol = change >= 1 ? "arrow.up" : "arrow.down";
  row.name = resource.name;
  row.values = plainCount(resource.before) + std::string(arrow) + plainCount(resource.after) + " / " +
               std::to_string(resource.available);
  row.change = signedLocalCount(change);
  return row;
}

BuildChangesSection::Row instanceRow(const BuildComparison::InstanceChange& instance) {
  // value_or returns a temporary, which the reference keeps alive to the end of the function. An
  // instance found only in the later build with 5 LUTs thus reads "LUTs +5".
  const InstanceUsage::Counts none;
  const auto& before = instance.before.value_or(none);
  const auto& after = instance.after.value_or(none);
  BuildChangesSection::Row row;
  row.symbol = "square.stack.3d.up";
  row.name = instance.path.empty() ? "(top)" : instance.path;
  row.values = "LUTs " + signedLocalCount(after.lut - before.lut) + ", FFs " + signedLocalCount(after.ff - before.ff);
  // An instance present in both builds gets no word here; its differences stand in the values.
  row.change = !instance.before ? "new instance" : !instance.after ? "instance gone" : "";
  return row;
}

// A clock with a figure in only one build has nothing to compare, so the first two lines return
// before the arrow text is made.
std::string clockPart(const BuildComparison::ClockChange& clock) {
  if (!clock.beforeMHz) return clock.displayName + " new: " + localDecimal(clock.afterMHz.value_or(0), 2) + " MHz";
  if (!clock.afterMHz) return clock.displayName + " gone";
  std::string text = clock.displayName + " " + frequency(clock.beforeMHz) + std::string(arrow) +
                     frequency(clock.afterMHz) + " MHz";
  // The target is named only when the verdict flips. A clock that meets or misses its target in
  // both builds shows just the two frequencies.
  if (clock.targetMHz && clock.passedBefore) {
    if (*clock.passedBefore && clock.passedAfter == false)
      text += " (now misses " + localDecimal(*clock.targetMHz, 2) + " MHz)";
    else if (!*clock.passedBefore && clock.passedAfter == true)
      text += " (now meets " + localDecimal(*clock.targetMHz, 2) + " MHz)";
  }
  return text;
}

// The number in brackets is the later count, not the difference: going from 4 to 6 gives "+2 (6)"
// after the name.
std::string resourcePart(const BuildComparison::ResourceChange& resource) {
  if (!resource.before && resource.after) return resource.name + " new (" + std::to_string(*resource.after) + ")";
  if (!resource.after && resource.before) return resource.name + " gone";
  return resource.name + " " + signedLocalCount(resource.after.value_or(0) - resource.before.value_or(0)) + " (" +
         std::to_string(resource.after.value_or(0)) + ")";
}

}  // namespace

std::string BuildChangesSection::comparedWith(const BuildComparison& comparison) {
  return "Compared with the build of " + localDateTimeText(comparison.earlier.started);
}

std::vector<BuildChangesSection::Row> BuildChangesSection::rows(const BuildComparison& comparison) {
  std::vector<Row> rows;
  for (const auto& clock : comparison.changedClocks()) rows.push_back(clockRow(clock));
  for (const auto& resource : comparison.changedResources()) rows.push_back(resourceRow(resource));
  for (const auto& instance : comparison.instances) rows.push_back(instanceRow(instance));
  return rows;
}

std::vector<BuildChangesSection::ProblemLine> BuildChangesSection::problemLines(const BuildComparison& comparison) {
  std::vector<ProblemLine> lines;
  // Every severity other than error is drawn in orange.
  for (const auto& problem : comparison.newProblems)
    lines.push_back({"plus.circle", problem.severity == BuildDiagnostic::Severity::error ? BuildChangesSectionTone::red : BuildChangesSectionTone::orange,
                     problem.message, "New in this build", false});
  for (const auto& problem : comparison.resolvedProblems)
    lines.push_back({"minus.circle", BuildChangesSectionTone::secondary, problem.message, "Gone since the earlier build", true});
  return lines;
}

std::vector<std::string> BuildChangesSection::settingsChanges(const BuildComparison& comparison) {
  std::vector<std::string> changes;
  // An unset seed differs from any set one, so going from the default to 3 gives "seed 3 (was
  // default)".
  if (comparison.seedBefore != comparison.seedAfter)
    changes.push_back("seed " + seedText(comparison.seedAfter) + " (was " + seedText(comparison.seedBefore) + ")");
  const auto& before = comparison.earlier.toolchain;
  const auto& after = comparison.later.toolchain;
  if (before != after)
    changes.push_back("toolchain " + after.value_or(std::string(dash)) + " (was " + before.value_or(std::string(dash)) +
                      ")");
  return changes;
}

// No value means there are lines to show. The equal case is asked first, because it too has no
// lines; what then remains without lines is a comparison that differs only in something the
// section doesn't list, such as the build's status.
std::optional<std::string_view> BuildChangesSection::emptyText(const BuildComparison& comparison) {
  if (comparison.isEmpty()) return noChangeText;
  if (rows(comparison).empty() && problemLines(comparison).empty() && settingsChanges(comparison).empty())
    return notComparedText;
  return std::nullopt;
}

std::string BuildChangesSection::summary(const BuildComparison& comparison) {
  const std::string date = localDateTimeText(comparison.earlier.started);
  if (comparison.isEmpty()) return "Same as the build of " + date + ": no change in resources, timing or problems.";
  std::vector<std::string> parts;
  const auto status = comparison.later.status();
  // Any later status but success is worded as a failure, a cancelled one included;
  // BuildModel::finishBuild doesn't ask for a summary of a cancelled build.
  if (status != comparison.earlier.status())
    parts.push_back(status == BuildReport::Status::succeeded ? "the build succeeds again" : "the build fails now");
  for (const auto& clock : comparison.changedClocks()) parts.push_back(clockPart(clock));
  const auto resources = comparison.changedResources();
  // At most four resources are spelled out to keep the sentence short: of seven changed ones, four
  // are named and "3 more resources" follows.
  for (std::size_t i = 0; i < resources.size() && i < 4; ++i) parts.push_back(resourcePart(resources[i]));
  if (resources.size() > 4) parts.push_back(std::to_string(resources.size() - 4) + " more resources");
  if (const auto n = comparison.newProblems.size()) parts.push_back(counted(n, "1 new problem", " new problems"));
  if (const auto n = comparison.resolvedProblems.size()) parts.push_back(counted(n, "1 problem gone", " problems gone"));
  if (const auto n = comparison.instances.size()) parts.push_back(counted(n, "1 instance changed", " instances changed"));
  for (auto& change : settingsChanges(comparison)) parts.push_back(std::move(change));
  std::string text = "Compared with the build of " + date + ": ";
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? ", " : "") + parts[i];
  return text;
}

}  // namespace quarnel
