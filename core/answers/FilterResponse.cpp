/*
 * Describes a designed filter by its quantized coefficients: levels at a list of frequencies, and
 * the frequencies where the response falls 3.0103 dB below its peak. Both take the sample rate
 * from the design's request and the levels from design.quantized. Rounding is applied only to the
 * results, after the levels and crossings are computed.
 */
#include "answers/FilterResponse.hpp"

#include "support/DecimalText.hpp"

#include <algorithm>

namespace quarnel::AgentSummary {

// The comparison is strict: at 48000 Hz all ten centres stay, while at 32000 Hz the 16000 Hz one
// is dropped because it equals half the rate.
std::vector<double> defaultResponseFrequencies(double sampleRate) {
  std::vector<double> frequencies;
  for (const double f : {31.5, 63.0, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0})
    if (f < sampleRate / 2) frequencies.push_back(f);
  return frequencies;
}

std::vector<FilterPoint> filterResponsePoints(const FilterGenerator::Design& design,
                                              const std::optional<std::vector<double>>& at) {
  const double fs = design.request.sampleRate;
  std::vector<double> kept;
  for (const double f : at ? *at : defaultResponseFrequencies(fs))
    if (f > 0 && f < fs / 2) kept.push_back(f);
  // levels[i] belongs to kept[i], so the filtering has to be finished before this call.
  const auto levels = design.quantized.levels(kept, fs);
  std::vector<FilterPoint> points;
  for (std::size_t i = 0; i < kept.size(); ++i) points.push_back({kept[i], roundedToDigits(levels[i], 2)});
  return points;
}

std::optional<std::vector<double>> filterCutoffs(const FilterGenerator::Design& design) {
  if (FilterRequest::isEqualizer(design.request.response)) return std::nullopt;
  const double fs = design.request.sampleRate;
  const auto grid = FilterDesign::logFrequencyGrid(512, fs, 10);
  const auto levels = design.quantized.levels(grid, fs);
  // max_element of an empty range gives the end iterator, which must not be dereferenced below.
  if (levels.empty()) return std::vector<double>{};
  // 3.0103 dB is 10·log10(2), the half-power point. It is taken from the highest level on the
  // grid, so a filter peaking at +2 dB is measured at -1.0103 dB.
  const double threshold = *std::ranges::max_element(levels) - 3.0103;
  auto crossings = FilterDesign::levelCrossings(levels, grid, threshold);
  for (auto& f : crossings) f = roundedToDigits(f, 1);
  return crossings;
}

void readJson(JsonIn& in, FilterPoint& value) {
  in.required("hz", value.hz);
  in.required("dB", value.dB);
}

void writeJson(JsonOut& out, const FilterPoint& value) {
  out.put("hz", value.hz);
  out.put("dB", value.dB);
}

}  // namespace quarnel::AgentSummary
