/*
 * Turns a block-RAM estimate into the cost part of an answer. blockCostSummary takes the estimate
 * apart and ends in one of three states: empty, a problem sentence from estimateProblemText, or a
 * cost from memoryCost with notes worded by the caller's BlockCostWording. The JSON pair reads and
 * writes the cost alone, under the same keys.
 */
#include "answers/GeneratorCost.hpp"

#include <fmt/format.h>

namespace quarnel::AgentSummary {

MemoryCost memoryCost(const MemoryGenerator::Estimate& estimate) {
  // Zero blocks with 40 fabric cells sets inLUTs; zero blocks with zero fabric cells leaves it
  // false.
  return {estimate.blocks, estimate.available, estimate.cells, estimate.fabricCells,
          estimate.blocks == 0 && estimate.fabricCells >= 1};
}

std::string estimateProblemText(const MemoryGenerator::EstimateFailure& failure) {
  if (const auto* missing = std::get_if<MemoryGenerator::EstimateFailure::ToolMissing>(&failure.value))
    return missing->tool + " wasn't found; the user installs the toolchain in Settings > Toolchains.";
  if (const auto* failed = std::get_if<MemoryGenerator::EstimateFailure::Failed>(&failure.value))
    return "Yosys couldn't measure it: " + failed->text;
  return "Yosys couldn't measure it: " + failure.message();
}

BlockCost blockCostSummary(const std::optional<MemoryGenerator::EstimateResult>& estimate,
                           const BlockCostWording& wording, const std::optional<std::string>& vendorTool) {
  BlockCost summary;
  if (!estimate) return summary;
  // The outer optional says whether there is an estimate, the inner result whether it succeeded;
  // both are checked before `**estimate` reads the value.
  if (!*estimate) {
    summary.problem = estimateProblemText(estimate->error());
    return summary;
  }
  const auto& measured = **estimate;
  summary.cost = memoryCost(measured);
  if (summary.cost->inLUTs)
    summary.notes.push_back(fmt::format("Yosys puts {} this small into LUTs, not block RAM.", wording.noun));
  if (measured.available && measured.blocks > double(*measured.available))
    summary.notes.push_back(
        fmt::format("It needs more block RAM than the part has ({}){}", *measured.available, wording.overCapacity));
  // A counted cost takes precedence: the vendor sentence needs a cost that wasn't counted, or a
  // wording without text for one.
  if (measured.counted && !wording.counted.empty())
    summary.notes.emplace_back(wording.counted);
  else if (vendorTool && !wording.vendorBuild.empty())
    summary.notes.push_back("Estimated with Yosys; " + *vendorTool + std::string(wording.vendorBuild));
  return summary;
}

void readJson(JsonIn& in, MemoryCost& value) {
  in.required("blockRAMs", value.blockRAMs);
  in.optional("available", value.available);
  in.required("cells", value.cells);
  in.required("fabricCells", value.fabricCells);
  in.required("inLUTs", value.inLUTs);
}

void writeJson(JsonOut& out, const MemoryCost& value) {
  out.put("blockRAMs", value.blockRAMs);
  out.put("available", value.available);
  out.put("cells", value.cells);
  out.put("fabricCells", value.fabricCells);
  out.put("inLUTs", value.inLUTs);
}

}  // namespace quarnel::AgentSummary
