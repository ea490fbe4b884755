/*
 * Serves a shared file tree to Qt views without building rows up front. Each index carries a
 * pointer to its node, and the places noted by index() and indexOf() are what parent() reads
 * later, so an index has to come from one of those two. Pointers and places hold only until the
 * next setTree().
 */
#include "window/FileTreeModel.hpp"

#include "navigator/NavigatorSymbols.hpp"
#include "workspace/ProjectRows.hpp"

#include <QApplication>
#include <QStyle>

namespace quarnel {

FileTreeModel::FileTreeModel(QObject* parent) : QAbstractItemModel(parent) {
}

void FileTreeModel::setTree(SharedValue<FileNode> tree) {
  beginResetModel();
  tree_ = std::move(tree);
  // The keys point into the former tree, so they go within the reset, before a view can ask about
  // the new one.
  places_.clear();
  endResetModel();
}

QModelIndex FileTreeModel::indexOf(const std::filesystem::path& path) const {
  if (!tree_ || !tree_->children) return {};
  // The search notes the ancestors as well, so parent() works upwards from this index even if the
  // view never opened those folders.
  const FileNode* found = places_.find(*tree_->children, path);
  return found ? createIndex(places_.of(found).row, 0, found) : QModelIndex();
}

const std::vector<FileNode>* FileTreeModel::childrenOf(const QModelIndex& parent) const {
  if (!tree_) return nullptr;
  const FileNode* node = parent.isValid() ? static_cast<const FileNode*>(parent.internalPointer()) : &*tree_;
  return node->children ? &*node->children : nullptr;
}

QModelIndex FileTreeModel::index(int row, int column, const QModelIndex& parent) const {
  const auto* children = childrenOf(parent);
  if (!children || column != 0 || row < 0 || row >= int(children->size())) return {};
  const FileNode& node = (*children)[std::size_t(row)];
  // A top-level row is noted with a null parent, not with the root node, which makes parent() give
  // an invalid index for it.
  places_.note(node, parent.isValid() ? static_cast<const FileNode*>(parent.internalPointer()) : nullptr, row);
  return createIndex(row, 0, &node);
}

QModelIndex FileTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  const auto* parent = places_.of(static_cast<const FileNode*>(child.internalPointer())).parent;
  if (!parent) return {};
  return createIndex(places_.of(parent).row, 0, parent);
}

int FileTreeModel::rowCount(const QModelIndex& parent) const {
  const auto* children = childrenOf(parent);
  return children ? int(children->size()) : 0;
}

int FileTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant FileTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const auto* node = static_cast<const FileNode*>(index.internalPointer());
  switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(node->url.filename().string());
    case Qt::DecorationRole: return navigatorSymbol(ProjectRows::fileSymbol(node->url, node->isDirectory));
    case Qt::ToolTipRole: return navigatorPathTip(node->url, tree_->url);
    case pathRole: return QString::fromStdString(node->url.string());
    default: return {};
  }
}

}  // namespace quarnel
