/*
 * Walks down a file outline towards one path and notes the place of each node it passes, so that
 * the found node and its ancestors can be looked up afterwards.
 */
#include "window/FileNodePlaces.hpp"

#include "support/FileContainment.hpp"

namespace quarnel {

const FileNode* FileNodePlaces::find(const std::vector<FileNode>& top, const std::filesystem::path& path,
                                     int firstRow) const {
  const std::vector<FileNode>* level = &top;
  const FileNode* parent = nullptr;
  while (level) {
    const std::vector<FileNode>* deeper = nullptr;
    for (std::size_t i = 0; i < level->size() && !deeper; ++i) {
      const FileNode& node = (*level)[i];
      const bool holds = node.children && relativeInside(path, node.url).has_value();
      if (node.url != path && !holds) continue;
      note(node, parent, parent ? int(i) : firstRow + int(i));
      // The return must come before the step below: a node matched by its own url may have no
      // children to descend into.
      if (node.url == path) return &node;
      parent = &node;
      deeper = &*node.children;
    }
    level = deeper;
  }
  return nullptr;
}

}  // namespace quarnel
