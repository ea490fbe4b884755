/*
 * Keeps one JSON record per project folder of the files its simulation runs made, beneath the data
 * folder. record() loads the earlier list, merges the new files into it, trims it and writes the
 * whole record back, while load() hands a list out only if its schema, identity and real path all
 * match the folder as it is now. Both find the file through recordPath(), so they agree on its
 * name.
 */
#include "simulation/SimulationOutputs.hpp"

#include "support/Files.hpp"
#include "support/FolderIdentity.hpp"
#include "support/Json.hpp"
#include "support/JsonText.hpp"
#include "support/Sha256.hpp"

#include <algorithm>

namespace quarnel {

void readJson(JsonIn& in, WriteWall::MadeOutput& output) {
  in.required("path", output.path);
  in.required("device", output.device);
  in.required("inode", output.inode);
  in.fallback("born", output.born);
}

void writeJson(JsonOut& out, const WriteWall::MadeOutput& output) {
  out.put("path", output.path);
  out.put("device", output.device);
  out.put("inode", output.inode);
  out.put("born", output.born);
}

namespace {

// At most this many are kept: the oldest give way.
constexpr std::size_t keptOutputs = 4096;
constexpr std::int64_t recordLimit = 4 * 1024 * 1024;

struct OutputsRecord {
  std::int64_t schema = 1;
  std::string folder;  ///< the project folder's real path
  std::string identity;  ///< FolderIdentity of it when recorded
  std::vector<WriteWall::MadeOutput> outputs;
};

void readJson(JsonIn& in, OutputsRecord& record) {
  in.required("schema", record.schema);
  in.required("folder", record.folder);
  in.required("identity", record.identity);
  in.fallback("outputs", record.outputs);
}

void writeJson(JsonOut& out, const OutputsRecord& record) {
  out.put("schema", record.schema);
  out.put("folder", record.folder);
  out.put("identity", record.identity);
  out.put("outputs", record.outputs);
}

}  // namespace

std::filesystem::path SimulationOutputs::recordPath(const std::filesystem::path& dataFolder,
                                                    const std::filesystem::path& folder) {
  // Hashing the canonical path gives a file name of fixed length without separators, whatever the
  // folder is called.
  return dataFolder / "SimulationOutputs" / (Sha256::of(canonicalPath(folder)) + ".json");
}

std::vector<WriteWall::MadeOutput> SimulationOutputs::load(const std::filesystem::path& dataFolder,
                                                           const std::filesystem::path& folder) {
  const auto text = readFileLimited(recordPath(dataFolder, folder), recordLimit);
  // The schema is probed before the decode, so a record of another schema gives an empty list and
  // is never read through these fields.
  if (!text || probeSchemaText(*text).value_or(0) != 1) return {};
  auto record = decodeJsonText<OutputsRecord>(*text);
  const auto identity = folderIdentity(folder);
  // An empty identity is refused by itself, since an empty one on both sides would otherwise
  // compare as equal.
  if (!record || identity.empty() || record->identity != identity || record->folder != canonicalPath(folder)) return {};
  return std::move(record->outputs);
}

std::expected<void, FileError> SimulationOutputs::record(const std::filesystem::path& dataFolder,
                                                         const std::filesystem::path& folder,
                                                         const std::vector<WriteWall::MadeOutput>& made) {
  if (made.empty()) return {};
  // A record that load() turns down counts as empty here, so the write below replaces it with one
  // holding just the new files.
  OutputsRecord record{1, canonicalPath(folder), folderIdentity(folder), load(dataFolder, folder)};
  for (const auto& output : made) {
    // Erasing before appending keeps one entry per path and moves a remade file to the newest end,
    // the order the trimming below relies on.
    std::erase_if(record.outputs, [&](const WriteWall::MadeOutput& known) { return known.path == output.path; });
    record.outputs.push_back(output);
  }
  // With 4100 entries the first 4 are erased and the newest 4096 stay.
  if (record.outputs.size() > keptOutputs)
    record.outputs.erase(record.outputs.begin(), record.outputs.end() - std::ptrdiff_t(keptOutputs));
  const auto path = recordPath(dataFolder, folder);
  const auto text = prettyJSONText(record, DateStrategy::iso8601);
  if (!text) return std::unexpected(FileError{path.string(), std::make_error_code(std::errc::invalid_argument)});
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);  // writes: Quarnel's data folder
  return writeFileAtomically(path, *text);  // writes: the record in Quarnel's data folder
}

}  // namespace quarnel
