#pragma once
// The filter_setup answer: the rounded filter with its response, −3 dB
// points, rounding error and clock budget, what yosys measured and
// whether it fits the part, the instance and advice; and the agent's
// sentences of a filter that can't be built.

#include "answers/FilterResponse.hpp"
#include "answers/GeneratorCost.hpp"
#include "generation/filters/FilterGenerator.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::AgentSummary {

struct FilterCost {
  std::map<std::string, std::int64_t> multipliers;  ///< the multiplier cells measured
  std::int64_t logicCells = 0;
  std::optional<std::int64_t> partDSPBlocks;
  std::optional<std::int64_t> partLUTs;
  bool fits = true;
  friend bool operator==(const FilterCost&, const FilterCost&) = default;
};

struct FilterSetup {
  std::string name;
  std::string filter;
  double sampleRate = 0;
  std::int64_t coefficientBits = 0;
  std::optional<std::int64_t> sections;
  std::optional<std::int64_t> taps;
  std::optional<std::vector<double>> cutoffsHz;
  std::vector<FilterPoint> response;
  double roundingErrorDB = 0;
  std::int64_t clocksPerSample = 0;
  std::optional<std::int64_t> clocksAvailable;
  bool settlesInSilence = false;
  std::optional<FilterCost> cost;
  std::optional<std::string> costProblem;
  std::vector<std::string> ports;
  std::optional<std::string> file;
  std::optional<std::string> testbench;
  std::string instance;
  std::optional<std::vector<std::string>> notes;
  std::string next;
  friend bool operator==(const FilterSetup&, const FilterSetup&) = default;
};

struct FilterSetupInputs {
  std::optional<std::vector<double>> at;  ///< the tool's `at`
  std::optional<FilterGenerator::CostResult> cost;
  std::optional<std::int64_t> dspBlocks;
  std::optional<std::int64_t> lutCells;
  std::optional<std::string> file;
  std::optional<std::string> testbench;
  std::string clock = "clk";
  std::optional<std::string> vendorTool;
};

FilterSetup filterSetup(const FilterGenerator::Design& design, const FilterSetupInputs& inputs);
/// "IIR Butterworth low-pass at 1000 Hz, order 4" and the like.
std::string filterDescription(const FilterRequest& request, const QuantizedFilter& quantized);
/// The sentence the filter tool fails with when the filter can't be built.
std::string filterFailureText(const FilterGenerator::Failure& failure);

void readJson(JsonIn& in, FilterCost& value);
void writeJson(JsonOut& out, const FilterCost& value);
void readJson(JsonIn& in, FilterSetup& value);
void writeJson(JsonOut& out, const FilterSetup& value);

}  // namespace quarnel::AgentSummary
