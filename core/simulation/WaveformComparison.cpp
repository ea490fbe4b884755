#include "simulation/WaveformComparison.hpp"

#include "simulation/WaveformWalk.hpp"
#include "support/QuotedName.hpp"
#include "support/WorkSharing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace quarnel {

namespace {

using Variable = Waveform::Variable;
using Trace = Waveform::Trace;

// Relative paths drop A's top scope, so that a testbench "tb" matches a
// capture's or another testbench's top.
std::string relativePath(const Variable& v) {
  std::string text;
  for (std::size_t i = 1; i < v.scope.size(); ++i) text += v.scope[i] + ".";
  return text + v.name;
}

std::string_view lastPiece(std::string_view path) {
  const auto dot = path.rfind('.');
  return dot == std::string_view::npos ? path : path.substr(dot + 1);
}

// B's variables by the last dotted piece of their path, so that pairing
// thousands of signals does not scan B once for each.
class CounterpartIndex {
 public:
  explicit CounterpartIndex(const Waveform& b) : b_(b) {
    paths_.reserve(b.variables.size());
    for (std::size_t i = 0; i < b.variables.size(); ++i) {
      paths_.push_back(b.variables[i].path());
      byLastPiece_[std::string(lastPiece(paths_.back()))].push_back(i);
    }
  }

  // An exact path match comes first, so that a waveform compared with
  // itself pairs every signal with itself; then fewer scopes, then path.
  std::vector<std::size_t> find(const Variable& v) const {
    const std::string relative = relativePath(v);
    const std::string full = v.path();
    std::vector<std::size_t> found;
    const auto bucket = byLastPiece_.find(std::string(lastPiece(relative)));
    if (bucket == byLastPiece_.end()) return found;
    for (const std::size_t i : bucket->second)
      if (paths_[i] == relative || walk::endsWithDottedTail(paths_[i], relative)) found.push_back(i);
    const auto key = [&](std::size_t i) {
      return std::tuple(paths_[i] != full, b_.variables[i].scope.size(), std::string_view(paths_[i]));
    };
    std::stable_sort(found.begin(), found.end(), [&](std::size_t l, std::size_t r) { return key(l) < key(r); });
    return found;
  }

  const Variable& variable(std::size_t i) const { return b_.variables[i]; }
  const std::string& path(std::size_t i) const { return paths_[i]; }

 private:
  const Waveform& b_;
  std::vector<std::string> paths_;
  std::unordered_map<std::string, std::vector<std::size_t>> byLastPiece_;
};

// A given step must be a finite time above 0. Without one, both sides take
// their step by one rule, so that a waveform compared with itself walks both
// axes alike: the clock period of a simulation with a clock, else the
// shortest gap between changes of the compared signals and of a capture's
// own analyzer signals.
std::expected<std::uint64_t, WaveformComparison::Failure> stepOf(std::optional<double> ns, const char* side,
                                                                 const Waveform& w, std::vector<const Trace*> traces) {
  if (ns) {
    if (!std::isfinite(*ns) || *ns <= 0)
      return std::unexpected(WaveformComparison::Failure{{WaveformComparison::Failure::InvalidStep{side, *ns}}});
    return w.timescale.ticksAtNs(*ns);
  }
  bool capture = false;
  for (const auto& v : w.variables)
    if (walk::underAnalyzer(v)) {
      capture = true;
      traces.push_back(&walk::traceOf(w, v));
    }
  if (!capture)
    if (const auto period = WaveformComparison::clockPeriod(w)) return *period;
  return WaveformComparison::shortestInterval(traces);
}

enum class Outcome { same, different, unknown };

Outcome classify(const Waveform::Value& a, const Waveform::Value& b) {
  if (a.isUnknown() || b.isUnknown()) return Outcome::unknown;
  return WaveformComparison::valueText(a) == WaveformComparison::valueText(b) ? Outcome::same : Outcome::different;
}

// Kept out of line: the values it makes would otherwise be set up on every
// step of the walk.
[[gnu::noinline]] Outcome classifyTexts(const Trace& a, std::size_t ia, const Trace& b, std::size_t ib) {
  return classify(a.value(ia), b.value(ib));
}

// What `classify` says of two samples, read from the traces' own storage
// when both hold levels or plain words of one width (and no strings among
// them): equal words of one width have equal bit texts. Other values are
// turned into texts.
Outcome classify(const Trace& a, std::size_t ia, const Trace& b, std::size_t ib) {
  const auto bitsOnly = [](const Trace& t) { return !t.isReal && !t.isText && !t.hasTexts; };
  if (bitsOnly(a) && bitsOnly(b) && a.width == b.width) {
    if (a.width == 1) {
      const auto level = [](Waveform::Logic l) { return std::min<std::uint8_t>(std::uint8_t(l), 2); };
      const auto la = level(a.level(ia));
      const auto lb = level(b.level(ib));
      if (la >= 2 || lb >= 2) return Outcome::unknown;
      return la == lb ? Outcome::same : Outcome::different;
    }
    const auto wa = a.plainWord(ia);
    const auto wb = wa ? b.plainWord(ib) : std::nullopt;
    if (wa && wb) return *wa == *wb ? Outcome::same : Outcome::different;
  }
  return classifyTexts(a, ia, b, ib);
}

// One trace as the walk reads it: the change each sample sees and the first
// sample that sees a later one.
class WalkSide {
 public:
  WalkSide(const Trace& trace, std::uint64_t align, std::uint64_t step) : cursor_(trace), align_(align), step_(step) {}

