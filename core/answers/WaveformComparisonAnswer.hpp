#pragma once
// Two waveforms compared sample by sample, as an agent reads it: the
// verdict, the alignment in words, and per signal where the sides first
// part.

#include "simulation/ValueFormat.hpp"
#include "simulation/WaveformComparison.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::AgentSummary {

struct ComparedValue {
  std::int64_t sample = 0;
  double aNs = 0;
  double bNs = 0;
  std::string a;
  std::string b;
  friend bool operator==(const ComparedValue&, const ComparedValue&) = default;
};

struct ComparedSignal {
  std::string a;
  std::string b;
  std::int64_t compared = 0;
  std::int64_t differences = 0;
  std::optional<std::int64_t> unknown;
  std::optional<ComparedValue> firstDifference;
  friend bool operator==(const ComparedSignal&, const ComparedSignal&) = default;
};

struct WaveformComparisonSummary {
  std::string a;
  std::string b;
  std::string verdict;  ///< "same" or "different"
  std::string alignment;
  double aStepNs = 0;
  double bStepNs = 0;
  std::string samples;  ///< "lower…upper"
  std::optional<ComparedSignal> firstDifference;
  std::vector<ComparedSignal> signals;
  std::optional<std::vector<std::string>> unmatched;
  std::optional<std::vector<std::string>> widthMismatches;
  friend bool operator==(const WaveformComparisonSummary&, const WaveformComparisonSummary&) = default;
};

/// "count=300", "tick rising" (falling, change), "start" or nothing; none
/// for any other text.
std::optional<WaveformComparison::Alignment> parseAlignOn(std::string_view text);
/// "start", "given times", "count = 300", "tick rising", ...
std::string alignmentText(const WaveformComparison::Alignment& alignment);

WaveformComparisonSummary waveformComparison(const WaveformComparison& comparison, const Waveform& a,
                                             const Waveform& b, const std::string& aPath, const std::string& bPath,
                                             const std::string& alignment, ValueFormat::Radix radix);

void readJson(JsonIn& in, ComparedValue& value);
void writeJson(JsonOut& out, const ComparedValue& value);
void readJson(JsonIn& in, ComparedSignal& value);
void writeJson(JsonOut& out, const ComparedSignal& value);
void readJson(JsonIn& in, WaveformComparisonSummary& value);
void writeJson(JsonOut& out, const WaveformComparisonSummary& value);

}  // namespace quarnel::AgentSummary
