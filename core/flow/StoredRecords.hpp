#pragma once
// The "<id>.json" records of a history folder, read all or nothing.

#include "support/Date.hpp"
#include "support/Files.hpp"
#include "support/FolderBoundary.hpp"
#include "support/Json.hpp"
#include "support/JsonText.hpp"
#include "support/Uuid.hpp"

#include <expected>
#include <variant>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace quarnel {

template <class Record>
struct StoredRecord {
  Record record;
  std::string fileName;
  std::filesystem::file_time_type modified;
};

/// The readable records of the folder's ".json" files (ISO 8601 dates),
/// newest `started` first, then newest file first. Unreadable folders and
/// files give nothing.
template <class Record>
std::vector<StoredRecord<Record>> loadStoredRecords(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::vector<StoredRecord<Record>> stored;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.ends_with(".json")) continue;
    const auto text = readFile(it->path());
    if (!text) continue;
    auto record = decodeJsonText<Record>(*text, DateStrategy::iso8601);
    if (!record) continue;
    std::error_code timeError;
    auto modified = fs::last_write_time(it->path(), timeError);
    if (timeError) modified = fs::file_time_type::min();
    stored.push_back({std::move(*record), name, modified});
  }
  std::stable_sort(stored.begin(), stored.end(), [](const auto& a, const auto& b) {
    if (a.record.started != b.record.started) return a.record.started > b.record.started;
    return a.modified > b.modified;
  });
  return stored;
}

/// Reads a record's "id" (UUID text) and "started" (ISO 8601 in whole
/// seconds: a fraction would not survive the round trip, so it does not
/// read). Returns false, with the reader failed, when either is wrong.
bool readRecordStart(JsonIn& in, Uuid& id, Date& started);

/// Writes the record as "<id in lower case>.json" into the folder (created
/// when missing), beneath the project folder of `boundary`: pretty,
/// ISO 8601 dates, no final line feed.
template <class Record>
std::expected<void, std::variant<FileError, JsonWriteError>> writeStoredRecord(const FolderBoundary& boundary,
                                                                               const std::filesystem::path& folder,
                                                                               const Record& record) {
  auto text = writeJsonText(encodeJson(record, DateStrategy::iso8601), JsonLayout::pretty);
  if (!text) return std::unexpected(text.error());
  if (auto written = boundary.writeFile(folder / (record.id.lowerText() + ".json"), *text); !written)
    return std::unexpected(written.error());
  return {};
}

}  // namespace quarnel
