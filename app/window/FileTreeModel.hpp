#pragma once
// The navigator's rows over the workspace's folder tree. A new tree is one
// model reset, and rows are made only as the view asks for them, so a
// folder of ten thousand files costs the GUI thread next to nothing.

#include "project/FileNode.hpp"

#include <QAbstractItemModel>
#include <QIcon>

#include <optional>
#include <unordered_map>
#include <vector>

namespace quarnel {

class FileTreeModel final : public QAbstractItemModel {
  Q_OBJECT
 public:
  static constexpr int pathRole = Qt::UserRole;

  explicit FileTreeModel(QObject* parent = nullptr);

  /// Shows the children of the root node (the project folder itself is not a row).
  void setTree(const std::optional<FileNode>& tree);
  /// The row of a path, or an invalid index.
  QModelIndex indexOf(const std::filesystem::path& path) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  const std::vector<FileNode>* childrenOf(const QModelIndex& parent) const;
  void indexNodes(const FileNode& node, const FileNode* parent, int row);

  std::optional<FileNode> tree_;
  struct Place {
    const FileNode* parent = nullptr;  ///< the root for top-level rows
    int row = 0;
  };
  std::unordered_map<const FileNode*, Place> places_;
  std::unordered_map<std::string, const FileNode*> byPath_;
};

}  // namespace quarnel
