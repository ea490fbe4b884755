#include "navigator/ProjectGroupsView.hpp"

#include "navigator/FileActionsMenu.hpp"
#include "navigator/NavigatorSymbols.hpp"
#include "workspace/ProjectRows.hpp"

#include <QHeaderView>
#include <QMenu>
#include <QStandardItemModel>

namespace quarnel {

namespace {

using RowKind = ProjectGroupsView::RowKind;

QStandardItem* fileItem(const FileNode& node, QHash<QString, QStandardItem*>& byPath) {
  auto* item = new QStandardItem(navigatorSymbol(ProjectRows::fileSymbol(node.url, node.isDirectory)),
                                 QString::fromStdString(node.url.filename().string()));
  item->setEditable(false);
  const QString path = QString::fromStdString(node.url.string());
  item->setData(path, ProjectGroupsView::pathRole);
  item->setData(int(RowKind::file), ProjectGroupsView::kindRole);
  byPath.insert(path, item);
  if (node.children)
    for (const auto& child : *node.children) item->appendRow({fileItem(child, byPath), new QStandardItem()});
  return item;
}

}  // namespace

ProjectGroupsView::ProjectGroupsView(WorkspaceModel& model, QWidget* parent) : QTreeView(parent), model_(model) {
  setObjectName("projectGroups");
  setHeaderHidden(true);
  setFrameShape(QFrame::NoFrame);
  setUniformRowHeights(true);
  setRootIsDecorated(true);
  connect(this, &QTreeView::clicked, this, &ProjectGroupsView::activate);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex index = indexAt(at).siblingAtColumn(0);
    QMenu menu(this);
    switch (RowKind(index.data(kindRole).toInt())) {
      case RowKind::missing:
        menu.addAction(tr("Remove from Project"), this, [this, path = index.data().toString().toStdString()] {
          removeMissing(path);
        });
        break;
      case RowKind::file:
        FileActionsMenu::fill(menu, model_, index.data(pathRole).toString().toStdString());
        break;
      default: FileActionsMenu::fill(menu, model_, std::nullopt);
    }
    if (!menu.isEmpty()) menu.exec(viewport()->mapToGlobal(at));
  });
  auto& m = model_;
  const auto redraw = [this] { rebuild(); };
  const auto observeAll = [&](auto&... fields) { (subscriptions_.push_back(fields.observe(redraw)), ...); };
  observeAll(m.project, m.projectFiles, m.pinReport, m.showsPinPlanner, m.showsLogicAnalyzer, m.showsProgrammer,
             m.showsVirtualInputs, m.showsHDMIInput, m.showsSerialMonitor, m.serial->state);
  subscriptions_.push_back(m.selection.observe([this] { showSelection(); }));
  rebuild();
}

QStandardItem* ProjectGroupsView::addSection(const QString& title) {
  auto* header = new QStandardItem(title);
  header->setEditable(false);
  header->setSelectable(false);
  header->setData(int(RowKind::header), kindRole);
  QFont font = this->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 0.9);
  header->setFont(font);
  header->setForeground(palette().color(QPalette::PlaceholderText));
  rows_->appendRow({header, new QStandardItem()});
  headerRows_.push_back(rows_->rowCount() - 1);
  return header;
}

