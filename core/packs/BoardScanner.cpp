/*
 * Collects board definitions from packs and from the user's folder into one library, along with
 * the problems met on the way. Boards gather in a map keyed by id, packs first and user files
 * last, so a user's board takes the place of a pack's board with the same id. The map is then
 * sorted for display and split into current and replaced boards. A pack or file that fails adds a
 * problem and the scan goes on.
 */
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
  // The error code overloads are used so that a listing failure ends the loop rather than
  // throwing; entries found before it are kept.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (!it->path().filename().string().starts_with('.') && keep(*it)) found.push_back(it->path());
  // A directory lists its entries in no fixed order. Sorting makes scans repeatable, which matters
  // when two files carry the same id and the later one wins.
  std::ranges::sort(found, [](const fs::path& a, const fs::path& b) {
    return naturalLess(a.filename().string(), b.filename().string());
  });
  return found;
}

// Stores a board under its id, with its issues, unless the database
// doesn't offer its target.
std::optional<BoardScanner::Problem> store(BoardDefinition board, BoardLibrary::Source source,
                                           const std::filesystem::path& url, const DeviceDatabase* database,
                                           std::map<std::string, BoardLibrary::Entry>& stored) {
  auto issues = BoardIssue::of(board, database);
  // A board with an unknown target is reported and not stored, so an earlier board with its id
  // stays in place. Other issues travel with the stored entry.
  if (std::ranges::any_of(issues, [](const BoardIssue& issue) {
        return std::holds_alternative<BoardIssue::Target>(issue.value);
      }))
    return BoardScanner::Problem{BoardScanner::Problem::UnknownTarget{url, board.target}};
  // The id is copied first because the board is moved into the entry on the next line. An entry
  // already under that id is overwritten without a problem being reported.
  auto id = board.id;
  stored[id] = BoardLibrary::Entry{std::move(board), std::move(source), url, std::move(issues)};
  return std::nullopt;
}

std::optional<BoardScanner::Problem> readUserBoard(const fs::path& file, const DeviceDatabase* database,
                                                   std::map<std::string, BoardLibrary::Entry>& stored) {
  using LoadError = BoardDefinition::LoadError;
  auto bytes = readFileLimited(file, boardFileLimit);
  if (!bytes) {
    // An error that isn't a FileError means the limit was exceeded. The size in this text is
    // written by hand, so change it together with boardFileLimit.
    const auto reason = std::holds_alternative<FileError>(bytes.error())
                            ? std::get<FileError>(bytes.error()).message()
                            : file.string() + " is larger than 10 MB.";
    return BoardScanner::Problem{BoardScanner::Problem::Board{file, LoadError{LoadError::Invalid{reason}}}};
  }
  auto board = BoardDefinition::load(*bytes);
  if (!board) return BoardScanner::Problem{BoardScanner::Problem::Board{file, board.error()}};
  return store(std::move(*board), {BoardLibrary::Source::User{}}, file, database, stored);
}

}  // namespace

// Built-in packs are listed one by one here, whereas the installed packs and user boards are
// passed on as folders and read during the scan.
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
  std::map<std::string, BoardLibrary::Entry> stored;
  for (const auto& pack : loaded.packs) {
    const auto& manifest = pack.pack.manifest;
    Source source{Source::Installed{manifest.id, manifest.version}};
    if (pack.builtIn) source.value = Source::BuiltIn{manifest.id, manifest.version};
    for (const auto& board : pack.pack.boards)
      if (auto problem = store(board.board, source, board.url, database, stored))
        result.problems.push_back(std::move(*problem));
  }
  // Must follow the packs, since the last board stored under an id wins. Without a user folder
  // this step is skipped.
  if (locations.userBoards)
    for (const auto& file : listed(*locations.userBoards, [](const fs::directory_entry& entry) {
           // The match is exact and case-sensitive: "a.FPGABOARD" is passed over.
           return entry.path().extension() == ".fpgaboard";
         }))
      if (auto problem = readUserBoard(file, database, stored)) result.problems.push_back(std::move(*problem));

  std::vector<BoardLibrary::Entry> sorted;
  for (auto& [id, entry] : stored) sorted.push_back(std::move(entry));
  // The map hands its entries over in id order and the sort is stable, so boards with the same
  // vendor and name stay ordered by id.
  std::ranges::stable_sort(sorted, [](const BoardLibrary::Entry& a, const BoardLibrary::Entry& b) {
    const auto& x = a.board;
    const auto& y = b.board;
    return x.vendor == y.vendor ? naturalLess(x.name, y.name) : naturalLess(x.vendor, y.vendor);
  });
  // All ids are gathered before any entry is placed, because a board may sort ahead of the one
  // that replaces it. A board naming its own id is ignored, or it would retire itself.
  std::set<std::string> replacedIDs;
  for (const auto& entry : sorted)
    for (const auto& id : entry.board.replaces)
      if (id != entry.board.id) replacedIDs.insert(id);
  // User boards stay current even when named. If pack board B replaces A and C replaces B, both A
  // and B go to the replaced list, as a replaced board's own claims still count.
  for (auto& entry : sorted)
    (!entry.source.isUser() && replacedIDs.contains(entry.board.id) ? result.library.replaced : result.library.entries)
        .push_back(std::move(entry));
  return result;
}

}  // namespace quarnel
