#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace quarnel {

/// One file or folder of a project tree. A symbolic link is never a folder
/// here, whatever it points to. Its identity in lists is its `url`.
struct FileNode {
  std::filesystem::path url;
  bool isDirectory = false;
  std::optional<std::vector<FileNode>> children;  ///< absent for a file

  /// Whether this node is the file, or a folder that holds it at any depth.
  bool contains(const std::filesystem::path& file) const;

  /// The files as an outline for display: those under `root` grouped by
  /// their folders below the deepest folder they all share (not a node
  /// itself), each level in the order of the list (a folder where its
  /// first file comes), so that sources read as the build reads them;
  /// files outside `root` follow as they come. The top-level node that is
  /// or holds `first` goes to the front.
  static std::vector<FileNode> groupedTree(const std::vector<std::filesystem::path>& files,
                                           const std::filesystem::path& root,
                                           const std::optional<std::filesystem::path>& first);

  friend bool operator==(const FileNode&, const FileNode&) = default;
};

}  // namespace quarnel

template <>
struct std::hash<quarnel::FileNode> {
  std::size_t operator()(const quarnel::FileNode& node) const noexcept;
};
