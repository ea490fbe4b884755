// B's compared signals placed into A's waveform, so that both show on one
// time axis.

#include "simulation/WaveformComparison.hpp"
#include "simulation/WaveformWalk.hpp"

namespace quarnel {

namespace {

// Appends a value that differs from the last one; a later value at the same
// tick (only with a step below one tick) replaces the earlier. Values come
// from a trace of the same width, so bit texts reach wide traces only.
void appendValue(Waveform::Trace& trace, std::uint64_t time, const Waveform::Value& value) {
  std::visit(Overloaded{
                 [&](Waveform::Logic level) { trace.appendLevel(time, level); },
                 [&](const Waveform::Value::Bits& bits) {
                   if (const auto word = bits.text.size() <= 64 ? walk::binaryNumber(bits.text) : std::nullopt)
                     trace.appendWord(time, *word, true);
                   else
                     trace.appendBits(time, bits.text, false, true);
                 },
                 [&](double number) { trace.appendReal(time, number); },
                 [&](const Waveform::Value::Text& text) { trace.appendText(time, text.text); },
             },
             value.content);
}

Waveform::Trace sampledTrace(const WaveformComparison& comparison, const Waveform::Trace& source) {
  Waveform::Trace trace;
  trace.width = source.width;
  trace.isReal = source.isReal;
  trace.isText = source.isText;
  trace.isEvent = source.isEvent;
  walk::Cursor cursor{source};
  std::optional<std::size_t> lastIndex;
  std::optional<Waveform::Value> last;
  for (std::int64_t k = comparison.samples.lower; k <= comparison.samples.upper; ++k) {
    const auto index = cursor.at(walk::sampleTime(comparison.bAlign, comparison.bStep, k));
    if (!index || index == lastIndex) continue;
    lastIndex = index;
    Waveform::Value value = source.value(*index);
    // An event's every occurrence is a change, though it reads as the one before.
    if (last && *last == value && !source.isEvent) continue;
    appendValue(trace, walk::sampleTime(comparison.aAlign, comparison.aStep, k), value);
    last = std::move(value);
  }
  trace.shrink();
  return trace;
}

}  // namespace

WaveformComparison::Overlay WaveformComparison::pairSignals(const Waveform& a, const Waveform& b) const {
  Overlay overlay{a, {}};
  Waveform& merged = overlay.waveform;
  Waveform::Scope scope;
  scope.name = "compare";
  scope.kind = "module";
  for (const auto& pair : pairs) {
    merged.traces.push_back(sampledTrace(*this, walk::traceOf(b, pair.b)));
    Waveform::Variable added{.name = "≈ " + pair.b.name,
                             .scope = {"compare"},
                             .kind = pair.b.kind,
                             .width = pair.b.width,
                             .range = pair.b.range,
                             .trace = merged.traces.size() - 1};
    added.scope.insert(added.scope.end(), pair.b.scope.begin(), pair.b.scope.end());
    scope.variables.push_back(merged.variables.size());
    overlay.paths.emplace_back(pair.a.path(), added.path());
    merged.variables.push_back(std::move(added));
  }
  merged.scopes.push_back(std::move(scope));
  return overlay;
}

}  // namespace quarnel
