/*
 * Holds one finished scan of the board folders and answers every lookup from it. The constructor
 * and reload() put a whole new result into `contents` and leave the old one unchanged, so a reader
 * still holding it sees consistent data. A successful save goes through reload(); without a device
 * database no folder is scanned.
 */
#include "workspace/BoardStore.hpp"

namespace quarnel {

// `contents` starts as an empty result, not a null pointer, because library() and entries()
// dereference it unchecked.
BoardStore::BoardStore(BoardScanner::Locations locations, const DeviceDatabase* database)
    : contents(std::make_shared<const BoardScanner::Result>()), locations_(std::move(locations)), database_(database) {
  if (database_) contents.set(std::make_shared<const BoardScanner::Result>(BoardScanner::scan(locations_)));
}

std::vector<BoardStore::Entry> BoardStore::entries(bool withReplaced) const {
  const auto& scanned = **contents;
  std::vector<Entry> found;
  const auto add = [&](const std::vector<BoardLibrary::Entry>& list) {
    for (const auto& entry : list) {
      // A board without a recorded origin is still listed, with an empty source and path.
      const auto origin = scanned.origins.find(entry.board.id);
      found.push_back(origin == scanned.origins.end()
                          ? Entry{entry.board, {}, {}}
                          : Entry{entry.board, origin->second.source, origin->second.url});
    }
  };
  add(scanned.library.entries);
  if (withReplaced) add(scanned.library.replaced);
  return found;
}

std::optional<BoardStore::Entry> BoardStore::entryWithID(std::string_view id) const {
  for (auto& entry : entries())
    if (entry.board.id == id) return std::move(entry);
  return std::nullopt;
}

std::expected<std::filesystem::path, UserBoards::Failure> BoardStore::save(
    const BoardDefinition& board, const std::optional<std::filesystem::path>& original) {
  if (!locations_.userBoards)
    return std::unexpected(UserBoards::Failure{UserBoards::Failure::FileSystem{"No folder for user boards."}});
  auto saved = UserBoards::save(board, *locations_.userBoards, original);
  // A failed write leaves the last scan and the revision as they were.
  if (saved) reload();
  return saved;
}

void BoardStore::reload() {
  if (!database_) return;
  // Libraries hold a few hundred boards at most: read at once, on the
  // caller's thread.
  auto scanned = std::make_shared<const BoardScanner::Result>(BoardScanner::scan(locations_));
  // Raised before `contents` is set, so an observer told of the new scan already reads the new
  // revision.
  ++revision_;
  contents.set(std::move(scanned));
}

}  // namespace quarnel
