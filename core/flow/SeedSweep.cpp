/*
 * Lists the placer seeds to try, gives each its own folder and ranks the outcomes; it starts no
 * tool itself. The order of the outcomes matters to pickBest, because index 0, where candidates
 * puts the current seed, wins full ties. The JSON readers and writers must keep the same keys.
 */
#include "flow/SeedSweep.hpp"

#include <algorithm>
#include <cctype>

namespace quarnel {

// A reported outcome without clocks meets timing, since all_of is true for an empty list.
bool SeedSweep::Outcome::meetsTiming() const {
  if (cancelled || !reported) return false;
  return std::all_of(clocks.begin(), clocks.end(),
                     [](const BuildReport::ClockTiming& c) { return c.meetsTiming(); });
}

// Also true for a record without outcomes.
bool SeedSweep::Record::noneMeetsTiming() const {
  return std::none_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o.meetsTiming(); });
}

std::vector<SeedSweep::Candidate> SeedSweep::candidates(const Candidate& current, std::int64_t count) {
  // A count of 0 gives 2 and a count of 100 gives 16.
  const auto size = static_cast<std::size_t>(std::min<std::int64_t>(std::max<std::int64_t>(count, 2), 16));
  std::vector<Candidate> list{current};
  // Skips the current seed so it isn't run twice: current seed 2 with count 4 gives 2, 1, 3, 4.
  // The default has no seed and equals none of the numbers.
  for (std::int64_t seed = 1; list.size() < size; ++seed)
    if (current.seed != seed) list.push_back({seed});
  return list;
}

// Only xilinx7 looks at the device, ignoring case; an unknown family gets the fixed value at the
// end.
std::uint64_t SeedSweep::memoryPerSeed(std::string_view family, std::string_view device) {
  if (family == "ice40") return 322122547;
  if (family == "ecp5" || family == "machxo2") return 483183820;
  if (family == "gowin") return 241591910;
  if (family == "xilinx7") {
    std::string lower(device);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.starts_with("xc7k") ? 6281389670 : 1771674009;
  }
  return 3543348019;
}

std::string SeedSweep::seedFolder(const Candidate& candidate) {
  return std::string("build/.seeds/") + (candidate.seed ? "seed-" + std::to_string(*candidate.seed) : "default");
}

// Keeps just the file name: "build/a/top.asc" with seed 3 becomes "build/.seeds/seed-3/top.asc".
// Files kept for one seed therefore need distinct names.
std::string SeedSweep::keptFilePath(std::string_view file, const Candidate& candidate) {
  const auto slash = file.rfind('/');
  const auto name = slash == std::string_view::npos ? file : file.substr(slash + 1);
  return seedFolder(candidate) + "/" + std::string(name);
}

std::string SeedSweep::seedLogPath(const Candidate& candidate) {
  return seedFolder(candidate) + "/placeAndRoute.log";
}

// The worst clock decides: 60 of 50 MHz and 90 of 100 MHz give 1.2 and 0.9, so the result is 0.9.
// Clocks without a positive requirement are skipped, which also avoids dividing by zero.
std::optional<double> SeedSweep::clockSummary(const Outcome& outcome) {
  std::optional<double> smallest;
  for (const auto& clock : outcome.clocks)
    if (const auto required = clock.requiredMHz(); required && *required > 0) {
      const double ratio = clock.achievedMHz / *required;
      if (!smallest || ratio < *smallest) smallest = ratio;
    }
  return smallest;
}

namespace {
bool good(const SeedSweep::Outcome& o) { return !o.cancelled && o.reported; }

/// Whether `challenger` is better than `best`, which sits at `bestIndex`.
bool better(const SeedSweep::Outcome& challenger, const SeedSweep::Outcome& best, std::size_t bestIndex) {
  // Each rule applies only when the ones before it tie: usable outcome, timing met, higher clock
  // ratio, then position and seed.
  if (good(challenger) != good(best)) return good(challenger);
  if (good(challenger) && challenger.meetsTiming() != best.meetsTiming()) return challenger.meetsTiming();
  // An outcome without a ratio counts as 0 and so ranks behind one with a positive ratio.
  const double a = SeedSweep::clockSummary(challenger).value_or(0);
  const double b = SeedSweep::clockSummary(best).value_or(0);
  if (a != b) return a > b;
  // On a full tie the first outcome stays; between later ones the lower seed wins.
  if (bestIndex == 0) return false;
  return challenger.candidate.seed.value_or(0) < best.candidate.seed.value_or(0);
}
}  // namespace

std::optional<SeedSweep::Candidate> SeedSweep::pickBest(const std::vector<Outcome>& outcomes) {
  if (outcomes.empty()) return std::nullopt;
  std::size_t best = 0;
  for (std::size_t i = 1; i < outcomes.size(); ++i)
    if (better(outcomes[i], outcomes[best], best)) best = i;
  return outcomes[best].candidate;
}

void readJson(JsonIn& in, SeedSweep::Candidate& c) { in.optional("seed", c.seed); }
void writeJson(JsonOut& out, const SeedSweep::Candidate& c) { out.put("seed", c.seed); }

void readJson(JsonIn& in, SeedSweep::Outcome& o) {
  in.required("candidate", o.candidate);
  in.optional("exitStatus", o.exitStatus);
  in.required("cancelled", o.cancelled);
  in.required("seconds", o.seconds);
  in.required("reported", o.reported);
  in.required("clocks", o.clocks);
  in.required("logPath", o.logPath);
}

void writeJson(JsonOut& out, const SeedSweep::Outcome& o) {
  out.put("candidate", o.candidate);
  out.put("exitStatus", o.exitStatus);
  out.put("cancelled", o.cancelled);
  out.put("seconds", o.seconds);
  out.put("reported", o.reported);
  out.put("clocks", o.clocks);
  out.put("logPath", o.logPath);
}

void readJson(JsonIn& in, SeedSweep::Record& r) {
  in.required("outcomes", r.outcomes);
  in.required("chosen", r.chosen);
  in.required("best", r.best);
  in.required("parallel", r.parallel);
}

void writeJson(JsonOut& out, const SeedSweep::Record& r) {
  out.put("outcomes", r.outcomes);
  out.put("chosen", r.chosen);
  out.put("best", r.best);
  out.put("parallel", r.parallel);
}

}  // namespace quarnel
