#pragma once
// What the answers of the generators whose blocks take block RAM (FIFO,
// memory, image and font ROMs) end with: what yosys measured, the file
// written, the instance, the notes and what to do next.

#include "answers/GeneratorCost.hpp"
#include "support/Json.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::AgentSummary {

struct BlockSetup {
  std::optional<MemoryCost> cost;
  std::optional<std::string> costProblem;
  std::optional<std::string> file;  ///< absent on a check
  std::string instance;
  std::optional<std::vector<std::string>> notes;  ///< absent when empty
  std::string next;
  friend bool operator==(const BlockSetup&, const BlockSetup&) = default;
};

/// Takes the cost or its problem; returns the cost's notes, which the kind
/// adds its own to.
std::vector<std::string> takeCost(BlockSetup& answer, BlockCost cost);
/// The file (none on a check), the notes (left out when there are none)
/// and the next step: "Instantiate <name><use>" once written.
void finishSetup(BlockSetup& answer, std::optional<std::string> file, std::vector<std::string> notes,
                 std::string_view name, std::string_view use);

void readJson(JsonIn& in, BlockSetup& value);
void writeJson(JsonOut& out, const BlockSetup& value);

}  // namespace quarnel::AgentSummary
