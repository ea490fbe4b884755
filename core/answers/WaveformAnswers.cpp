/*
 * Turns a parsed waveform into the answers an agent reads: a listing of scopes, or a window of
 * each requested signal. A query first fixes both window ends as ticks, then merges the requested
 * names into distinct signals, then builds one answer per signal while all of them draw on one
 * shared budget of listed changes. Per signal the answer is statistics, a one-line clock or a page
 * of changes, tried in that order. Windows leave out their start tick and take in their end tick,
 * and paging relies on that. The JSON readers and writers at the end must agree key by key.
 */
#include "answers/WaveformAnswers.hpp"

#include "support/DecimalText.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quarnel::AgentSummary {

namespace {

using Trace = Waveform::Trace;
using Radix = ValueFormat::Radix;

// Magnitude and unit are joined without a space, so 10 and ns read "10ns".
std::string timescaleText(const Waveform::Timescale& timescale) {
  return std::to_string(timescale.magnitude) + timescale.unit;
}

// Where the rest of a signal's changes start, for `fromNs` and for `cursor`.
void pageOn(SignalChanges& changes, std::uint64_t ticks, const Waveform::Timescale& timescale) {
  // The exact time goes into `nextCursor` whatever it is. `nextFromNs` is set only if its double
  // converts back to this very tick; otherwise a query from it would start at a neighbouring tick
  // and repeat or skip changes.
  const auto time = timescale.nsAt(ticks);
  if (const double ns = time.number(); timescale.ticksAtNs(ns) == ticks) changes.nextFromNs = ns;
  changes.nextCursor = time.text();
}

// The index of the first change later than `time`.
std::size_t firstAfter(const Trace& trace, std::uint64_t time) { return trace.times().firstAfter(time); }

// Signals narrower than two bits are shown in binary whatever radix was asked for. `index` must be
// a valid change of the trace.
std::string valueText(const Trace& trace, std::size_t index, Radix radix) {
  return ValueFormat::text(trace.value(index), trace.width < 2 ? Radix::binary : radix);
}

// Two traces are the same signal when kind, width and every change agree in time and value. The
// cheap fields and the size come first, so most unequal pairs are settled before the walk over all
// changes, and equal sizes keep the index valid in both.
bool sameContent(const Trace& a, const Trace& b) {
  if (a.width != b.width || a.isReal != b.isReal || a.isText != b.isText || a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a.times()[i] != b.times()[i] || !(a.value(i) == b.value(i))) return false;
  return true;
}

// A signal to answer for: the variable that matched first gives the path shown, and `traces`
// gathers the indices found to hold the same content. `traces` is never empty, which the use of
// `front()` below depends on.
struct Entry {
  Waveform::Variable variable;
  std::vector<std::size_t> traces;
  std::vector<std::string> aliases;
};

// Requested names into entries: one per distinct signal, other paths of
// the same signal as its aliases.
std::vector<Entry> entriesOf(const Waveform& waveform, const std::vector<std::string>& names,
                             std::vector<std::string>& unknown) {
  std::vector<Entry> entries;
  for (const auto& name : names) {
    // One name may match several variables, and each becomes an entry or an alias of one. A name
    // without a match goes to `unknown` and adds no entry.
    const auto matched = waveform.matchingVariables(name);
    if (matched.empty()) unknown.push_back(name);
    for (const auto& variable : matched) {
      // Looking for the trace index first is cheap and finds variables that share one trace. Only
      // when that fails are contents compared, against the first trace of each entry.
      auto entry = std::ranges::find_if(entries, [&](const Entry& e) { return std::ranges::find(e.traces, variable.trace) != e.traces.end(); });
      if (entry == entries.end()) {
        entry = std::ranges::find_if(entries, [&](const Entry& e) {
          return sameContent(waveform.traces[e.traces.front()], waveform.traces[variable.trace]);
        });
        // Remembering the index lets a later variable on this trace be found without comparing
        // contents again.
        if (entry != entries.end()) entry->traces.push_back(variable.trace);
      }
      if (entry == entries.end()) {
        entries.push_back({variable, {variable.trace}, {}});
        // The new entry already carries this path, so it gets no alias; `entry` also must not be
        // used after `push_back`, which may have moved the elements.
        continue;
      }
      const auto path = variable.path();
      // A signal asked for twice, or matched by two names, adds neither its own path nor a
      // repeated one to the aliases.
      if (path != entry->variable.path() && std::ranges::find(entry->aliases, path) == entry->aliases.end()) entry->aliases.push_back(path);
    }
  }
  return entries;
}

// A variable as the listing gives it: its name with its declared range,
// its kind where values read otherwise than bits, a declaration of no bits,
// and strings among values of another kind.
std::string listed(const Waveform& waveform, const Waveform::Variable& variable) {
  const auto& kind = variable.kind;
  const std::string_view shown = kind == "realtime" ? "real" : std::string_view(kind);
  std::vector<std::string> notes;
  if (shown == "real" || shown == "string" || shown == "parameter" || shown == "event") notes.emplace_back(shown);
  if (variable.width == 0 && shown != "real" && shown != "string") notes.emplace_back("zero width");
  // The index is checked first because a variable may refer to a trace the waveform does not hold.
  if (variable.trace < waveform.traces.size() && waveform.traces[variable.trace].hasTexts)
    notes.emplace_back("with strings");
  std::string text = variable.nameWithRange();
  // Notes share one pair of parentheses: "parameter" and "zero width" give " (parameter, zero
  // width)", the closing one being added in the return.
  for (std::size_t i = 0; i < notes.size(); ++i) text += (i == 0 ? " (" : ", ") + notes[i];
  return notes.empty() ? text : text + ")";
}

// One line of a scope's variables: `heading` and a list of them.
void variablesLine(const Waveform& waveform, const std::string& heading, const std::vector<std::size_t>& variables,
                   std::vector<std::string>& lines, std::int64_t& total) {
  if (variables.empty()) return;
  // Counted before the limit is tested, so `total` includes lines held back and the caller can
  // tell how many are missing. A group without variables is not counted at all.
  ++total;
  if (lines.size() >= waveformScopeLimit) return;
  std::string line = heading + ": ";
  for (std::size_t i = 0; i < variables.size(); ++i)
    line += (i ? ", " : "") + listed(waveform, waveform.variables[variables[i]]);
  lines.push_back(std::move(line));
}

// Walks depth first, a scope before its children, and builds dotted paths such as "top.cpu". A
// scope without variables gives no line but still prefixes its children, and the walk goes on past
// the line limit to keep `total` complete.
void scopeLines(const Waveform& waveform, const Waveform::Scope& scope, const std::string& prefix,
                std::vector<std::string>& lines, std::int64_t& total) {
  const auto path = prefix.empty() ? scope.name : prefix + "." + scope.name;
  variablesLine(waveform, path, scope.variables, lines, total);
  for (const auto& child : scope.scopes) scopeLines(waveform, child, path, lines, total);
}

double rounded3(double value) { return roundedToDigits(value, 3); }

// The window runs from just after `start` up to and including `end`. `budget` is shared by all
// signals of one query and shrinks only by changes actually listed, so statistics and clocks cost
// nothing.
SignalChanges changesOf(const Waveform& waveform, const Entry& entry, std::uint64_t start, std::uint64_t end,
                        std::int64_t perSignal, std::optional<Radix> radix, bool stats, std::int64_t& budget) {
  const auto& trace = waveform.traces[entry.variable.trace];
  const Radix shown = radix.value_or(Radix::unsigned_);
  SignalChanges changes{.path = entry.variable.path(), .width = entry.variable.width};
  if (!entry.aliases.empty()) changes.aliases = entry.aliases;
  const std::size_t first = firstAfter(trace, start);
  // The change just before the first one inside the window is the value in force at its start.
  // With no change at or before `start` there is none, and `atStart` stays unset.
  if (first > 0) changes.atStart = valueText(trace, first - 1, shown);
  const std::size_t after = firstAfter(trace, end);
  if (stats) {
    // An explicit signed or unsigned radix decides how samples are read; with another radix or
    // none, the trace's own look decides. The displayed text falls back to unsigned instead.
    const bool isSigned = radix == Radix::signed_ ? true : radix == Radix::unsigned_ ? false : trace.looksSigned();
    changes.stats = signalStats(trace, start, end, isSigned, waveform.timescale);
    return changes;
  }
  // This also keeps `after - first` below from wrapping, and gives `clockDescription` a range that
  // is not empty.
  if (after <= first) return changes;
  if (auto clock = clockDescription(trace, first, after, waveform.timescale)) {
    changes.clock = std::move(clock);
    return changes;
  }
  const auto n = std::int64_t(after - first);
  // Earlier signals have used up the budget. With 1000 changes allowed per signal and 3000 per
  // answer, three busy signals do so, and a fourth reports only its count and a page that begins
  // at the window's own start.
  if (budget < 1) {
    changes.moreChanges = n;
    pageOn(changes, start, waveform.timescale);
    return changes;
  }
  // All three are at least 1 here, so `k` is too, and the index of the last listed change below is
  // valid.
  const auto k = std::min({budget, perSignal, n});
  budget -= k;
  std::vector<std::string> listed;
  for (std::size_t i = first; i < first + std::size_t(k); ++i)
    listed.push_back(nsText(trace.times()[i], waveform.timescale) + ": " + valueText(trace, i, shown));
  changes.changes = std::move(listed);
  if (n > k) {
    changes.moreChanges = n - k;
    // The next page starts at the last change listed; as a window leaves out its start, that
    // change is not listed again. With 2500 changes and 1000 listed, `moreChanges` is 1500.
    pageOn(changes, trace.times()[first + std::size_t(k) - 1], waveform.timescale);
  }
  return changes;
}

// A window's end as the tick its time names, else the nearest; a time
// past the dump's end is taken at the end, as the answer's numbers show.
struct WindowEnd {
  std::uint64_t ticks = 0;
  std::optional<ExactNs> between;  ///< the time asked, where it falls between two ticks
};

WindowEnd windowEnd(const std::optional<ExactNs>& time, const Waveform::Timescale& timescale, std::uint64_t end) {
  // No time: one too large to write in digits.
  if (!time) return {end, std::nullopt};
  const std::uint64_t ticks = timescale.ticksAt(*time);
  // A clamped end carries no `between`, so `roundedText` says nothing of it. With ticks 1 ns
  // apart, 2.4 ns inside the dump becomes tick 2 and keeps 2.4 as `between`, while 2 ns leaves it
  // empty.
  if (ticks > end) return {end, std::nullopt};
  return {ticks, timescale.nsAt(ticks) == *time ? std::nullopt : time};
}

// Which tick each end asked between two took; one instant asked so, once.
std::optional<std::string> roundedText(const WindowEnd& from, const WindowEnd& to, bool instant,
                                       const Waveform::Timescale& timescale) {
  // Reads `taken.between` unchecked, so it may be called only for an end that has one.
  const auto between = [&](const WindowEnd& taken) {
    return fmt::format("{} ns falls between the dump's ticks, {} ns apart", taken.between->text(),
                       timescale.nsAt(1).text());
  };
  const auto nearest = [&](const WindowEnd& taken) { return timescale.nsAt(taken.ticks).text() + " ns"; };
  // For one instant both ends were rounded alike, so a single sentence stands for the two.
  if (instant && from.between)
    return between(from) + ": the values are those at the nearest, " + nearest(from) + ".";
  std::string text;
  if (from.between) text = "The window's start of " + between(from) + "; it starts at the nearest, " + nearest(from) + ".";
  if (to.between)
    text += std::string(text.empty() ? "" : " ") + "The window's end of " + between(to) + "; it ends at the nearest, " +
            nearest(to) + ".";
  return text.empty() ? std::nullopt : std::optional(text);
}

}  // namespace

