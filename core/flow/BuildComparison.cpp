/*
 * Compares two build runs by copying the figures out of their reports, pairing them by name or
 * path, and keeping both sides' values for display. Resources and clocks come from the placement
 * reports, instance counts from the synthesis report, and problems from all reports of a run. make
 * fills the whole comparison in one pass and moves the two runs in at the end. Resources and
 * clocks are stored even when unchanged, so changedResources, changedClocks and isEmpty filter
 * them on demand, while instances hold differences only.
 */
#include "flow/BuildComparison.hpp"

#include "flow/instrumented/DesignClockNames.hpp"
#include "support/DecimalText.hpp"

#include <algorithm>
#include <cmath>

namespace quarnel {

namespace {

using Phase = BuildReport::Phase;

// A missing report and a report without usage both give an empty list here, so callers must ask
// measured before they read empty as "none".
std::vector<BuildReport::Resource> utilization(const BuildRun& run) {
  const auto report = run.reportForPhase(Phase::placeAndRoute);
  return report && report->utilization ? *report->utilization : std::vector<BuildReport::Resource>{};
}

std::vector<BuildReport::ClockTiming> clockTimings(const BuildRun& run) {
  const auto report = run.reportForPhase(Phase::placeAndRoute);
  return report && report->timing ? report->timing->clocks : std::vector<BuildReport::ClockTiming>{};
}

std::vector<InstanceUsage::Instance> instanceRows(const BuildRun& run) {
  const auto report = run.reportForPhase(Phase::synthesis);
  return report && report->instances ? report->instances->instances : std::vector<InstanceUsage::Instance>{};
}

// The later side's names in its order, then the names only the earlier side has.
template <class T, class Key>
std::vector<std::pair<const T*, const T*>> paired(const std::vector<T>& earlier, const std::vector<T>& later, Key key) {
  // Both lists must outlive the result, which points into them. At least one pointer of a pair is
  // set. Earlier A, B against later B, C gives (B, B), (null, C), (A, null). When a name repeats
  // within a list, its first entry stands for it and the rest are skipped.
  std::vector<std::pair<const T*, const T*>> pairs;
  const auto find = [&](const std::vector<T>& list, const auto& name) -> const T* {
    const auto found = std::ranges::find(list, name, key);
    return found == list.end() ? nullptr : &*found;
  };
  for (const auto& item : later)
    if (std::ranges::none_of(pairs, [&](const auto& p) { return p.second && std::invoke(key, *p.second) == std::invoke(key, item); }))
      pairs.emplace_back(find(earlier, std::invoke(key, item)), &item);
  for (const auto& item : earlier)
    if (!find(later, std::invoke(key, item)) &&
        std::ranges::none_of(pairs, [&](const auto& p) { return p.first && std::invoke(key, *p.first) == std::invoke(key, item); }))
      pairs.emplace_back(&item, nullptr);
  return pairs;
}

// Whether the run's report of the phase holds its figures: the usage or
// timing a placement reports, the instances synthesis reports.
bool measured(const BuildRun& run, Phase phase) {
  // Either figure is enough for a placement, so a report with timing but no usage still counts as
  // measured.
  const auto report = run.reportForPhase(phase);
  if (!report) return false;
  if (phase == Phase::synthesis) return report->instances.has_value();
  return report->utilization.has_value() || report->timing.has_value();
}

std::vector<BuildDiagnostic> problems(const BuildRun& run) {
  std::vector<BuildDiagnostic> list;
  for (const auto& report : run.reports)
    for (const auto& d : report.diagnostics)
      if (d.severity != BuildDiagnostic::Severity::info) list.push_back(d);
  return list;
}

// Only these five fields decide; whatever else a diagnostic carries doesn't keep two of them
// apart.
bool sameProblem(const BuildDiagnostic& a, const BuildDiagnostic& b) {
  return a.severity == b.severity && a.code == b.code && a.tool == b.tool && a.message == b.message && a.file == b.file;
}

// Each of `from` that finds no partner in `in`, partners used once.
std::vector<BuildDiagnostic> unmatched(const std::vector<BuildDiagnostic>& from, std::vector<BuildDiagnostic> in) {
  std::vector<BuildDiagnostic> left;
  // One flag per entry of `in` makes repeats count: three equal problems against two leave one
  // over, where a plain lookup would leave none.
  std::vector<bool> used(in.size(), false);
  for (const auto& d : from) {
    std::size_t i = 0;
    while (i < in.size() && (used[i] || !sameProblem(d, in[i]))) ++i;
    if (i == in.size()) left.push_back(d);
    else used[i] = true;
  }
  return left;
}

struct NamedClock {
  std::string design;  ///< the clock as the design names it
  const BuildReport::ClockTiming* clock = nullptr;
};

std::vector<NamedClock> designNamed(const std::vector<BuildReport::ClockTiming>& clocks, const DesignClockNames& names) {
  std::vector<NamedClock> named;
  // The entries point into `clocks`, so the list passed in has to outlive them.
  for (const auto& clock : clocks) named.push_back({names.clock(clock.name), &clock});
  return named;
}

std::optional<bool> passed(const BuildReport::ClockTiming* clock) {
  // A clock that one run lacks has no verdict, which is different from a failed one.
  if (!clock) return std::nullopt;
  return clock->meetsTiming();
}

}  // namespace

std::optional<std::int64_t> BuildComparison::seedOfRun(const BuildRun& run) {
  const auto report = run.reportForPhase(Phase::placeAndRoute);
  if (!report) return std::nullopt;
  const auto& words = report->commandLine;
  // The flag must be a word of its own: "--seed", "7" gives 7, while a single word "--seed=7"
  // isn't found. The first occurrence counts.
  const auto flag = std::ranges::find(words, std::string("--seed"));
  // A command line that ends in "--seed" has no word after it to read, so it gives no seed.
  if (flag == words.end() || std::next(flag) == words.end()) return std::nullopt;
  return parseSignedDecimal(*std::next(flag));
}

BuildComparison BuildComparison::make(BuildRun earlier, BuildRun later) {
  BuildComparison c;
  // The pairs point into these lists.
  const auto resourcesBefore = utilization(earlier), resourcesAfter = utilization(later);
  const auto clocksBefore = clockTimings(earlier), clocksAfter = clockTimings(later);
  const auto rowsBefore = instanceRows(earlier), rowsAfter = instanceRows(later);
  // A run that stopped before a phase measured nothing there: its figures
  // are unknown, not zero, so they are compared only when both runs have them.
  const bool bothPlaced = measured(earlier, Phase::placeAndRoute) && measured(later, Phase::placeAndRoute);
  const bool bothSynthesized = measured(earlier, Phase::synthesis) && measured(later, Phase::synthesis);
  if (bothPlaced) {
    // Unchanged resources are kept too. The name and the available amount come from the later run
    // where it has the resource, otherwise from the earlier one.
    for (const auto& [before, after] : paired(resourcesBefore, resourcesAfter, &BuildReport::Resource::name))
      c.resources.push_back({(after ? after : before)->name,
                             before ? std::optional(before->used) : std::nullopt,
                             after ? std::optional(after->used) : std::nullopt,
                             (after ? after : before)->available});
    // A clock is the design's, whatever net an instrumented build timed it
    // on: the analyzer's "la_rclk" of pll_48m_clk pairs with pll_48m_clk.
    const auto namedBefore = designNamed(clocksBefore, DesignClockNames::of(earlier));
    const auto namedAfter = designNamed(clocksAfter, DesignClockNames::of(later));
    // Pairing goes by the design's name, but the stored name is the one the tool reported, the
    // later run's first; the design's name becomes the display name.
    for (const auto& [first, second] : paired(namedBefore, namedAfter, &NamedClock::design)) {
      const auto* before = first ? first->clock : nullptr;
      const auto* after = second ? second->clock : nullptr;
      // `before` is set whenever `after` is null, because a pair never lacks both sides.
      const auto& any = after ? *after : *before;
      c.clocks.push_back({any.name, (second ? second : first)->design,
                          before ? std::optional(before->achievedMHz) : std::nullopt,
                          after ? std::optional(after->achievedMHz) : std::nullopt,
                          after ? after->targetMHz : before->targetMHz, passed(before), passed(after)});
    }
  }
  // The same matching run in both directions: what only the later run has is new, what only the
  // earlier run has is resolved.
  c.newProblems = unmatched(problems(later), problems(earlier));
  c.resolvedProblems = unmatched(problems(earlier), problems(later));
  // Unlike resources and clocks, an instance with equal totals on both sides is dropped here, so
  // isEmpty can test this list directly.
  for (const auto& [before, after] : paired(rowsBefore, rowsAfter, &InstanceUsage::Instance::path))
    if (bothSynthesized && (!before || !after || before->total != after->total))
      c.instances.push_back({(after ? after : before)->path,
                             before ? std::optional(before->total) : std::nullopt,
                             after ? std::optional(after->total) : std::nullopt});
  c.seedBefore = seedOfRun(earlier);
  c.seedAfter = seedOfRun(later);
  // The moves come last because the seeds and problems above are still read from the runs. The
  // pairs don't mind them, as they point into separate copies.
  c.earlier = std::move(earlier);
  c.later = std::move(later);
  return c;
}

std::vector<BuildComparison::ResourceChange> BuildComparison::changedResources() const {
  std::vector<ResourceChange> changed;
  // An absent figure differs from zero, so a resource that appears with 0 used counts as changed.
  // A different available amount alone does not.
  std::ranges::copy_if(resources, std::back_inserter(changed), [](const auto& r) { return r.before != r.after; });
  return changed;
}

std::vector<BuildComparison::ClockChange> BuildComparison::changedClocks() const {
  std::vector<ClockChange> changed;
  std::ranges::copy_if(clocks, std::back_inserter(changed), [](const ClockChange& c) {
    if (c.beforeMHz.has_value() != c.afterMHz.has_value()) return true;
    // Past the first test both figures are present or both absent, so this one check covers the
    // two dereferences below.
    if (!c.beforeMHz) return false;
    // 48.000 to 48.004 MHz is no change, 48.00 to 48.02 is. The verdict is compared separately
    // because a clock close to its target can flip between passed and failed while moving less
    // than 0.01 MHz.
    return std::abs(*c.afterMHz - *c.beforeMHz) >= 0.01 || c.passedBefore != c.passedAfter;
  });
  return changed;
}

bool BuildComparison::isEmpty() const {
  // Two runs with equal figures and problems still differ when they ended with different statuses.
  return changedResources().empty() && changedClocks().empty() && newProblems.empty() && resolvedProblems.empty() &&
         instances.empty() && earlier.status() == later.status();
}

}  // namespace quarnel
