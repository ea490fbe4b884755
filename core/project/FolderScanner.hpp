#pragma once
// The bounded scan of a project folder into a tree, and the small trees
// that the navigator shows for a group of files.

#include "project/FileNode.hpp"
#include "support/Failure.hpp"

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

struct FolderScanner {
  struct Result {
    FileNode root;
    bool isTruncated = false;  ///< the entry budget was used up
    /// The first folder of which entries were left out, when any were.
    std::optional<std::filesystem::path> stoppedIn;
    friend bool operator==(const Result&, const Result&) = default;
  };

  /// Names left out with everything below them: other tools' caches.
  static constexpr std::array<std::string_view, 3> skippedNames{"node_modules", "__pycache__", "obj_dir"};
  /// Entries per scan, files and folders together, the root not counted.
  static constexpr int nodeLimit = 20000;

  /// Scans a folder; fails only when the folder itself cannot be listed.
  /// Hidden entries and `skippedNames` are left out, symbolic links are
  /// never followed.
  static std::expected<Result, FileError> scan(const std::filesystem::path& folder);

  /// Lists a folder's entries recursively, in display order, depth first,
  /// spending one unit of `budget` per entry; stops when it runs out.
  /// `skippedAtTop` are left out of the folder's own entries only.
  static std::expected<std::vector<FileNode>, FileError> children(
      const std::filesystem::path& folder, std::span<const std::string_view> skipped, int& budget,
      std::span<const std::string_view> skippedAtTop = {});

  /// Folders (not symbolic links) first, then by name as a file browser
  /// orders them; stable.
  static std::vector<std::filesystem::path> sortedEntries(std::vector<std::filesystem::path> entries);

  /// The top level of a tree of `files` below their deepest common folder
  /// under `root`; files outside `root` follow as plain nodes. The node
  /// holding `front` is moved first.
  static std::vector<FileNode> groupTree(const std::vector<std::filesystem::path>& files,
                                         const std::filesystem::path& root,
                                         const std::optional<std::filesystem::path>& front = std::nullopt);

  using LevelEntry = std::pair<std::filesystem::path, std::vector<std::string>>;
  /// One level of a group tree from files and their remaining components:
  /// folders first, then files, each by name.
  static std::vector<FileNode> buildLevel(const std::vector<LevelEntry>& entries,
                                          const std::filesystem::path& folder);

  /// The components of a path with "." and ".." resolved, empty ones dropped.
  static std::vector<std::string> pathComponents(const std::filesystem::path& url);
};

}  // namespace quarnel
