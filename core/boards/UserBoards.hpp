#pragma once
// The user's own board files: one "<id>.fpgaboard" per board in the
// user's Boards folder, written whole and atomically.

#include "boards/BoardDefinition.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace quarnel {

struct UserBoards {
  struct Failure {
    struct InvalidID { std::string id; friend bool operator==(const InvalidID&, const InvalidID&) = default; };
    struct IDInUse { std::string id; friend bool operator==(const IDInUse&, const IDInUse&) = default; };
    struct FileSystem { std::string description; friend bool operator==(const FileSystem&, const FileSystem&) = default; };
    std::variant<InvalidID, IDInUse, FileSystem> value;

    /// One sentence for the user; a failed removal reads as a failed save.
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// Writes the board as "<id>.fpgaboard" in the folder (made when
  /// missing). Another file already holding that name is never replaced;
  /// the original, when another file, is removed after the write.
  static std::expected<std::filesystem::path, Failure> save(const BoardDefinition& board,
                                                            const std::filesystem::path& folder,
                                                            const std::optional<std::filesystem::path>& original);
  static std::expected<void, Failure> remove(const std::filesystem::path& file);
};

}  // namespace quarnel
