#include "simulation/SimulationHistory.hpp"

#include "flow/StoredRecords.hpp"
#include "support/Files.hpp"

#include <algorithm>

namespace quarnel {

SimulationHistory SimulationHistory::forProject(const fs::path& projectFolder) {
  return SimulationHistory{projectFolder / "build" / ".reports" / "sim", 20, projectFolder};
}

std::expected<void, SimulationHistory::Failure> SimulationHistory::save(const SimulationRun& run) const {
  if (auto written = writeStoredRecord(boundary(), folder, run); !written)
    return std::unexpected(std::visit([](const auto& error) { return Failure{error}; }, written.error()));
  prune();
  return {};
}

// A record copied under another name is left alone: removing by its id
// would take the files of the run it was copied from.
void SimulationHistory::prune() const {
  const auto stored = loadStoredRecords<SimulationRun>(folder);
  for (std::size_t i = static_cast<std::size_t>(std::max(limit, 0)); i < stored.size(); ++i) {
    const std::string id = stored[i].record.id.lowerText();
    if (stored[i].fileName != id + ".json") continue;
    const auto bounded = boundary();
    (void)bounded.remove(folder / (id + ".json"));
    (void)bounded.remove(folder / (id + ".log"));
  }
}

std::vector<SimulationRun> SimulationHistory::load() const {
  std::vector<SimulationRun> runs;
  for (auto& stored : loadStoredRecords<SimulationRun>(folder)) runs.push_back(std::move(stored.record));
  return runs;
}

}  // namespace quarnel
