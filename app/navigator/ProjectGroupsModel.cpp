/*
 * Presents the project rows and file groups as a two-column tree for Qt's views. The top level is
 * one flat list, top_, of headers, project rows, files and missing paths; only file nodes have
 * children. An index carries a pointer to its FileNode, or null for the other rows, and that
 * pointer decides how flags, data and rowCount treat it. A FileNode doesn't lead back to its
 * parent here, so index notes each node's parent and row in places_, where parent looks them up.
 */
#include "navigator/ProjectGroupsModel.hpp"

#include "support/StatusColours.hpp"

#include "navigator/NavigatorSymbols.hpp"

#include <QWidget>

namespace quarnel {

ProjectGroupsModel::ProjectGroupsModel(QWidget* look) : QAbstractItemModel(look), look_(look) {}

// Replaces everything between the reset calls, since old indexes point into the old groups. The
// groups must not be null. Holding the shared pointer keeps alive the nodes that top_,
// groupStarts_ and the indexes point to.
void ProjectGroupsModel::show(std::vector<ProjectRows::Row> projectRows, std::shared_ptr<const Groups> groups) {
  beginResetModel();
  projectRows_ = std::move(projectRows);
  groups_ = std::move(groups);
  top_.clear();
  headerRows_.clear();
  groupStarts_.clear();
  places_.clear();
  const auto addHeader = [this](const QString& title) {
    headerRows_.push_back(int(top_.size()));
    top_.push_back(Header{title});
  };
  if (!projectRows_.empty()) {
    addHeader(tr("Project"));
    for (std::size_t i = 0; i < projectRows_.size(); ++i) top_.push_back(Project{i});
  }
  addGroup(tr("Sources"), groups_->sources);
  addGroup(tr("Constraints"), groups_->constraints);
  addGroup(tr("Testbenches"), groups_->testbenches);
  if (!groups_->missing.empty()) {
    addHeader(tr("Missing"));
    for (std::size_t i = 0; i < groups_->missing.size(); ++i) top_.push_back(Missing{i});
  }
  endResetModel();
}

// Records where the group's files start at the top level. With two project rows and three sources,
// the Project header is row 0, its rows are 1 and 2, the Sources header is 3, and the group starts
// at 4. An empty group gets no header.
void ProjectGroupsModel::addGroup(const QString& title, const std::vector<FileNode>& nodes) {
  if (nodes.empty()) return;
  headerRows_.push_back(int(top_.size()));
  top_.push_back(Header{title});
  groupStarts_.push_back({&nodes, int(top_.size())});
  for (const auto& node : nodes) top_.push_back(File{&node});
}

// Searches the groups in the order they are listed and takes the first match. Missing paths aren't
// searched, and a path found nowhere gives an invalid index.
QModelIndex ProjectGroupsModel::indexOf(const std::filesystem::path& path) const {
  for (const auto& group : groupStarts_)
    if (const FileNode* found = places_.find(*group.nodes, path, group.row))
      return createIndex(places_.of(found).row, 0, found);
  return {};
}

QModelIndex ProjectGroupsModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column < 0 || column > 1) return {};
  if (!parent.isValid()) {
    if (row >= int(top_.size())) return {};
    const auto* file = std::get_if<File>(&top_[std::size_t(row)]);
    if (!file) return createIndex(row, column, nullptr);
    // Noted before the index is handed out, because parent can be asked about it at once. A null
    // parent marks a top-level file.
    places_.note(*file->node, nullptr, row);
    return createIndex(row, column, file->node);
  }
  const auto* node = static_cast<const FileNode*>(parent.internalPointer());
  // A null pointer means a header, project or missing row, none of which has children.
  if (!node || !node->children || row >= int(node->children->size())) return {};
  const FileNode& child = (*node->children)[std::size_t(row)];
  places_.note(child, node, row);
  return createIndex(row, column, &child);
}

QModelIndex ProjectGroupsModel::parent(const QModelIndex& child) const {
  const auto* node = child.isValid() ? static_cast<const FileNode*>(child.internalPointer()) : nullptr;
  if (!node) return {};
  const auto* parent = places_.of(node).parent;
  if (!parent) return {};
  // Column 0, since rowCount reports children only under the first column.
  return createIndex(places_.of(parent).row, 0, parent);
}

int ProjectGroupsModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return int(top_.size());
  if (parent.column() != 0) return 0;
  const auto* node = static_cast<const FileNode*>(parent.internalPointer());
  return node && node->children ? int(node->children->size()) : 0;
}

int ProjectGroupsModel::columnCount(const QModelIndex&) const { return 2; }