// Rounds the exact value before it becomes a double, so the number agrees with the text of
// `nsText`. Where a tick must be found again, `pageOn` uses the unrounded time.
double nsOfTicks(std::uint64_t ticks, const Waveform::Timescale& timescale) {
  return timescale.nsAt(ticks).rounded(6).number();
}

std::string nsText(std::uint64_t ticks, const Waveform::Timescale& timescale) {
  return timescale.nsAt(ticks).rounded(6).text();
}

// No time stays no time, so a caller can tell an absent bound from 0.
std::optional<std::uint64_t> ticksForNs(std::optional<double> ns, const Waveform::Timescale& timescale) {
  if (!ns) return std::nullopt;
  return timescale.ticksAtNs(*ns);
}

WaveformSignals waveformSignals(const Waveform& waveform, const std::string& vcd) {
  WaveformSignals answer{vcd, timescaleText(waveform.timescale), nsOfTicks(waveform.endTime, waveform.timescale), {},
                         std::nullopt, waveform.skippedText()};
  std::int64_t total = 0;
  // Variables outside every scope are a group of their own, before the scopes.
  variablesLine(waveform, std::string(unscopedHeading), waveform.unscopedVariables(), answer.scopes, total);
  for (const auto& scope : waveform.scopes) scopeLines(waveform, scope, "", answer.scopes, total);
  // With 100 lines counted and the limit at 80, `moreScopes` is 20; it stays unset when everything
  // fitted.
  if (total > std::int64_t(answer.scopes.size())) answer.moreScopes = total - std::int64_t(answer.scopes.size());
  return answer;
}

