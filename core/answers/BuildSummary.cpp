/*
 * Condenses a finished or stopped BuildRun into one BuildSummary. Every report contributes a phase
 * line and its diagnostics, while utilisation and timing come from the place-and-route report
 * alone. The helpers return or leave an empty optional where there is nothing to say, so absent
 * fields mean no data rather than zero. Changes and the sweep are worked out elsewhere and
 * attached at the end.
 */
#include "answers/BuildSummary.hpp"

#include "answers/ProjectInfo.hpp"
#include "support/DecimalText.hpp"

#include <algorithm>
#include <ranges>

namespace quarnel::AgentSummary {

namespace {

using Severity = BuildDiagnostic::Severity;

// Turns a count of zero into an absent value, so a phase carries an error or warning count only
// when it had some.
std::optional<std::int64_t> countOf(const BuildReport& report, Severity severity) {
  const auto count = problemCount(report.diagnostics, severity);
  return count > 0 ? std::optional<std::int64_t>(count) : std::nullopt;
}

// Joins the diagnostics of all phases before sorting, so an error from a late phase comes ahead of
// a warning from an early one. That order matters because buildSummary cuts the list off after its
// first entries.
std::vector<BuildDiagnostic> warningsAndErrors(const BuildRun& run) {
  std::vector<BuildDiagnostic> all;
  for (const auto& report : run.reports) all.insert(all.end(), report.diagnostics.begin(), report.diagnostics.end());
  all = sortedBySeverity(std::move(all));
  std::erase_if(all, [](const BuildDiagnostic& d) { return d.severity == Severity::info; });
  return all;
}

// Skips resources with nothing used or nothing available; the second test also keeps the division
// from a zero divisor. The percentage is a whole number: 1234 of 8640 gives 14, and 3 of 8640
// gives 0 though the entry stays in the list. If no entry is left, the result is absent.
std::optional<std::vector<Usage>> usage(const BuildReport& placement) {
  if (!placement.utilization) return std::nullopt;
  std::vector<Usage> list;
  for (const auto& r : *placement.utilization)
    if (r.used > 0 && r.available > 0)
      list.push_back({r.name, r.used, r.available,
                      static_cast<std::int64_t>(roundedToDigits(double(r.used) / double(r.available) * 100, 0))});
  return list.empty() ? std::nullopt : std::optional(std::move(list));
}

void addTiming(BuildSummary& summary, const BuildReport::Timing& timing, const DesignClockNames& names) {
  if (!timing.clocks.empty()) {
    // Creates the empty vector first, since pushing through an optional without a value is
    // undefined.
    summary.clocks.emplace();
    for (const auto& clock : timing.clocks) summary.clocks->push_back(clockResult(clock, names));
  }
  if (!timing.criticalPaths.empty()) {
    // The first of equal delays wins: max_element keeps the first largest.
    const auto slowest = std::ranges::max_element(timing.criticalPaths, std::ranges::less{},
                                                  &BuildReport::CriticalPath::delayNs);
    summary.slowestPath = pathResult(*slowest, summaryPathSourceLimit);
  }
}

}  // namespace

// A null `earlier` means there is nothing to compare with, and changes stays absent.
BuildSummary buildSummary(const BuildRun& run, const BuildRun* earlier) {
  BuildSummary summary;
  summary.id = run.id.lowerText();
  summary.status = run.status();
  summary.stoppedAfter = run.through;
  // Seconds are rounded to one decimal, so a phase of 0.04 s is reported as 0.
  for (const auto& report : run.reports)
    summary.phases.push_back({report.phase, report.status, roundedToDigits(durationSeconds(report.duration), 1),
                              countOf(report, Severity::error), countOf(report, Severity::warning)});
  const auto problems = warningsAndErrors(run);
  // With 8 problems the first 6 are listed and moreProblems becomes 2.
  for (const auto& d : problems | std::views::take(summaryProblemLimit)) summary.problems.push_back(problem(d));
  // The test also guards the unsigned subtraction, which would wrap round for a shorter list.
  if (problems.size() > summaryProblemLimit)
    summary.moreProblems = static_cast<std::int64_t>(problems.size() - summaryProblemLimit);
  // A run without a place-and-route report leaves utilisation, clocks and the slowest path absent.
  if (const auto placement = run.reportForPhase(BuildReport::Phase::placeAndRoute)) {
    summary.utilization = usage(*placement);
    if (placement->timing) addTiming(summary, *placement->timing, DesignClockNames::of(run));
  }
  summary.bitstream = bitstreamOfRun(run);
  if (earlier) summary.changes = buildChanges(*earlier, run);
  if (run.sweep) summary.sweep = sweepSummary(*run.sweep, DesignClockNames::of(run));
  return summary;
}

void readJson(JsonIn& in, PhaseResult& value) {
  in.required("phase", value.phase);
  in.required("status", value.status);
  in.required("seconds", value.seconds);
  in.optional("errors", value.errors);
  in.optional("warnings", value.warnings);
}

void writeJson(JsonOut& out, const PhaseResult& value) {
  out.put("phase", value.phase);
  out.put("status", value.status);
  out.put("seconds", value.seconds);
  out.put("errors", value.errors);
  out.put("warnings", value.warnings);
}

void readJson(JsonIn& in, Usage& value) {
  in.required("name", value.name);
  in.required("used", value.used);
  in.required("available", value.available);
  in.required("percent", value.percent);
}

void writeJson(JsonOut& out, const Usage& value) {
  out.put("name", value.name);
  out.put("used", value.used);
  out.put("available", value.available);
  out.put("percent", value.percent);
}

// The phase and problem lists are read as required, so a build without problems is represented by
// an empty list and not by a missing key.
void readJson(JsonIn& in, BuildSummary& value) {
  in.required("id", value.id);
  in.required("status", value.status);
  in.optional("stoppedAfter", value.stoppedAfter);
  in.required("phases", value.phases);
  in.required("problems", value.problems);
  in.optional("moreProblems", value.moreProblems);
  in.optional("utilization", value.utilization);
  in.optional("clocks", value.clocks);
  in.optional("slowestPath", value.slowestPath);
  in.optional("bitstream", value.bitstream);
  in.optional("changes", value.changes);
  in.optional("sweep", value.sweep);
}

void writeJson(JsonOut& out, const BuildSummary& value) {
  out.put("id", value.id);
  out.put("status", value.status);
  out.put("stoppedAfter", value.stoppedAfter);
  out.put("phases", value.phases);
  out.put("problems", value.problems);
  out.put("moreProblems", value.moreProblems);
  out.put("utilization", value.utilization);
  out.put("clocks", value.clocks);
  out.put("slowestPath", value.slowestPath);
  out.put("bitstream", value.bitstream);
  out.put("changes", value.changes);
  out.put("sweep", value.sweep);
}

double durationSeconds(Attoseconds duration) {
  // One second is 10^18 attoseconds. Whole seconds and remainder are converted separately because
  // the total soon outgrows std::int64_t: 90.5 s is 9.05e19 attoseconds, but it splits into 90 and
  // 5e17, which both fit, and adds up to 90.5.
  constexpr Attoseconds perSecond = 1'000'000'000'000'000'000;
  return static_cast<double>(static_cast<std::int64_t>(duration / perSecond)) +
         static_cast<double>(static_cast<std::int64_t>(duration % perSecond)) / 1e18;
}

}  // namespace quarnel::AgentSummary