  /// Moves to sample `k`, never before the previous one; answers whether
  /// it reads another change than that one did.
  bool moveTo(std::int64_t k, std::int64_t last) {
    if (k < until_) return false;
    time_ = sampleTime(align_, step_, k);
    index_ = cursor_.at(time_);
    until_ = last + 1;
    if (const auto next = cursor_.nextTime()) {
      // Most changes are seen by the very next samples: no division needed.
      if (sampleTime(align_, step_, k + 1) >= *next) until_ = std::min(until_, k + 1);
      else if (const auto reached = walk::firstSampleReaching(align_, step_, *next))
        until_ = std::int64_t(std::min<walk::Wide>(until_, *reached));
    }
    return true;
  }
  std::optional<std::size_t> index() const { return index_; }
  std::uint64_t time() const { return time_; }
  /// The first sample that sees another change.
  std::int64_t until() const { return until_; }

 private:
  static std::uint64_t sampleTime(std::uint64_t align, std::uint64_t step, std::int64_t k) {
    return walk::sampleTime(align, step, k);
  }
  walk::Cursor cursor_;
  std::uint64_t align_;
  std::uint64_t step_;
  std::optional<std::size_t> index_;
  std::uint64_t time_ = 0;
  std::int64_t until_ = std::numeric_limits<std::int64_t>::min();
};

// Counts one pair over the walked samples, a run at a time: between two
// changes of either trace every sample reads the same two values, so the
// walk costs one step per change rather than one per sample.
bool walkPair(WaveformComparison& result, WaveformComparison::Pair& pair, const Trace& a, const Trace& b,
              const std::stop_token& stop) {
  const auto& range = result.samples;
  WalkSide sa{a, result.aAlign, result.aStep};
  WalkSide sb{b, result.bAlign, result.bStep};
  Outcome outcome = Outcome::same;
  std::uint64_t runs = 0;
  for (std::int64_t k = range.lower; k <= range.upper;) {
    if (runs++ % 4096 == 0 && stop.stop_requested()) return false;
    const bool movedA = sa.moveTo(k, range.upper);
    const bool movedB = sb.moveTo(k, range.upper);
    const auto ia = sa.index();
    const auto ib = sb.index();
    const std::int64_t end = std::min(sa.until(), sb.until());
    if (ia && ib) {
      if (movedA || movedB) outcome = classify(a, *ia, b, *ib);
      const std::int64_t run = end - k;
      pair.compared += run;
      if (outcome == Outcome::unknown) {
        pair.unknown += run;
      } else if (outcome == Outcome::different) {
        pair.differences += run;
        if (!pair.first)
          pair.first = WaveformComparison::Difference{k, walk::sampleTime(result.aAlign, result.aStep, k),
                                                      walk::sampleTime(result.bAlign, result.bStep, k), a.value(*ia),
                                                      b.value(*ib)};
      }
    }
    k = end;
  }
  return true;
}

// Pairs are independent: a long walk shares them out among a few threads.
// Short ones stay on the caller's thread.
bool walkPairs(WaveformComparison& result, const std::vector<const Trace*>& aTraces,
               const std::vector<const Trace*>& bTraces, const std::stop_token& stop) {
  constexpr double sharedFrom = 1 << 20;  // samples times pairs
  constexpr std::size_t mostThreads = 4;
  const std::size_t count = result.pairs.size();
  const bool large = double(result.samples.count()) * double(count) >= sharedFrom;
  return shareWork(count, large ? mostThreads : 1, [&](std::size_t i, std::size_t) {
    return walkPair(result, result.pairs[i], *aTraces[i], *bTraces[i], stop);
  });
}

// The walk covers as far back as both axes reach from their alignment
// points and as far on as both have time left; a range longer than the
// limit keeps the samples around the alignment point.
void chooseSamples(WaveformComparison& result, const Waveform& a, const Waveform& b, std::int64_t maxSamples) {
  using walk::Wide;
  const Wide a1 = std::max<std::uint64_t>(result.aStep, 1);
  const Wide b1 = std::max<std::uint64_t>(result.bStep, 1);
  const Wide lower = -std::min(Wide(result.aAlign) / a1, Wide(result.bAlign) / b1);
  const Wide restA = Wide(a.endTime - std::min(a.endTime, result.aAlign)) / a1;
  const Wide restB = Wide(b.endTime - std::min(b.endTime, result.bAlign)) / b1;
  const Wide upper = std::max(lower, std::min(restA, restB) - 1);
  const Wide most = std::max<std::int64_t>(maxSamples, 1);
  Wide from = lower;
  Wide to = upper;
  result.limited = upper - lower + 1 > most;
  if (result.limited) {
    from = std::max(lower, -(most / 2));
    to = std::min(upper, from + most - 1);
    from = std::max(lower, to - most + 1);
  }
  result.samples = {std::int64_t(from), std::int64_t(to)};
}

// The side whose axis runs out first sets how many samples are walked:
// its step is the one to raise.
WaveformComparison::Failure tooManySamples(const WaveformComparison& result, const Waveform& a, const Waveform& b,
                                           std::int64_t limit) {
  using walk::Wide;
  const Wide restA = Wide(a.endTime - std::min(a.endTime, result.aAlign)) / std::max<std::uint64_t>(result.aStep, 1);
  const Wide restB = Wide(b.endTime - std::min(b.endTime, result.bAlign)) / std::max<std::uint64_t>(result.bStep, 1);
  const bool sideA = restA <= restB;
  const auto& timescale = sideA ? a.timescale : b.timescale;
  const double stepNs = timescale.nsAt(sideA ? result.aStep : result.bStep).number();
  const Wide lower = -std::min(Wide(result.aAlign) / std::max<std::uint64_t>(result.aStep, 1),
                               Wide(result.bAlign) / std::max<std::uint64_t>(result.bStep, 1));
  const Wide count = std::min(restA, restB) - lower;
  return WaveformComparison::Failure{{WaveformComparison::Failure::TooManySamples{
      std::int64_t(std::min<Wide>(count, std::numeric_limits<std::int64_t>::max())), limit,
      sideA ? "aStepNs" : "bStepNs", stepNs}}};
}

}  // namespace

