#pragma once
// The build settings of a project: synthesis, place and route, the
// configuration pins used as I/O, the vendor flow and lint.

#include "design/ConfigurationPin.hpp"
#include "devices/BuildFlow.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

struct YosysSettings {
  std::vector<std::string> extraArgs;  ///< extra arguments for synthesis
  std::optional<bool> abc9;            ///< ABC9 mapping; absent leaves it to the flow
  friend bool operator==(const YosysSettings&, const YosysSettings&) = default;
};

struct NextpnrSettings {
  std::vector<std::string> extraArgs;  ///< extra arguments for place and route
  std::optional<std::int64_t> seed;    ///< placement seed
  std::optional<double> freqMHz;       ///< target clock frequency
  bool timingAllowFail = false;        ///< go on when timing is not met
  friend bool operator==(const NextpnrSettings&, const NextpnrSettings&) = default;
};

struct LintSettings {
  bool whileTyping = true;
  bool strict = false;
  friend bool operator==(const LintSettings&, const LintSettings&) = default;
};

struct FlowSettings {
  YosysSettings yosys;
  NextpnrSettings nextpnr;
  /// Each pin at most once, in case order.
  std::vector<ConfigurationPin> configPinsAsGPIO;
  std::optional<BuildFlow> buildWith;
  LintSettings lint;
  friend bool operator==(const FlowSettings&, const FlowSettings&) = default;
};

void readJson(JsonIn& in, YosysSettings& settings);
void writeJson(JsonOut& out, const YosysSettings& settings);
void readJson(JsonIn& in, NextpnrSettings& settings);
void writeJson(JsonOut& out, const NextpnrSettings& settings);
void readJson(JsonIn& in, LintSettings& settings);
void writeJson(JsonOut& out, const LintSettings& settings);
/// `buildWith` reads as absent when it is not one of its spellings and
/// `configPinsAsGPIO` drops names of no pin: neither fails the document.
void readJson(JsonIn& in, FlowSettings& settings);
void writeJson(JsonOut& out, const FlowSettings& settings);

}  // namespace quarnel
