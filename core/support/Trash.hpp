#pragma once
// The user's freedesktop Trash: a file or folder moved into it can be put
// back from the file manager. Nothing is ever deleted instead.

#include "support/Failure.hpp"
#include "support/FolderBoundary.hpp"

#include <expected>
#include <filesystem>

namespace quarnel {

struct Trash {
  /// The home trash: "Trash" beside Quarnel's data folder ($XDG_DATA_HOME).
  static std::filesystem::path homeFolder();

  /// Moves `item`, beneath `boundary`'s folder (a link is moved as the
  /// link; a link out of the folder on the way refuses the move), into
  /// `trash`'s "files" with its ".trashinfo" record in "info"; a name
  /// already there gets a number. Fails without deleting anything when the
  /// item can't be renamed into the trash (another file system, say).
  /// Returns the new place.
  static std::expected<std::filesystem::path, FileError> move(const FolderBoundary& boundary,
                                                              const std::filesystem::path& item,
                                                              const std::filesystem::path& trash = homeFolder());
  /// Puts an item `move` trashed back at `original` beneath `boundary`'s
  /// folder, never over another entry, and drops its ".trashinfo" record.
  static std::expected<void, FileError> putBack(const std::filesystem::path& trashed, const FolderBoundary& boundary,
                                                const std::filesystem::path& original,
                                                const std::filesystem::path& trash = homeFolder());
};

}  // namespace quarnel