void ProjectGroupsView::rebuild() {
  // The rows are made in a model the view doesn't show yet and then swapped
  // in whole: thousands of files would otherwise each tell the view.
  auto* shown = rows_;
  auto* shownSelection = selectionModel();
  rows_ = new QStandardItemModel(this);
  rows_->setColumnCount(2);
  headerRows_.clear();
  byPath_.clear();
  if (const auto projectRows = ProjectRows::of(model_); !projectRows.empty()) {
    addSection(tr("Project"));
    for (const auto& row : projectRows) {
      auto* title = new QStandardItem(navigatorSymbol(row.symbol), QString::fromStdString(row.title));
      title->setEditable(false);
      title->setSelectable(false);
      title->setToolTip(QString::fromStdString(row.toolTip));
      title->setData(int(RowKind::project), kindRole);
      title->setData(row.panel ? int(*row.panel) : -1, panelRole);
      auto* badge = new QStandardItem(row.badge ? QString::fromStdString(row.badge->text) : QString());
      badge->setEditable(false);
      badge->setSelectable(false);
      badge->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      if (row.badge) {
        using Style = ProjectRows::BadgeStyle;
        badge->setForeground(row.badge->style == Style::warning ? QColor(0xC9, 0x34, 0x00)
                                                                : palette().color(QPalette::PlaceholderText));
        if (row.badge->style == Style::connected) {
          badge->setText(QString::fromUtf8("\u25CF"));
          badge->setForeground(QColor(0x28, 0xA7, 0x45));
          badge->setToolTip(tr("Connected"));
        }
      }
      if (row.isActive) {
        QFont font = this->font();
        font.setWeight(QFont::DemiBold);
        title->setFont(font);
        badge->setFont(font);
      }
      rows_->appendRow({title, badge});
    }
  }
  const auto& files = model_.projectFiles.get();
  const ProjectLayout::Files none;
  const auto& lists = files ? *files : none;
  addGroup(tr("Sources"), lists.sources, model_.defaultTopFile());
  addGroup(tr("Constraints"), lists.constraints, std::nullopt);
  addGroup(tr("Testbenches"), lists.testbenches, std::nullopt);
  if (!lists.missingFiles.empty()) {
    addSection(tr("Missing"));
    for (const auto& missing : lists.missingFiles) {
      auto* item = new QStandardItem(navigatorSymbol("exclamationmark.triangle"), QString::fromStdString(missing));
      item->setEditable(false);
      item->setSelectable(false);
      item->setForeground(palette().color(QPalette::PlaceholderText));
      item->setToolTip(tr(missingToolTip));
      item->setData(int(RowKind::missing), kindRole);
      rows_->appendRow({item, new QStandardItem()});
    }
  }
  setModel(rows_);
  // Later: a click on a row may be what led here, and its event isn't over.
  if (shownSelection) shownSelection->deleteLater();
  if (shown) shown->deleteLater();
  for (const int row : headerRows_) setFirstColumnSpanned(row, {}, true);
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(0, QHeaderView::Stretch);
  header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  showSelection();
}

void ProjectGroupsView::addGroup(const QString& title, const std::vector<std::filesystem::path>& files,
                                 const std::optional<std::filesystem::path>& first) {
  if (files.empty()) return;
  addSection(title);
  for (const auto& node : FileNode::groupedTree(files, model_.rootURL, first))
    rows_->appendRow({fileItem(node, byPath_), new QStandardItem()});
}

QStringList ProjectGroupsView::sectionTitles() const {
  QStringList titles;
  for (int row = 0; row < rows_->rowCount(); ++row)
    if (rows_->item(row)->data(kindRole).toInt() == int(RowKind::header)) titles << rows_->item(row)->text();
  return titles;
}

void ProjectGroupsView::removeMissing(const std::string& path) {
  model_.removeFromProject(path, [weak = model_.weak_from_this()](auto result) {
    if (const auto model = weak.lock(); model && !result) model->fileActionFailure.set(result.error().message());
  });
}

void ProjectGroupsView::activate(const QModelIndex& index) {
  const QModelIndex first = index.siblingAtColumn(0);
  switch (RowKind(first.data(kindRole).toInt())) {
    case RowKind::project: {
      const int panel = first.data(panelRole).toInt();
      if (panel < 0) model_.isProjectSettingsPresented.set(true);
      else model_.showPanel(WorkspaceModel::Panel(panel));
      return;
    }
    case RowKind::file: model_.select(first.data(pathRole).toString().toStdString()); return;
    default: return;
  }
}

void ProjectGroupsView::showSelection() {
  const auto& selected = model_.selection.get();
  QModelIndex found;
  if (selected)
    if (const auto* item = byPath_.value(QString::fromStdString(selected->string()))) found = item->index();
  setCurrentIndex(found);
  if (found.isValid()) scrollTo(found);
  else clearSelection();
}

}  // namespace quarnel