std::string WaveformComparison::Failure::TooManySamples::message() const {
  return fmt::format("Comparing would take {} sample steps, more than {}: raise {} above {} ns or compare a shorter "
                     "stretch.",
                     samples, limit, step, stepNs);
}

std::string WaveformComparison::Failure::NoAlignmentSignal::message() const {
  if (side == "a") return "This waveform has no signal " + quotedName(signal) + " to line the two up on.";
  return "The other waveform has no signal " + quotedName(signal) + " to line the two up on.";
}

std::string WaveformComparison::Failure::ConditionNeverHolds::message() const {
  return quotedName(signal) + " never meets the trigger's condition in one of the waveforms, so they can't be lined up.";
}

std::string WaveformComparison::Failure::NothingToCompare::message() const {
  return "No signal has a counterpart with the same name and width in the other waveform.";
}

std::string WaveformComparison::Failure::InvalidStep::message() const {
  return fmt::format("The sample step of waveform {} must be a finite number of nanoseconds above 0, not {}.", side, ns);
}

std::string WaveformComparison::valueText(const Waveform::Value& value) {
  return std::visit(Overloaded{
                        [](Waveform::Logic level) { return std::string(1, Waveform::logicCharacter(level)); },
                        [](const Waveform::Value::Bits& bits) { return bits.text; },
                        [](double number) { return fmt::format("{}", number); },
                        [](const Waveform::Value::Text& text) { return text.text; },
                    },
                    value.content);
}

std::uint64_t WaveformComparison::shortestInterval(const std::vector<const Trace*>& traces) {
  std::uint64_t shortest = 0;
  for (const Trace* trace : traces)
    for (std::size_t i = 1; i < trace->times().size(); ++i) {
      const std::uint64_t gap = trace->times()[i] - trace->times()[i - 1];
      if (gap != 0 && (shortest == 0 || gap < shortest)) shortest = gap;
    }
  return shortest == 0 ? 1 : shortest;
}