// Without bounds the window is the whole dump. Names that match nothing are reported in `unknown`
// and do not fail the query.
WaveformQuery waveformQuery(const Waveform& waveform, const std::string& vcd, const std::vector<std::string>& names,
                            std::optional<double> fromNs, std::optional<double> toNs, std::int64_t maxChanges,
                            std::optional<ValueFormat::Radix> radix, bool stats,
                            const std::optional<ExactNs>& cursor) {
  const auto& timescale = waveform.timescale;
  const std::uint64_t end = waveform.endTime;
  WindowEnd from{0, std::nullopt}, to{end, std::nullopt};
  // `cursor` wins over `fromNs`, as it can hold times that a double cannot.
  if (cursor || fromNs) from = windowEnd(cursor ? cursor : ExactNs::of(*fromNs), timescale, end);
  if (toNs) to = windowEnd(ExactNs::of(*toNs), timescale, end);
  // An end before the start collapses the window onto the start.
  if (to.ticks < from.ticks) to = {from.ticks, std::nullopt};
  // Filled by position, so the order must follow the fields of `WaveformQuery`. The instant flag
  // is also true when neither bound is given, which does no harm: then no end has a `between` and
  // `roundedText` returns nothing.
  WaveformQuery answer{vcd,
                       timescaleText(timescale),
                       nsOfTicks(end, timescale),
                       nsOfTicks(from.ticks, timescale),
                       nsOfTicks(to.ticks, timescale),
                       radix.value_or(Radix::unsigned_),
                       {},
                       std::nullopt,
                       std::nullopt,
                       waveform.skippedText(),
                       roundedText(from, to, !cursor && fromNs == toNs, timescale)};
  const std::uint64_t start = from.ticks, stop = to.ticks;
  std::vector<std::string> unknown;
  const auto entries = entriesOf(waveform, names, unknown);
  // A request for 0 or fewer changes still lists one, and 5000 is cut to 1000.
  const auto perSignal = std::clamp<std::int64_t>(maxChanges, 1, waveformChangeLimit);
  std::int64_t budget = waveformAnswerChangeLimit;
  for (std::size_t i = 0; i < std::min(entries.size(), waveformSignalLimit); ++i)
    answer.signals.push_back(changesOf(waveform, entries[i], start, stop, perSignal, radix, stats, budget));
  if (!unknown.empty()) answer.unknown = std::move(unknown);
  // The limit counts merged entries, not names: 40 names for one signal are one entry, while one
  // name matching 40 distinct signals leaves 8 over.
  if (entries.size() > waveformSignalLimit) answer.moreSignals = std::int64_t(entries.size() - waveformSignalLimit);
  return answer;
}

