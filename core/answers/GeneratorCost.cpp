#include "answers/GeneratorCost.hpp"

namespace quarnel::AgentSummary {

MemoryCost memoryCost(const MemoryGenerator::Estimate& estimate) {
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
