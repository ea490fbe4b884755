// Where sample 0 of a comparison lies on each of the two axes.

#include "simulation/WaveformComparison.hpp"
#include "simulation/WaveformWalk.hpp"

#include <algorithm>

namespace quarnel {

namespace {

using Variable = Waveform::Variable;
using Failure = WaveformComparison::Failure;

// The final character of the value's text: the level of a one-bit signal, or the last digit of a
// bit text. An empty text gives '\0', which equals neither '0' nor '1' and so never forms an edge.
char lastCharacter(const Waveform::Value& value) {
  const std::string text = WaveformComparison::valueText(value);
  return text.empty() ? '\0' : text.back();
}

// Side A: a capture's trigger marker first; then the signal by name or
// pattern, else the first variable whose path ends in it.
std::expected<std::uint64_t, Failure> alignA(const Waveform& a, const WaveformComparison::Alignment::Condition& c) {
  // The marker counts only when it sits directly in the analyzer's top-level scope; a signal
  // called "trigger" deeper in a design is not taken for it.
  const auto marker = std::ranges::find_if(a.variables, [](const Variable& v) {
    return v.scope.size() == 1 && v.scope.front() == walk::analyzerScope && v.name == "trigger";
  });
  // The marker is searched for its first 1, whatever condition was asked. A marker that never
  // reads 1 does not fail the alignment: the search goes on with the signal.
  if (marker != a.variables.end())
    if (const auto time = WaveformComparison::firstTime(walk::traceOf(a, *marker),
                                                        WaveformComparison::TriggerCondition::equals, 1))
      return *time;
  std::optional<Variable> signal;
  if (auto matching = a.matchingVariables(c.signal); !matching.empty()) {
    signal = std::move(matching.front());
  } else {
    const auto tail = std::ranges::find_if(a.variables, [&](const Variable& v) { return walk::endsWithDottedTail(v.path(), c.signal); });
    if (tail != a.variables.end()) signal = *tail;
  }
  if (!signal) return std::unexpected(Failure{{Failure::NoAlignmentSignal{c.signal, "a"}}});
  if (const auto time = WaveformComparison::firstTime(walk::traceOf(a, *signal), c.condition, c.value)) return *time;
  return std::unexpected(Failure{{Failure::ConditionNeverHolds{c.signal, "a"}}});
}

// Side B: no marker; among the variables whose path ends in the signal,
// the shallowest.
std::expected<std::uint64_t, Failure> alignB(const Waveform& b, const WaveformComparison::Alignment::Condition& c) {
  std::optional<Variable> signal;
  if (const auto matching = b.matchingVariables(c.signal); !matching.empty()) {
    // On a tie in depth min_element returns the earliest variable. The result is copied out
    // because `matching` ends with this branch.
    signal = *std::ranges::min_element(matching, {}, [](const Variable& v) { return v.scope.size(); });
  } else {
    // The strict comparison keeps the earlier of two equally shallow variables, as above.
    for (const auto& v : b.variables)
      if (walk::endsWithDottedTail(v.path(), c.signal) && (!signal || v.scope.size() < signal->scope.size())) signal = v;
  }
  if (!signal) return std::unexpected(Failure{{Failure::NoAlignmentSignal{c.signal, "b"}}});
  if (const auto time = WaveformComparison::firstTime(walk::traceOf(b, *signal), c.condition, c.value)) return *time;
  return std::unexpected(Failure{{Failure::ConditionNeverHolds{c.signal, "b"}}});
}

}  // namespace

// Walks the changes in time order and returns the first that satisfies the condition; an empty
// trace gives none.
std::optional<std::uint64_t> WaveformComparison::firstTime(const Waveform::Trace& trace, TriggerCondition condition,
                                                           std::optional<std::uint64_t> value) {
  using enum TriggerCondition;
  // Both conditions need a number to compare with; the dereference of `value` below relies on this
  // check.
  if ((condition == equals || condition == notEquals) && !value) return std::nullopt;
  // Empty for the first change, so an initial value is never an edge or a change, while equals and
  // notEquals may already hold there.
  std::optional<Waveform::Value> previous;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    Waveform::Value current = trace.value(i);
    bool holds = false;
    switch (condition) {
      case equals:
      case notEquals: {
        // A text that yields no number meets neither condition. With value 3, a current 3 gives
        // true == true for equals and true == false for notEquals.
        const auto number = walk::binaryNumber(valueText(current));
        holds = number && ((*number == *value) == (condition == equals));
        break;
      }
      // On a bus only the last digit decides: 0110 to 1001 rises. A step from x to 1 does not,
      // since the earlier character has to be '0'.
      case rising: holds = previous && lastCharacter(*previous) == '0' && lastCharacter(current) == '1'; break;
      case falling: holds = previous && lastCharacter(*previous) == '1' && lastCharacter(current) == '0'; break;
      case change: holds = previous && !(*previous == current); break;
    }
    if (holds) return trace.times()[i];
    previous = std::move(current);
  }
  return std::nullopt;
}

std::expected<std::pair<std::uint64_t, std::uint64_t>, WaveformComparison::Failure> WaveformComparison::alignmentTimes(
    const Waveform& a, const Waveform& b, const Alignment& alignment) {
  // A time past the end of a dump is pulled back to its last tick, separately for each side.
  if (const auto* times = std::get_if<Alignment::Times>(&alignment.value))
    return std::pair(std::min(a.timescale.ticksAtNs(times->aNs), a.endTime),
                     std::min(b.timescale.ticksAtNs(times->bNs), b.endTime));
  const auto& condition = std::get<Alignment::Condition>(alignment.value);
  // A is resolved before B, so when both sides fail the caller sees A's failure.
  const auto aAlign = alignA(a, condition);
  if (!aAlign) return std::unexpected(aAlign.error());
  const auto bAlign = alignB(b, condition);
  if (!bAlign) return std::unexpected(bAlign.error());
  return std::pair(*aAlign, *bAlign);
}

}  // namespace quarnel