std::optional<SignalStats> signalStats(const Trace& trace, std::uint64_t start, std::uint64_t end, bool isSigned,
                                       const Waveform::Timescale& timescale) {
  const auto last = trace.times().lastIndexAtOrBefore(end);
  if (!last) return std::nullopt;
  // Begins with the sample in force at `start`, or with the first of the trace if none is that
  // early.
  const std::size_t first = trace.times().lastIndexAtOrBefore(start).value_or(0);
  SignalStats stats;
  stats.isSigned = isSigned;
  double sum = 0, weighted = 0, weight = 0;
  std::int64_t known = 0, unknown = 0;
  stats.min = std::numeric_limits<double>::infinity();
  stats.max = -std::numeric_limits<double>::infinity();
  std::vector<std::optional<double>> values;
  for (std::size_t i = first; i <= *last; ++i) {
    const auto time = trace.times()[i];
    auto value = trace.numericValue(i, isSigned);
    // A real that is no number (Icarus's while dumping is off) or infinite
    // has no place in a range or a mean, nor a form in the answer's JSON.
    if (value && !std::isfinite(*value)) value.reset();
    // Unknown samples are stored too, so that position `k` in `values` stays change `first + k` of
    // the trace.
    values.push_back(value);
    // The sample in force at `start` counts towards range and mean but is no change of the window,
    // nor is it counted as unknown.
    if (time > start) ++stats.changes;
    if (!value) {
      if (time > start) ++unknown;
      continue;
    }
    stats.min = std::min(stats.min, *value);
    stats.max = std::max(stats.max, *value);
    ++known;
    sum += *value;
    // Each value weighs as long as it holds inside the window. Over 0 to 10 ticks, 0 from tick 0
    // and 10 from tick 8 give (0 * 8 + 10 * 2) / 10 = 2, where a plain average gives 5. Unknown
    // stretches add no weight.
    const auto from = std::max(time, start);
    const auto to = i + 1 < trace.size() ? std::min(trace.times()[i + 1], end) : end;
    if (to > from) {
      weight += double(to - from);
      weighted += *value * double(to - from);
    }
  }
  // Also keeps the infinite starting values of `min` and `max` out of the answer.
  if (known == 0) return std::nullopt;
  // No weight is left when the window is one instant or the known samples take up no time in it;
  // the plain average then avoids a division by zero. The unrounded mean serves for the thresholds
  // below.
  const double mean = weight > 0 ? weighted / weight : sum / double(known);
  stats.mean = rounded3(mean);
  if (unknown > 0) stats.unknown = unknown;
  if (stats.max > stats.min) {
    // Cycles are counted as rises through the mean, with a tenth of the range as a dead band on
    // each side. For values from 0 to 100 with mean 50, a sample below 40 arms and the next above
    // 60 counts; wobble between 40 and 60 does neither. An unknown sample disarms, so no rise is
    // counted across a gap.
    const double band = (stats.max - stats.min) / 10;
    bool armed = false;
    std::vector<std::size_t> crossings;
    for (std::size_t k = 0; k < values.size(); ++k) {
      if (!values[k]) {
        armed = false;
      } else if (*values[k] < mean - band) {
        armed = true;
      } else if (*values[k] > mean + band) {
        if (armed) crossings.push_back(first + k);
        armed = false;
      }
    }
    // Crossings enclose one cycle fewer than their number. Those at 100, 200 and 300 ns make 2
    // cycles, a period of 100 ns and a frequency of 1e7 Hz.
    if (crossings.size() >= 2) {
      const auto cycles = std::int64_t(crossings.size() - 1);
      stats.cycles = cycles;
      stats.changesPerPeriod = rounded3(double(crossings.back() - crossings.front()) / double(cycles));
      const double span = nsOfTicks(trace.times()[crossings.back()], timescale) - nsOfTicks(trace.times()[crossings.front()], timescale);
      // Times rounded to six decimals can coincide, and a zero period would divide by zero.
      if (span > 0) {
        const double period = span / double(cycles);
        stats.periodNs = rounded3(period);
        stats.frequencyHz = rounded3(1e9 / period);
      }
    }
  }
  return stats;
}

