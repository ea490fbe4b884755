/*
 * Stores each run as a JSON record below build/.reports and trims the folder after each successful
 * save. Builds and programming runs use separate folders through the same save, so each kind has
 * its own limit of 20.
 */
#include "flow/RunHistory.hpp"

#include "flow/StoredRecords.hpp"

#include <algorithm>

namespace quarnel {

namespace {

using StoredRun = StoredRecord<BuildRun>;

/// Removes a dropped run's record and log folder, but only when the file
/// it was read from carries its id: a copied or renamed record must never
/// take the files of another run with it.
void remove(const RunHistory& history, const StoredRun& stored) {
  const std::string id = stored.record.id.lowerText();
  // A copy named "old.json" fails this test, so neither it nor the log folder of its id is
  // touched.
  if (stored.fileName != id + ".json") return;
  const auto boundary = history.boundary();
  (void)boundary.remove(history.folder / stored.fileName);
  (void)boundary.removeAll(history.folder / id);
}

}  // namespace

RunHistory RunHistory::forProject(const fs::path& projectFolder) {
  return RunHistory{projectFolder / "build" / ".reports", 20, projectFolder};
}

RunHistory RunHistory::forProgramming(const fs::path& projectFolder) {
  return RunHistory{forProject(projectFolder).folder / "program", 20, projectFolder};
}

std::string RunHistory::programmingLogPath(const Uuid& id) {
  return "build/.reports/program/" + id.lowerText() + "/program.log";
}

BuildRun RunHistory::saveProgramming(const fs::path& projectFolder, const Uuid& id, const std::optional<BuildRun>& built,
                                     BuildReport report, const std::function<void(const std::string&)>& warn) {
  BuildRun record;
  record.id = id;
  record.started = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  // Without a known build, project, target and toolchain keep their default values.
  if (built) {
    record.project = built->project;
    record.target = built->target;
    record.toolchain = built->toolchain;
  }
  record.reports.push_back(std::move(report));
  // The warning is added after the failed save, so it exists in the returned record and not on
  // disk.
  if (!forProgramming(projectFolder).save(record)) {
    const std::string text = "Quarnel couldn't save this programming run in the run history build/.reports/program.";
    record.reports.back().diagnostics.push_back(
        {BuildDiagnostic::Severity::warning, text, std::nullopt, std::nullopt, std::nullopt, "Quarnel", std::nullopt});
    if (warn) warn(text);
  }
  return record;
}

std::expected<void, RunHistory::Failure> RunHistory::save(const BuildRun& run) const {
  if (auto written = writeStoredRecord(boundary(), folder, run); !written)
    return std::unexpected(std::visit([](const auto& error) { return Failure{error}; }, written.error()));
  const auto stored = loadStoredRecords<BuildRun>(folder);
  // Records come most recent first, so those from index limit on are the oldest: with 22 records
  // and a limit of 20, indexes 20 and 21 go. A negative limit counts as 0 and removes the new run
  // too.
  for (std::size_t i = static_cast<std::size_t>(std::max(limit, 0)); i < stored.size(); ++i) remove(*this, stored[i]);
  return {};
}

std::vector<BuildRun> RunHistory::loadRuns() const {
  std::vector<BuildRun> runs;
  for (auto& stored : loadStoredRecords<BuildRun>(folder)) runs.push_back(std::move(stored.record));
  return runs;
}

}  // namespace quarnel
