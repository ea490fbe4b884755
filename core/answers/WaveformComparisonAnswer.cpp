/*
 * Reads the text that says where two waveforms are to be lined up, and turns a finished comparison
 * into a summary for an agent. The parser yields an alignment or nothing, and a counterpart words
 * an alignment for display. The summary takes the pairs as compared elsewhere and only formats
 * them, converting ticks of each waveform with that waveform's own timescale. The JSON functions
 * at the end read and write the summary under matching keys.
 */
#include "answers/WaveformComparisonAnswer.hpp"

#include "answers/WaveformAnswers.hpp"

namespace quarnel::AgentSummary {

namespace {

using Alignment = WaveformComparison::Alignment;
using Condition = WaveformComparison::TriggerCondition;

// Strips spaces and tabs and returns a view into `text`, so the caller's characters must outlive
// it. Blank input ends at the first check, after which the search from the back is sure to find a
// character.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Splits at spaces, a run of them counting as one, so no piece is empty. The pieces are views into
// `text`.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto start = text.find_first_not_of(' ', i);
    if (start == std::string_view::npos) break;
    // The last word has no space after it; `find` then gives `npos`, which the minimum turns into
    // the end of the text.
    const auto end = std::min(text.find(' ', start), text.size());
    pieces.push_back(text.substr(start, end - start));
    i = end;
  }
  return pieces;
}

ComparedSignal comparedSignal(const WaveformComparison::Pair& pair, const Waveform& a, const Waveform& b,
                              ValueFormat::Radix radix) {
  // `unknown` is left out rather than given as 0, and the first difference is added below only if
  // the pair has one.
  ComparedSignal signal{pair.a.path(), pair.b.path(), pair.compared, pair.differences,
                        pair.unknown > 0 ? std::optional(pair.unknown) : std::nullopt, std::nullopt};
  if (pair.first) {
    // One-bit values are shown in binary whatever the radix, as in the waveform query; the width
    // of side a decides for both values.
    const auto shown = pair.a.width < 2 ? ValueFormat::Radix::binary : radix;
    signal.firstDifference = ComparedValue{pair.first->sample, nsOfTicks(pair.first->aTime, a.timescale),
                                           nsOfTicks(pair.first->bTime, b.timescale),
                                           ValueFormat::text(pair.first->a, shown),
                                           ValueFormat::text(pair.first->b, shown)};
  }
  return signal;
}

}  // namespace

// Accepts nothing or "start", then "signal = value", then "signal rising", "signal falling" or
// "signal change". Anything else gives no alignment, so the caller can tell a bad text from the
// default. Keywords must be in lower case.
std::optional<Alignment> parseAlignOn(std::string_view text) {
  text = trimmed(text);
  if (text.empty() || text == "start") return Alignment{Alignment::Times{0, 0}};
  // Tested before the text is split into words, so spaces around the sign do not matter to the
  // signal's name. Only the first "=" divides: "state = 3" gives the signal "state" and hands " 3"
  // to `parseValue`.
  if (const auto equals = text.find('='); equals != std::string_view::npos) {
    const auto signal = trimmed(text.substr(0, equals));
    const auto value = LogicAnalyzerSettings::parseValue(text.substr(equals + 1));
    if (signal.empty() || !value) return std::nullopt;
    return Alignment{Alignment::Condition{std::string(signal), Condition::equals, value}};
  }
  const auto pieces = words(text);
  // Exactly a signal and a keyword: "clk" alone or "clk rising edge" is refused.
  if (pieces.size() != 2) return std::nullopt;
  std::optional<Condition> condition;
  if (pieces[1] == "rising") condition = Condition::rising;
  if (pieces[1] == "falling") condition = Condition::falling;
  if (pieces[1] == "change") condition = Condition::change;
  if (!condition) return std::nullopt;
  // The name is copied into a string because the pieces only point into the caller's text.
  return Alignment{Alignment::Condition{std::string(pieces[0]), *condition, std::nullopt}};
}

// Covers alignments `parseAlignOn` does not produce as well, such as nonzero times or `notEquals`.
// A comparison without a value is worded by its condition's name instead of reading an empty
// optional.
std::string alignmentText(const Alignment& alignment) {
  if (const auto* times = std::get_if<Alignment::Times>(&alignment.value))
    return times->aNs == 0 && times->bNs == 0 ? "start" : "given times";
  const auto& c = std::get<Alignment::Condition>(alignment.value);
  switch (c.condition) {
    case Condition::equals: return c.value ? c.signal + " = " + std::to_string(*c.value) : c.signal + " equals";
    case Condition::notEquals:
      return c.value ? c.signal + " \u2260 " + std::to_string(*c.value) : c.signal + " notEquals";
    case Condition::rising: return c.signal + " rising";
    case Condition::falling: return c.signal + " falling";
    case Condition::change: return c.signal + " change";
  }
  // Reached only for a condition outside the cases above, so that every path returns a text.
  return c.signal;
}