// Needs `after` above `first`. Every gap must equal the first one and every level must flip
// between zero and one, so a single glitch, pause or unknown after the first change makes the
// signal be listed change by change.
std::optional<std::string> clockDescription(const Trace& trace, std::size_t first, std::size_t after,
                                            const Waveform::Timescale& timescale) {
  const std::size_t n = after - first;
  // Short runs are listed in full instead; the test on `n` also makes `first + 1` a valid index
  // below.
  if (trace.width != 1 || trace.isReal || trace.isText || n < 8) return std::nullopt;
  const std::uint64_t half = trace.times()[first + 1] - trace.times()[first];
  if (half == 0) return std::nullopt;
  std::optional<std::size_t> rising;
  for (std::size_t i = first; i < after; ++i) {
    const auto level = trace.level(i);
    if (i > first) {
      if (trace.times()[i] - trace.times()[i - 1] != half) return std::nullopt;
      if (level != Waveform::Logic::zero && level != Waveform::Logic::one) return std::nullopt;
      if (level == trace.level(i - 1)) return std::nullopt;
    }
    if (!rising && level == Waveform::Logic::one) rising = i;
  }
  // Two equal gaps make a period: changes every 5 ns read "period 10 ns".
  return "period " + nsText(2 * half, timescale) + " ns, first rising edge at " +
         nsText(trace.times()[rising.value_or(first)], timescale) + " ns, " + std::to_string(n) + " changes up to " +
         nsText(trace.times()[after - 1], timescale) + " ns";
}

