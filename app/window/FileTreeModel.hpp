#pragma once
// The navigator's rows over the workspace's folder tree. A new tree is one
// model reset, and rows (with their places) are made only as the view asks
// for them, so a folder of ten thousand files costs the GUI thread next to
// nothing.

#include "project/FileNode.hpp"
#include "support/SharedValue.hpp"
#include "window/FileNodePlaces.hpp"

#include <QAbstractItemModel>
#include <QIcon>

#include <optional>
#include <vector>

namespace quarnel {

class FileTreeModel final : public QAbstractItemModel {
  Q_OBJECT
 public:
  static constexpr int pathRole = Qt::UserRole;

  explicit FileTreeModel(QObject* parent = nullptr);

  /// Shows the children of the root node (the project folder itself is not
  /// a row). The tree is shared with the workspace, not copied.
  void setTree(SharedValue<FileNode> tree);
  /// The row of a path, or an invalid index.
  QModelIndex indexOf(const std::filesystem::path& path) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  const std::vector<FileNode>* childrenOf(const QModelIndex& parent) const;

  SharedValue<FileNode> tree_;
  FileNodePlaces places_;
};

}  // namespace quarnel
