#include "flow/RunHistory.hpp"

#include "flow/StoredRecords.hpp"

#include <algorithm>

namespace quarnel {

namespace {

using StoredRun = StoredRecord<BuildRun>;

/// Removes a dropped run's record and log folder, but only when the file
/// it was read from carries its id: a copied or renamed record must never
/// take the files of another run with it.
void remove(const fs::path& folder, const StoredRun& stored) {
  const std::string id = stored.record.id.lowerText();
  if (stored.fileName != id + ".json") return;
  std::error_code ec;
  fs::remove(folder / stored.fileName, ec);
  fs::remove_all(folder / id, ec);
}

}  // namespace

RunHistory RunHistory::forProject(const fs::path& projectFolder) {
  return RunHistory{projectFolder / "build" / ".reports", 20};
}

std::expected<void, RunHistory::Failure> RunHistory::save(const BuildRun& run) const {
  if (auto written = writeStoredRecord(folder, run); !written)
    return std::unexpected(std::visit([](const auto& error) { return Failure{error}; }, written.error()));
  const auto stored = loadStoredRecords<BuildRun>(folder);
  for (std::size_t i = static_cast<std::size_t>(std::max(limit, 0)); i < stored.size(); ++i) remove(folder, stored[i]);
  return {};
}

std::vector<BuildRun> RunHistory::loadRuns() const {
  std::vector<BuildRun> runs;
  for (auto& stored : loadStoredRecords<BuildRun>(folder)) runs.push_back(std::move(stored.record));
  return runs;
}

}  // namespace quarnel
