#pragma once
// What yosys measured of a generated block, as the generator tools report
// it: the block-RAM cost of memories, FIFOs and ROMs, and the sentence of
// an estimate that couldn't be made.

#include "generation/memories/MemoryGenerator.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>

namespace quarnel::AgentSummary {

struct MemoryCost {
  double blockRAMs = 0;
  std::optional<std::int64_t> available;
  std::map<std::string, std::int64_t> cells;
  std::int64_t fabricCells = 0;
  bool inLUTs = false;  ///< no block RAM and at least one logic cell
  friend bool operator==(const MemoryCost&, const MemoryCost&) = default;
};

MemoryCost memoryCost(const MemoryGenerator::Estimate& estimate);

/// "Yosys couldn't measure it: …", or for a missing tool "<tool> wasn't
/// found; the user installs the toolchain in Settings > Toolchains."
std::string estimateProblemText(const MemoryGenerator::EstimateFailure& failure);

void readJson(JsonIn& in, MemoryCost& value);
void writeJson(JsonOut& out, const MemoryCost& value);

}  // namespace quarnel::AgentSummary
