#pragma once
// The application's board library as it stands, with the folders it is
// read from and where each board was found: saving a user board writes
// its file and reads the library again, so every view that follows
// `contents` sees the change.

#include "boards/UserBoards.hpp"
#include "packs/BoardScanner.hpp"
#include "support/Observed.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace quarnel {

struct DeviceDatabase;

class BoardStore {
 public:
  /// A board of the library with where it came from.
  struct Entry {
    BoardDefinition board;
    BoardScanner::Source source;
    std::filesystem::path url;  ///< the board's file
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  /// Scans at once when a database is given, else starts empty.
  BoardStore(BoardScanner::Locations locations, const DeviceDatabase* database);

  /// The last scan; replaced whole by each reload.
  Observed<std::shared_ptr<const BoardScanner::Result>, NotifyRule::always> contents;
  const BoardLibrary& library() const { return (*contents)->library; }
  /// The boards in force in library order, then (when asked) the pack
  /// boards that a newer board replaces.
  std::vector<Entry> entries(bool withReplaced = false) const;
  /// The first board in force with the id.
  std::optional<Entry> entryWithID(std::string_view id) const;

  /// Raised by one after each reload.
  std::uint64_t revision() const { return revision_; }
  const BoardScanner::Locations& locations() const { return locations_; }
  const DeviceDatabase* database() const { return database_; }

  /// Writes the board among the user's boards and reloads the library.
  std::expected<std::filesystem::path, UserBoards::Failure> save(const BoardDefinition& board,
                                                                 const std::optional<std::filesystem::path>& original);
  /// Reads every location again; does nothing without a database.
  void reload();

 private:
  BoardScanner::Locations locations_;
  const DeviceDatabase* database_;
  std::uint64_t revision_ = 0;
};

}  // namespace quarnel
