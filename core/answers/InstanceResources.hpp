#pragma once
// An instance's cells as an agent reads them, with its share of the chip.

#include "flow/InstanceUsage.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <optional>

namespace quarnel::AgentSummary {

/// Percent of the chip, one decimal.
struct ChipPercent {
  std::optional<double> lut;
  std::optional<double> ff;
  std::optional<double> bram;
  std::optional<double> dsp;
  friend bool operator==(const ChipPercent&, const ChipPercent&) = default;
};

struct InstanceResources {
  std::int64_t lut = 0;
  std::int64_t ff = 0;
  std::optional<std::int64_t> carry;
  std::optional<std::int64_t> bram;
  std::optional<std::int64_t> bramHalves;
  std::optional<std::int64_t> dsp;
  std::optional<ChipPercent> chipPercent;
  friend bool operator==(const InstanceResources&, const InstanceResources&) = default;
};

/// Zero counts and shares of a kind the instance doesn't use are left out.
InstanceResources instanceResources(const InstanceUsage::Counts& counts,
                                    const std::optional<InstanceUsage::Capacity>& capacity);

void readJson(JsonIn& in, ChipPercent& value);
void writeJson(JsonOut& out, const ChipPercent& value);
void readJson(JsonIn& in, InstanceResources& value);
void writeJson(JsonOut& out, const InstanceResources& value);

}  // namespace quarnel::AgentSummary
