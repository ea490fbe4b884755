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
#include <string_view>
#include <vector>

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

/// The cost part of a FIFO's, memory's or ROM's answer.
struct BlockCost {
  std::optional<MemoryCost> cost;
  std::optional<std::string> problem;
  std::vector<std::string> notes;
  friend bool operator==(const BlockCost&, const BlockCost&) = default;
};

/// How one kind of block words the notes of its cost.
struct BlockCostWording {
  std::string_view noun;          ///< "a FIFO", "a memory", "an image"
  std::string_view overCapacity;  ///< what follows "than the part has (N)": "." or a hint
  std::string_view counted;       ///< the note of a cost counted from Intel's M9K sizes; empty where it can't be
  std::string_view vendorBuild;   ///< what follows "Estimated with Yosys; <vendor tool>"; empty for no note
};

/// The measured cost with its notes, or the sentence of an estimate that
/// failed; nothing when no estimate was asked for. `vendorTool` names the
/// tool that builds the design when it isn't yosys.
BlockCost blockCostSummary(const std::optional<MemoryGenerator::EstimateResult>& estimate,
                           const BlockCostWording& wording,
                           const std::optional<std::string>& vendorTool = std::nullopt);

void readJson(JsonIn& in, MemoryCost& value);
void writeJson(JsonOut& out, const MemoryCost& value);

}  // namespace quarnel::AgentSummary