// Members that are `std::optional` are read as optional, since `signalStats` sets them only when
// there are unknown samples or at least two crossings.
void readJson(JsonIn& in, SignalStats& value) {
  in.required("signed", value.isSigned);
  in.required("min", value.min);
  in.required("max", value.max);
  in.required("mean", value.mean);
  in.required("changes", value.changes);
  in.optional("unknown", value.unknown);
  in.optional("cycles", value.cycles);
  in.optional("periodNs", value.periodNs);
  in.optional("frequencyHz", value.frequencyHz);
  in.optional("changesPerPeriod", value.changesPerPeriod);
}

// The keys must match those of `readJson` above; the member `isSigned` goes by the key "signed" in
// both.
void writeJson(JsonOut& out, const SignalStats& value) {
  out.put("signed", value.isSigned);
  out.put("min", value.min);
  out.put("max", value.max);
  out.put("mean", value.mean);
  out.put("changes", value.changes);
  out.put("unknown", value.unknown);
  out.put("cycles", value.cycles);
  out.put("periodNs", value.periodNs);
  out.put("frequencyHz", value.frequencyHz);
  out.put("changesPerPeriod", value.changesPerPeriod);
}

// Only path and width are required, because `changesOf` fills a different set of the others at
// each of its returns.
void readJson(JsonIn& in, SignalChanges& value) {
  in.required("path", value.path);
  in.required("width", value.width);
  in.optional("aliases", value.aliases);
  in.optional("atStart", value.atStart);
  in.optional("changes", value.changes);
  in.optional("moreChanges", value.moreChanges);
  in.optional("nextFromNs", value.nextFromNs);
  in.optional("nextCursor", value.nextCursor);
  in.optional("clock", value.clock);
  in.optional("stats", value.stats);
}

void writeJson(JsonOut& out, const SignalChanges& value) {
  out.put("path", value.path);
  out.put("width", value.width);
  out.put("aliases", value.aliases);
  out.put("atStart", value.atStart);
  out.put("changes", value.changes);
  out.put("moreChanges", value.moreChanges);
  out.put("nextFromNs", value.nextFromNs);
  out.put("nextCursor", value.nextCursor);
  out.put("clock", value.clock);
  out.put("stats", value.stats);
}

// `scopes` is required even when it is empty, while `moreScopes` appears only once the line limit
// cut the listing.
void readJson(JsonIn& in, WaveformSignals& value) {
  in.required("vcd", value.vcd);
  in.required("timescale", value.timescale);
  in.required("endNs", value.endNs);
  in.required("scopes", value.scopes);
  in.optional("moreScopes", value.moreScopes);
  in.optional("unread", value.unread);
}

void writeJson(JsonOut& out, const WaveformSignals& value) {
  out.put("vcd", value.vcd);
  out.put("timescale", value.timescale);
  out.put("endNs", value.endNs);
  out.put("scopes", value.scopes);
  out.put("moreScopes", value.moreScopes);
  out.put("unread", value.unread);
}

// Both window ends are required although a query may omit them: the answer holds the ticks taken,
// in ns, not the bounds asked.
void readJson(JsonIn& in, WaveformQuery& value) {
  in.required("vcd", value.vcd);
  in.required("timescale", value.timescale);
  in.required("endNs", value.endNs);
  in.required("fromNs", value.fromNs);
  in.required("toNs", value.toNs);
  in.required("radix", value.radix);
  in.required("signals", value.signals);
  in.optional("unknown", value.unknown);
  in.optional("moreSignals", value.moreSignals);
  in.optional("unread", value.unread);
  in.optional("rounded", value.rounded);
}

// A new field needs its key here and in `readJson`, and its place in the positional initializer in
// `waveformQuery`.
void writeJson(JsonOut& out, const WaveformQuery& value) {
  out.put("vcd", value.vcd);
  out.put("timescale", value.timescale);
  out.put("endNs", value.endNs);
  out.put("fromNs", value.fromNs);
  out.put("toNs", value.toNs);
  out.put("radix", value.radix);
  out.put("signals", value.signals);
  out.put("unknown", value.unknown);
  out.put("moreSignals", value.moreSignals);
  out.put("unread", value.unread);
  out.put("rounded", value.rounded);
}

}  // namespace quarnel::AgentSummary
