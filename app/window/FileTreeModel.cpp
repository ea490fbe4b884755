#include "window/FileTreeModel.hpp"

#include "navigator/NavigatorSymbols.hpp"
#include "workspace/ProjectRows.hpp"

#include <QApplication>
#include <QStyle>

namespace quarnel {

FileTreeModel::FileTreeModel(QObject* parent) : QAbstractItemModel(parent) {
}

void FileTreeModel::setTree(const std::optional<FileNode>& tree) {
  beginResetModel();
  tree_ = tree;
  places_.clear();
  byPath_.clear();
  if (tree_ && tree_->children)
    for (std::size_t row = 0; row < tree_->children->size(); ++row)
      indexNodes((*tree_->children)[row], &*tree_, int(row));
  endResetModel();
}

void FileTreeModel::indexNodes(const FileNode& node, const FileNode* parent, int row) {
  places_[&node] = Place{parent, row};
  byPath_[node.url.string()] = &node;
  if (node.children)
    for (std::size_t i = 0; i < node.children->size(); ++i) indexNodes((*node.children)[i], &node, int(i));
}

QModelIndex FileTreeModel::indexOf(const std::filesystem::path& path) const {
  auto found = byPath_.find(path.string());
  if (found == byPath_.end()) return {};
  return createIndex(places_.at(found->second).row, 0, found->second);
}

const std::vector<FileNode>* FileTreeModel::childrenOf(const QModelIndex& parent) const {
  if (!tree_) return nullptr;
  const FileNode* node = parent.isValid() ? static_cast<const FileNode*>(parent.internalPointer()) : &*tree_;
  return node->children ? &*node->children : nullptr;
}

QModelIndex FileTreeModel::index(int row, int column, const QModelIndex& parent) const {
  const auto* children = childrenOf(parent);
  if (!children || column != 0 || row < 0 || row >= int(children->size())) return {};
  return createIndex(row, 0, &(*children)[std::size_t(row)]);
}

QModelIndex FileTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  const auto* parent = places_.at(static_cast<const FileNode*>(child.internalPointer())).parent;
  if (!parent || parent == &*tree_) return {};
  return createIndex(places_.at(parent).row, 0, parent);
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
    case pathRole: return QString::fromStdString(node->url.string());
    default: return {};
  }
}

}  // namespace quarnel
