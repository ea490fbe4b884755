#pragma once
// How the filter that the hardware computes behaves, for the filter
// tool's answer: its level at chosen frequencies and its −3 dB points,
// both from the rounded coefficients, never the ideal design.

#include "generation/filters/FilterGenerator.hpp"
#include "support/Json.hpp"

#include <optional>
#include <vector>

namespace quarnel::AgentSummary {

struct FilterPoint {
  double hz = 0;  ///< as chosen
  double dB = 0;  ///< two decimals
  friend bool operator==(const FilterPoint&, const FilterPoint&) = default;
};

/// The octave centres from 31.5 Hz to 16 kHz below half the sample rate.
std::vector<double> defaultResponseFrequencies(double sampleRate);
/// The rounded filter's level at `at` (in order, repeats kept), else at the
/// default frequencies; frequencies outside (0, fs/2) are dropped.
std::vector<FilterPoint> filterResponsePoints(const FilterGenerator::Design& design,
                                              const std::optional<std::vector<double>>& at);
/// Where the rounded response crosses 3.0103 dB below its peak on a
/// 512-point grid, to 0.1 Hz; absent for peaking and shelf filters.
std::optional<std::vector<double>> filterCutoffs(const FilterGenerator::Design& design);

void readJson(JsonIn& in, FilterPoint& value);
void writeJson(JsonOut& out, const FilterPoint& value);

}  // namespace quarnel::AgentSummary
