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

  friend bool operator==(const FileNode&, const FileNode&) = default;
};

}  // namespace quarnel

template <>
struct std::hash<quarnel::FileNode> {
  std::size_t operator()(const quarnel::FileNode& node) const noexcept;
};