std::optional<std::uint64_t> WaveformComparison::clockPeriod(const Waveform& waveform) {
  std::vector<const Variable*> candidates;
  for (const auto& v : waveform.variables)
    if (v.width == 1) candidates.push_back(&v);
  const auto looksLikeClock = [](const Variable* v) {
    std::string lower = v->name;
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.find("clk") != std::string::npos;
  };
  std::ranges::stable_sort(candidates, [&](const Variable* l, const Variable* r) {
    return std::pair(!looksLikeClock(l), l->scope.size()) < std::pair(!looksLikeClock(r), r->scope.size());
  });
  for (const Variable* v : candidates) {
    const auto times = walk::traceOf(waveform, *v).times();
    const std::size_t n = times.size();
    if (n < 8) continue;
    const std::uint64_t d = times[2] - times[1];
    if (d == 0) continue;
    bool steady = true;
    for (std::size_t j = 1; j + 2 <= std::min<std::size_t>(n, 64) && steady; ++j) steady = times[j + 1] - times[j] == d;
    if (steady) return 2 * d;
  }
  return std::nullopt;
}

std::vector<Waveform::Variable> WaveformComparison::counterparts(const Variable& v, const Waveform& b) {
  const CounterpartIndex index(b);
  std::vector<Variable> found;
  for (const std::size_t i : index.find(v)) found.push_back(index.variable(i));
  return found;
}

std::expected<WaveformComparison, WaveformComparison::Failure> WaveformComparison::compare(const Waveform& a,
                                                                                         const Waveform& b,
                                                                                         const Request& request,
                                                                                         std::stop_token stop) {
  std::vector<Variable> candidates;
  if (request.signals.empty()) {
    candidates = a.variables;
  } else {
    for (const auto& name : request.signals) std::ranges::move(a.matchingVariables(name), std::back_inserter(candidates));
  }
  std::erase_if(candidates, [](const Variable& v) { return walk::underAnalyzer(v); });

  WaveformComparison result;
  const CounterpartIndex index(b);
  std::unordered_set<std::string> handled;
  for (const auto& v : candidates) {
    const std::string path = v.path();
    if (!handled.insert(path).second) continue;
    const auto found = index.find(v);
    if (found.empty()) {
      result.unmatched.push_back(path);
      continue;
    }
    const auto same = std::ranges::find_if(found, [&](std::size_t i) { return index.variable(i).width == v.width; });
    if (same != found.end()) {
      result.pairs.push_back({.a = v, .b = index.variable(*same), .first = std::nullopt});
    } else {
      result.widthMismatches.push_back(fmt::format("{} ({} bits) ↔ {} ({} bits)", path, v.width,
                                                   index.path(found.front()), index.variable(found.front()).width));
    }
  }
  if (result.pairs.empty()) return std::unexpected(Failure{{Failure::NothingToCompare{}}});

  std::vector<const Trace*> aTraces;
  std::vector<const Trace*> bTraces;
  for (const auto& pair : result.pairs) {
    aTraces.push_back(&walk::traceOf(a, pair.a));
    bTraces.push_back(&walk::traceOf(b, pair.b));
  }
  const auto aStep = stepOf(request.aStepNs, "a", a, aTraces);
  if (!aStep) return std::unexpected(aStep.error());
  const auto bStep = stepOf(request.bStepNs, "b", b, bTraces);
  if (!bStep) return std::unexpected(bStep.error());
  result.aStep = *aStep;
  result.bStep = *bStep;

  const auto aligned = alignmentTimes(a, b, request.alignment.value_or(Alignment{Alignment::Times{}}));
  if (!aligned) return std::unexpected(aligned.error());
  std::tie(result.aAlign, result.bAlign) = *aligned;
  chooseSamples(result, a, b, request.maxSamples);
  if (result.limited && request.refuseLonger) return std::unexpected(tooManySamples(result, a, b, request.maxSamples));

  if (!walkPairs(result, aTraces, bTraces, stop)) return std::unexpected(Failure{{Cancelled{}}});
  return result;
}

std::optional<WaveformComparison::Pair> WaveformComparison::firstDifference() const {
  const Pair* earliest = nullptr;
  for (const auto& pair : pairs)
    if (pair.first && (!earliest || pair.first->sample < earliest->first->sample)) earliest = &pair;
  if (!earliest) return std::nullopt;
  return *earliest;
}

}  // namespace quarnel
