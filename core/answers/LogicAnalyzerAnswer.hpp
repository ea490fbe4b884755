#pragma once
// What la_configure answers (the configured probes with their widths, the
// trigger, the window one capture covers, the readout, the problems in the
// agent's words, the block RAM cost, the build and the next step) and what
// la_arm and la_read answer (per probe the value at the trigger, the values
// around it and the number of changes).

#include "answers/BuildSummary.hpp"
#include "flow/instrumented/LogicAnalyzerOverhead.hpp"
#include "instruments/LogicAnalyzerSettings.hpp"
#include "readout/LACapture.hpp"
#include "simulation/ValueFormat.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::AgentSummary {

struct AnalyzerProbe {
  std::string path;
  std::optional<std::int64_t> width;
  friend bool operator==(const AnalyzerProbe&, const AnalyzerProbe&) = default;
};

struct AnalyzerConfiguration {
  std::vector<AnalyzerProbe> probes;
  std::optional<std::string> clock;
  std::vector<std::string> clocks;  ///< what `clock` may name, the default first
  std::string trigger;
  std::int64_t samples = 0;
  std::int64_t preTriggerPercent = 0;
  std::optional<std::int64_t> sampleEvery;
  std::optional<std::string> storeWhen;
  std::optional<std::string> window;
  std::optional<std::string> slowSampling;  ///< why the clock may miss the probed signals' changes
  std::string readout;
  std::optional<std::vector<std::string>> jtagPins;
  std::optional<std::vector<std::string>> uartPins;
  std::vector<std::string> problems;
  std::optional<std::string> cost;
  std::optional<BuildSummary> build;
  /// What the build found of the probes, such as one that can only read a constant.
  std::optional<std::vector<std::string>> notes;
  std::optional<std::vector<std::string>> measuredCost;
  std::string next;
  friend bool operator==(const AnalyzerConfiguration&, const AnalyzerConfiguration&) = default;
};

struct CapturedProbe {
  std::string path;
  std::int64_t width = 0;
  std::string atTrigger;
  std::int64_t changes = 0;
  std::vector<std::string> aroundTrigger;
  friend bool operator==(const CapturedProbe&, const CapturedProbe&) = default;
};

struct CaptureSummary {
  std::string vcd;
  std::int64_t samples = 0;
  std::int64_t triggerSample = 0;
  std::string trigger;
  std::string clock;
  std::optional<double> samplePeriodNs;
  std::optional<std::int64_t> sampleEvery;
  std::optional<std::string> storedWhen;
  std::vector<CapturedProbe> probes;
  friend bool operator==(const CaptureSummary&, const CaptureSummary&) = default;
};

/// "state equals 300", "u_uart.rx falling": the value always in decimal.
std::string triggerText(const LogicAnalyzerSettings::Trigger& trigger);
/// The agent's sentence for a settings issue.
std::string analyzerProblemText(const LogicAnalyzerSettings::Issue& issue);
/// "1024 samples cover 10.24 µs", the store-condition sentence, or none
/// without the clock's frequency.
std::optional<std::string> analyzerWindowText(const LogicAnalyzerSettings& settings, std::optional<double> clockHz);
/// "24 bits × 1024 samples: 2 of 30 block RAMs".
std::string analyzerCostText(std::int64_t bits, std::int64_t depth, const LogicAnalyzerSettings::MemoryFigure& memory);
/// "LUT4 +412", "DSP -1".
std::vector<std::string> measuredCostTexts(const std::vector<LogicAnalyzerOverhead::Difference>& differences);
/// The capture's summary, with `halfWidth` samples either side of the trigger.
CaptureSummary captureSummary(const LACapture& capture, const std::string& vcd, std::int64_t halfWidth,
                              ValueFormat::Radix radix);

void readJson(JsonIn& in, AnalyzerProbe& value);
void writeJson(JsonOut& out, const AnalyzerProbe& value);
void readJson(JsonIn& in, AnalyzerConfiguration& value);
void writeJson(JsonOut& out, const AnalyzerConfiguration& value);
void readJson(JsonIn& in, CapturedProbe& value);
void writeJson(JsonOut& out, const CapturedProbe& value);
void readJson(JsonIn& in, CaptureSummary& value);
void writeJson(JsonOut& out, const CaptureSummary& value);

}  // namespace quarnel::AgentSummary
