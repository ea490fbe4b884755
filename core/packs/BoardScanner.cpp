#include "packs/BoardScanner.hpp"

#include "support/Files.hpp"
#include "support/TextCompare.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t boardFileLimit = 10 * 1024 * 1024;

// The direct entries of a folder that pass `keep`, hidden ones left out,
// in the order a file browser shows them; none when it can't be listed.
template <class Keep>
std::vector<fs::path> listed(const fs::path& folder, Keep keep) {
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (!it->path().filename().string().starts_with('.') && keep(*it)) found.push_back(it->path());
  std::ranges::sort(found, [](const fs::path& a, const fs::path& b) {
    return naturalLess(a.filename().string(), b.filename().string());
  });
  return found;
}

struct Stored {
  BoardLibrary::Entry entry;
  bool fromPack = true;
  BoardScanner::Origin origin;
};

// Stores a board under its id unless the database doesn't offer its target.
std::optional<BoardScanner::Problem> store(BoardDefinition board, BoardScanner::Origin origin, bool fromPack,
                                           const DeviceDatabase* database, std::map<std::string, Stored>& stored) {
  if (database && !board.target.issues(*database).empty())
    return BoardScanner::Problem{BoardScanner::Problem::UnknownTarget{origin.url, board.target}};
  auto id = board.id;
  stored[id] = Stored{{std::move(board)}, fromPack, std::move(origin)};
  return std::nullopt;
}

std::optional<BoardScanner::Problem> readUserBoard(const fs::path& file, const DeviceDatabase* database,
                                                   std::map<std::string, Stored>& stored) {
  using LoadError = BoardDefinition::LoadError;
  auto bytes = readFileLimited(file, boardFileLimit);
  if (!bytes) {
    const auto reason = std::holds_alternative<FileError>(bytes.error())
                            ? std::get<FileError>(bytes.error()).message()
                            : file.string() + " is larger than 10 MB.";
    return BoardScanner::Problem{BoardScanner::Problem::Board{file, LoadError{LoadError::Invalid{reason}}}};
  }
  auto board = BoardDefinition::load(*bytes);
  if (!board) return BoardScanner::Problem{BoardScanner::Problem::Board{file, board.error()}};
  return store(std::move(*board), {{BoardScanner::Source::User{}}, file}, false, database, stored);
}

}  // namespace

BoardScanner::Locations BoardScanner::forUser(const UserFolders& folders) {
  Locations locations;
  locations.builtInPacks =
      listed(resourcesFolder() / "packs", [](const fs::directory_entry& entry) {
        return entry.is_directory() || PackLoader::isArchive(entry.path());
      });
  locations.installedPacks = folders.data / "Packages";
  locations.userBoards = folders.data / "Boards";
  return locations;
}

BoardScanner::Result BoardScanner::scan(const Locations& locations, const DeviceDatabase* database) {
  Result result;
  const auto loaded = PackLoader::loadPacks({locations.builtInPacks, locations.installedPacks});
  for (const auto& problem : loaded.problems)
    result.problems.push_back({Problem::Pack{problem.location, problem.failure}});
  std::map<std::string, Stored> stored;
  for (const auto& pack : loaded.packs) {
    const auto& manifest = pack.pack.manifest;
    Source source{Source::Installed{manifest.id, manifest.version}};
    if (pack.builtIn) source.value = Source::BuiltIn{manifest.id, manifest.version};
    for (const auto& board : pack.pack.boards)
      if (auto problem = store(board.board, {source, board.url}, true, database, stored))
        result.problems.push_back(std::move(*problem));
  }
  if (locations.userBoards)
    for (const auto& file : listed(*locations.userBoards, [](const fs::directory_entry& entry) {
           return entry.path().extension() == ".fpgaboard";
         }))
      if (auto problem = readUserBoard(file, database, stored)) result.problems.push_back(std::move(*problem));

  std::vector<Stored> sorted;
  for (auto& [id, entry] : stored) {
    result.origins.emplace(id, entry.origin);
    sorted.push_back(std::move(entry));
  }
  std::ranges::stable_sort(sorted, [](const Stored& a, const Stored& b) {
    const auto& x = a.entry.board;
    const auto& y = b.entry.board;
    return x.vendor == y.vendor ? naturalLess(x.name, y.name) : naturalLess(x.vendor, y.vendor);
  });
  std::set<std::string> replacedIDs;
  for (const auto& item : sorted)
    for (const auto& id : item.entry.board.replaces)
      if (id != item.entry.board.id) replacedIDs.insert(id);
  for (auto& item : sorted)
    (item.fromPack && replacedIDs.contains(item.entry.board.id) ? result.library.replaced : result.library.entries)
        .push_back(std::move(item.entry));
  return result;
}

}  // namespace quarnel
