#pragma once
// Where each node of a file outline sits (its parent node and its row),
// noted as a view asks for the node's row. A model over thousands of files
// so does no work for the rows nobody looks at.

#include "project/FileNode.hpp"

#include <unordered_map>
#include <vector>

namespace quarnel {

class FileNodePlaces {
 public:
  struct Place {
    const FileNode* parent = nullptr;  ///< none for a top-level row
    int row = 0;
  };

  void clear() { places_.clear(); }
  /// Notes the node's place; models call it as they make the node's index.
  void note(const FileNode& node, const FileNode* parent, int row) const { places_[&node] = {parent, row}; }
  /// The place of a node noted before.
  const Place& of(const FileNode* node) const { return places_.at(node); }
  /// The node of `path` among `top` (whose first node is the row
  /// `firstRow`) and below, noting the places on the way; none if absent.
  const FileNode* find(const std::vector<FileNode>& top, const std::filesystem::path& path, int firstRow = 0) const;

 private:
  mutable std::unordered_map<const FileNode*, Place> places_;
};

}  // namespace quarnel
