/*
 * Keeps build runs as one JSON file each in a folder and prunes the oldest when a run is saved.
 * Saving writes the new record first, then reads the folder back newest first and drops what lies
 * past the limit. Loading goes through the same reading, so both work on the same order. The
 * folder itself is the only state; there is no index to keep in step.
 */
#include "build/RunHistory.hpp"

#include <algorithm>

namespace quarnel {

namespace {

struct StoredRun {
  BuildRun run;
  std::string fileName;
  fs::file_time_type modified;
};

std::vector<StoredRun> loadStored(const fs::path& folder) {
  std::vector<StoredRun> stored;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  // A folder that can't be opened sets ec at once, so the result is an empty list, not an error. A
  // failure part way ends the walk with what was read so far.
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.ends_with(".json")) continue;
    const auto text = readFile(it->path());
    if (!text) continue;
    auto run = decodeJsonText<BuildRun>(*text, DateStrategy::iso8601);
    if (!run) continue;
    std::error_code timeError;
    auto modified = fs::last_write_time(it->path(), timeError);
    // Without a readable time the run sorts last among those with the same start.
    if (timeError) modified = fs::file_time_type::min();
    stored.push_back({std::move(*run), name, modified});
  }
  std::stable_sort(stored.begin(), stored.end(), [](const StoredRun& a, const StoredRun& b) {
    if (a.run.started != b.run.started) return a.run.started > b.run.started;
    return a.modified > b.modified;
  });
  return stored;
}

/// Removes a dropped run's record and log folder, but only when the file
/// it was read from carries its id: a copied or renamed record must never
/// take the files of another run with it.
void remove(const fs::path& folder, const StoredRun& stored) {
  const std::string id = stored.run.id.lowerText();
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
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(Failure{FileError{folder.string(), ec}});
  auto text = writeJsonText(encodeJson(run, DateStrategy::iso8601), JsonLayout::pretty);
  if (!text) return std::unexpected(Failure{text.error()});
  if (auto written = writeFileAtomically(folder / (run.id.lowerText() + ".json"), *text); !written)
    return std::unexpected(Failure{written.error()});
  const auto stored = loadStored(folder);
  // The list is newest first: with a limit of 20 and 22 stored runs, indices 20 and 21 go. A
  // negative limit counts as 0.
  for (std::size_t i = static_cast<std::size_t>(std::max(limit, 0)); i < stored.size(); ++i) remove(folder, stored[i]);
  return {};
}

std::vector<BuildRun> RunHistory::loadRuns() const {
  std::vector<BuildRun> runs;
  for (auto& stored : loadStored(folder)) runs.push_back(std::move(stored.run));
  return runs;
}

}  // namespace quarnel
