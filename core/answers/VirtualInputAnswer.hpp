#pragma once
// What vin_configure and vin_set answer: the configured inputs with their
// widths and defaults, the problems in the agent's words, the build and
// the next step; and the values the chip holds after a drive.

#include "answers/BuildSummary.hpp"
#include "instruments/VirtualInputLayout.hpp"
#include "instruments/VirtualInputSettings.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quarnel::AgentSummary {

struct VirtualInputSetting {
  std::string path;
  std::optional<std::int64_t> width;
  std::uint64_t defaultValue = 0;
  std::string defaultFrom;  ///< "set", "source" or "zero"
  friend bool operator==(const VirtualInputSetting&, const VirtualInputSetting&) = default;
};

struct VirtualInputConfiguration {
  std::vector<VirtualInputSetting> inputs;
  std::optional<std::string> clock;
  std::vector<std::string> problems;
  std::optional<BuildSummary> build;
  std::string next;
  friend bool operator==(const VirtualInputConfiguration&, const VirtualInputConfiguration&) = default;
};

struct VirtualInputValue {
  std::string path;
  std::int64_t width = 0;
  std::uint64_t value = 0;
  std::string hex;  ///< "0x1F"; "0x0"
  std::uint64_t defaultValue = 0;
  friend bool operator==(const VirtualInputValue&, const VirtualInputValue&) = default;
};

struct VirtualInputValues {
  std::vector<VirtualInputValue> values;
  std::int64_t writes = 0;
  std::optional<std::vector<std::string>> pulsed;
  friend bool operator==(const VirtualInputValues&, const VirtualInputValues&) = default;
};

/// One per input of the layout, in its order; a value the read-back lacks
/// reads 0, and `pulsed` lists the pulsed inputs in the layout's order.
VirtualInputValues virtualInputValues(std::int64_t writes, const std::map<std::string, std::uint64_t>& values,
                                      const std::vector<VirtualInputLayout::Input>& inputs,
                                      const std::set<std::string>& pulsed);
/// The agent's sentence for a settings issue.
std::string virtualInputProblemText(const VirtualInputSettings::Issue& issue);

void readJson(JsonIn& in, VirtualInputSetting& value);
void writeJson(JsonOut& out, const VirtualInputSetting& value);
void readJson(JsonIn& in, VirtualInputConfiguration& value);
void writeJson(JsonOut& out, const VirtualInputConfiguration& value);
void readJson(JsonIn& in, VirtualInputValue& value);
void writeJson(JsonOut& out, const VirtualInputValue& value);
void readJson(JsonIn& in, VirtualInputValues& value);
void writeJson(JsonOut& out, const VirtualInputValues& value);

}  // namespace quarnel::AgentSummary
