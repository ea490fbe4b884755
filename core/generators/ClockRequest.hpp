#pragma once

#include "support/Json.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quarnel {

/// The settings of one generated clock: one input clock turned into up to
/// seven output clocks by the family's PLL. Optional fields stay absent when
/// read; users apply their effective values where they need them.
struct ClockRequest {
  struct Output {
    double mhz = 0;
    std::optional<double> phase;        ///< degrees; absent and 0 both mean no shift
    std::optional<double> achievedMHz;  ///< what the last plan achieved; absent until then

    friend bool operator==(const Output&, const Output&) = default;
  };

  std::string name;  ///< module name and file stem
  double inputMHz = 0;
  std::optional<std::string> inputPort;    ///< top-module port of the input clock; absent: "clk"
  std::optional<std::string> inputPin;     ///< package pin of the input clock
  std::vector<Output> outputs;             ///< entry 0 drives clock_out, entry n clock_out<n>
  std::optional<std::string> performance;  ///< GateMate PLL mode: "SPEED", "ECONOMY", "LOWPOWER"

  /// The name proposed for a new clock whose first output runs at `mhz`:
  /// 25 gives pll_25m, 25.175 pll_25m175.
  static std::string defaultModuleName(double mhz);

  /// The request as stored once planned: output i takes achieved[i] as its
  /// achievedMHz; outputs beyond the list keep theirs.
  ClockRequest withAchievedFrequencies(const std::vector<double>& achieved) const;

  /// The frequency of output i after planning: achieved when known.
  double effectiveMHz(std::size_t i) const { return outputs[i].achievedMHz.value_or(outputs[i].mhz); }

  friend bool operator==(const ClockRequest&, const ClockRequest&) = default;
};

void readJson(JsonIn& in, ClockRequest::Output& output);
void writeJson(JsonOut& out, const ClockRequest::Output& output);
void readJson(JsonIn& in, ClockRequest& request);
void writeJson(JsonOut& out, const ClockRequest& request);

}  // namespace quarnel
