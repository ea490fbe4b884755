#include "project/FileNode.hpp"

#include "project/FolderScanner.hpp"

#include <algorithm>

namespace quarnel {

bool FileNode::contains(const std::filesystem::path& file) const {
  if (isDirectory)
    return children && std::ranges::any_of(*children, [&](const FileNode& child) { return child.contains(file); });
  return FolderScanner::pathComponents(url) == FolderScanner::pathComponents(file);
}

}  // namespace quarnel

std::size_t std::hash<quarnel::FileNode>::operator()(const quarnel::FileNode& node) const noexcept {
  std::size_t h = std::filesystem::hash_value(node.url) * 2 + (node.isDirectory ? 1 : 0);
  if (node.children) {
    h = h * 31 + node.children->size() + 1;
    for (const auto& child : *node.children) h = h * 31 + (*this)(child);
  }
  return h;
}