WaveformComparisonSummary waveformComparison(const WaveformComparison& comparison, const Waveform& a,
                                             const Waveform& b, const std::string& aPath, const std::string& bPath,
                                             const std::string& alignment, ValueFormat::Radix radix) {
  WaveformComparisonSummary summary;
  summary.a = aPath;
  summary.b = bPath;
  for (const auto& pair : comparison.pairs) summary.signals.push_back(comparedSignal(pair, a, b, radix));
  if (const auto first = comparison.firstDifference()) summary.firstDifference = comparedSignal(*first, a, b, radix);
  // Derived from the first difference, so verdict and detail cannot disagree.
  summary.verdict = summary.firstDifference ? "different" : "same";
  // The caller's wording is followed by the tick used on each side, as in "start: a at 0 ns, b at
  // 0 ns".
  summary.alignment = alignment + ": a at " + nsText(comparison.aAlign, a.timescale) + " ns, b at " +
                      nsText(comparison.bAlign, b.timescale) + " ns";
  summary.aStepNs = nsOfTicks(comparison.aStep, a.timescale);
  summary.bStepNs = nsOfTicks(comparison.bStep, b.timescale);
  // The second number is one past `upper`: 0 and 99 read "0…100".
  summary.samples = std::to_string(comparison.samples.lower) + "\u2026" + std::to_string(comparison.samples.upper + 1);
  // Empty lists are left unset, so their presence alone says there is something to report.
  if (!comparison.unmatched.empty()) summary.unmatched = comparison.unmatched;
  if (!comparison.widthMismatches.empty()) summary.widthMismatches = comparison.widthMismatches;
  return summary;
}

// All five are required, as `comparedSignal` fills the whole value or none of it.
void readJson(JsonIn& in, ComparedValue& value) {
  in.required("sample", value.sample);
  in.required("aNs", value.aNs);
  in.required("bNs", value.bNs);
  in.required("a", value.a);
  in.required("b", value.b);
}

void writeJson(JsonOut& out, const ComparedValue& value) {
  out.put("sample", value.sample);
  out.put("aNs", value.aNs);
  out.put("bNs", value.bNs);
  out.put("a", value.a);
  out.put("b", value.b);
}

// `firstDifference` is optional because pairs without a difference have none.
void readJson(JsonIn& in, ComparedSignal& value) {
  in.required("a", value.a);
  in.required("b", value.b);
  in.required("compared", value.compared);
  in.required("differences", value.differences);
  in.optional("unknown", value.unknown);
  in.optional("firstDifference", value.firstDifference);
}

void writeJson(JsonOut& out, const ComparedSignal& value) {
  out.put("a", value.a);
  out.put("b", value.b);
  out.put("compared", value.compared);
  out.put("differences", value.differences);
  out.put("unknown", value.unknown);
  out.put("firstDifference", value.firstDifference);
}

// `firstDifference` is missing when the verdict is "same"; `signals` is required even if no pair
// was compared.
void readJson(JsonIn& in, WaveformComparisonSummary& value) {
  in.required("a", value.a);
  in.required("b", value.b);
  in.required("verdict", value.verdict);
  in.required("alignment", value.alignment);
  in.required("aStepNs", value.aStepNs);
  in.required("bStepNs", value.bStepNs);
  in.required("samples", value.samples);
  in.optional("firstDifference", value.firstDifference);
  in.required("signals", value.signals);
  in.optional("unmatched", value.unmatched);
  in.optional("widthMismatches", value.widthMismatches);
}

// Keys must stay the same as in `readJson` above, or a required one would be missing when the
// summary is read back.
void writeJson(JsonOut& out, const WaveformComparisonSummary& value) {
  out.put("a", value.a);
  out.put("b", value.b);
  out.put("verdict", value.verdict);
  out.put("alignment", value.alignment);
  out.put("aStepNs", value.aStepNs);
  out.put("bStepNs", value.bStepNs);
  out.put("samples", value.samples);
  out.put("firstDifference", value.firstDifference);
  out.put("signals", value.signals);
  out.put("unmatched", value.unmatched);
  out.put("widthMismatches", value.widthMismatches);
}

}  // namespace quarnel::AgentSummary