// Only file rows can be selected; the other rows stay enabled, so they aren't drawn as disabled.
Qt::ItemFlags ProjectGroupsModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  if (index.internalPointer()) return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  return Qt::ItemIsEnabled;
}

QVariant ProjectGroupsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (const auto* node = static_cast<const FileNode*>(index.internalPointer()))
    return fileData(*node, index.column(), role);
  // Rows without a node are told apart by the type held in top_. Files were answered above through
  // their pointer, so the last branch only completes the visit.
  return std::visit(
      [&](const auto& row) -> QVariant {
        using Row = std::decay_t<decltype(row)>;
        if constexpr (std::is_same_v<Row, Header>) return headerData(row, index.column(), role);
        else if constexpr (std::is_same_v<Row, Project>) return projectData(projectRows_[row.index], index.column(), role);
        else if constexpr (std::is_same_v<Row, Missing>) return missingData(groups_->missing[row.index], index.column(), role);
        else return {};
      },
      top_[std::size_t(index.row())]);
}

QVariant ProjectGroupsModel::headerData(const Header& header, int column, int role) const {
  if (column != 0) return {};
  switch (role) {
    case Qt::DisplayRole: return header.title;
    case kindRole: return int(RowKind::header);
    case Qt::FontRole: {
      QFont font = look_->font();
      font.setBold(true);
      // Scales from the view's own font: 10 points become 9.
      font.setPointSizeF(font.pointSizeF() * 0.9);
      return font;
    }
    case Qt::ForegroundRole: return look_->palette().color(QPalette::PlaceholderText);
    default: return {};
  }
}

QVariant ProjectGroupsModel::projectData(const ProjectRows::Row& row, int column, int role) const {
  // Handled before the columns part, so the active row's badge is as heavy as its title.
  if (role == Qt::FontRole) {
    if (!row.isActive) return {};
    QFont font = look_->font();
    font.setWeight(QFont::DemiBold);
    return font;
  }
  if (column == 0) {
    switch (role) {
      case Qt::DisplayRole: return QString::fromStdString(row.title);
      case Qt::DecorationRole: return navigatorSymbol(row.symbol);
      case Qt::ToolTipRole: return QString::fromStdString(row.toolTip);
      case kindRole: return int(RowKind::project);
      // -1 stands for a row that opens no panel, so readers must test for it before turning the
      // number back into a panel.
      case panelRole: return row.panel ? int(*row.panel) : -1;
      default: return {};
    }
  }
  using Style = ProjectRows::BadgeStyle;
  switch (role) {
    case Qt::DisplayRole:
      if (!row.badge) return QString();
      // A connected badge is drawn as a dot in the success colour instead of its text; the tooltip
      // below puts it into words.
      return row.badge->style == Style::connected ? QString::fromUtf8("\u25CF") : QString::fromStdString(row.badge->text);
    case Qt::TextAlignmentRole: return int(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ForegroundRole:
      if (!row.badge) return {};
      if (row.badge->style == Style::connected) return StatusColours::of(StatusColours::Tone::success, look_->palette());
      return row.badge->style == Style::warning ? StatusColours::of(StatusColours::Tone::warning, look_->palette())
                                                : look_->palette().color(QPalette::PlaceholderText);
    case Qt::ToolTipRole:
      if (row.badge && row.badge->style == Style::connected) return tr("Connected");
      return {};
    default: return {};
  }
}

QVariant ProjectGroupsModel::fileData(const FileNode& node, int column, int role) const {
  if (column != 0) return {};
  switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(node.url.filename().string());
    case Qt::DecorationRole: return navigatorSymbol(ProjectRows::fileSymbol(node.url, node.isDirectory));
    case Qt::ToolTipRole: return navigatorPathTip(node.url, groups_ ? groups_->root : std::filesystem::path());
    case pathRole: return QString::fromStdString(node.url.string());
    case kindRole: return int(RowKind::file);
    default: return {};
  }
}

// The path is shown as the groups give it. No pathRole is answered, so a reader of that role gets
// an invalid value for a missing file.
QVariant ProjectGroupsModel::missingData(const std::string& path, int column, int role) const {
  if (column != 0) return {};
  switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(path);
    case Qt::DecorationRole: return navigatorSymbol("exclamationmark.triangle");
    case Qt::ToolTipRole: return tr(missingToolTip);
    case Qt::ForegroundRole: return look_->palette().color(QPalette::PlaceholderText);
    case kindRole: return int(RowKind::missing);
    default: return {};
  }
}

}  // namespace quarnel
