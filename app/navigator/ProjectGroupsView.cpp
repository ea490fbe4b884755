/*
 * Turns published model values into the rows of a tree view and sends clicks and menu picks back
 * to the model. Two paths lead to the rows: rebuild() reads the project rows from the models
 * directly, while regroup() has a serial queue make the file outlines and calls rebuild() once
 * they are back. Both meet in groups_, the last accepted grouping, so a rebuild in between shows
 * fresh project rows over older files. A rebuild resets the row model and therefore ends by
 * putting the model's selection back.
 */
#include "navigator/ProjectGroupsView.hpp"

#include "navigator/FileActionsMenu.hpp"
#include "support/QtMainExecutor.hpp"
#include "support/SerialQueue.hpp"
#include "workspace/FilesModel.hpp"
#include "workspace/GeneratedBlocksModel.hpp"
#include "workspace/PinsModel.hpp"
#include "workspace/ProjectRows.hpp"
#include "workspace/SerialModel.hpp"
#include "workspace/SimulationModel.hpp"

#include <QHeaderView>
#include <QMenu>

namespace quarnel {

ProjectGroupsView::ProjectGroupsView(WorkspaceContext& model, FilesModel& files, GeneratedBlocksModel& generatedBlocks,
                                     SimulationModel& simulation, PinsModel& pins, SerialModel& serialModel,
                                     QWidget* parent)
    : QTreeView(parent),
      model_(model),
      files_(files),
      generatedBlocks_(generatedBlocks),
      simulation_(simulation),
      pins_(pins),
      serial_(serialModel),
      grouping_(std::make_unique<SerialQueue>("project groups")) {
  setObjectName("projectGroups");
  setHeaderHidden(true);
  setFrameShape(QFrame::NoFrame);
  setUniformRowHeights(true);
  setRootIsDecorated(true);
  // A deep file keeps its start and its extension; its tip has the path.
  setTextElideMode(Qt::ElideMiddle);
  rows_ = new ProjectGroupsModel(this);
  setModel(rows_);
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(0, QHeaderView::Stretch);
  header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  // Clicked covers the mouse and activated the Enter key; a double click can bring both, so
  // whatever activate() does must bear being repeated for the same row.
  connect(this, &QTreeView::clicked, this, &ProjectGroupsView::activate);
  connect(this, &QTreeView::activated, this, &ProjectGroupsView::activate);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The row is described by column 0, even when the click was on a badge. Below the last row the
    // index is invalid, its kind reads as 0, the header kind, and the menu is filled without a
    // file.
    const QModelIndex index = indexAt(at).siblingAtColumn(0);
    QMenu menu(this);
    switch (RowKind(index.data(kindRole).toInt())) {
      case RowKind::missing:
        // The display text itself serves as the path. It is copied into the action because a reset
        // while the menu is open would leave the index stale.
        menu.addAction(tr("Remove from Project"), this, [this, path = index.data().toString().toStdString()] {
          removeMissing(path);
        });
        break;
      case RowKind::file:
        FileActionsMenu::fill(menu, {model_, files_, generatedBlocks_, simulation_},
                              index.data(pathRole).toString().toStdString());
        break;
      default: FileActionsMenu::fill(menu, {model_, files_, generatedBlocks_, simulation_}, std::nullopt);
    }
    if (!menu.isEmpty()) menu.exec(viewport()->mapToGlobal(at));
  });
  auto& m = model_;
  const auto redraw = [this] { rebuild(); };
  const auto observeAll = [&](auto&... fields) { (subscriptions_.push_back(fields.observe(redraw)), ...); };
  observeAll(pins_.pinReport, m.showsPinPlanner, m.showsLogicAnalyzer, m.showsProgrammer, m.showsVirtualInputs,
             m.showsHDMIInput, m.showsSerialMonitor, serial_.serial->state);
  // The project rows show at once; the files follow once grouped.
  subscriptions_.push_back(m.project.observe([this] {
    rebuild();
    regroup();
  }));
  subscriptions_.push_back(m.projectFiles.observe([this] { regroup(); }));
  subscriptions_.push_back(m.selection.observe([this] { showSelection(); }));
  // The first rows are there as the view is: grouped here, once.
  shownKey_ = wantedKey_ = groupingKey();
  const ProjectLayout::Files none;
  // Runs on the calling thread, unlike regroup(), so the constructor ends with its rows in place.
  // Both keys already match, so regroup() does nothing until the lists or the top file change.
  groups_ = group(m.projectFiles.get() ? *m.projectFiles.get() : none, m.rootURL, shownKey_.first);
  rebuild();
}

ProjectGroupsView::~ProjectGroupsView() = default;

// Equal keys mean that finished outlines can be kept. The top file is part of the key because
// another top module can reorder the sources while the lists, and so their generation, stay as
// they are.
ProjectGroupsView::GroupingKey ProjectGroupsView::groupingKey() const {
  return {model_.projectFiles.generation(), model_.defaultTopFile()};
}

// Works from its arguments alone, so it can run on the worker without touching the view. Only the
// sources get a preferred first file.
std::shared_ptr<const ProjectGroupsModel::Groups> ProjectGroupsView::group(
    const ProjectLayout::Files& files, const std::filesystem::path& root,
    const std::optional<std::filesystem::path>& first) {
  ProjectGroupsModel::Groups groups;
  groups.sources = FileNode::groupedTree(files.sources, root, first);
  groups.constraints = FileNode::groupedTree(files.constraints, root, std::nullopt);
  groups.testbenches = FileNode::groupedTree(files.testbenches, root, std::nullopt);
  groups.missing = files.missingFiles;
  groups.root = root;
  // Outlines of thousands of files: the ones replaced are freed off the GUI thread.
  return shareFreedInBackground(std::move(groups));
}

void ProjectGroupsView::regroup() {
  const GroupingKey key = groupingKey();
  // Compared with the wanted key, not the shown one, so a second notification during a running
  // grouping doesn't queue the same work. If the key goes from A to B and on to C while B is being
  // grouped, B comes back to find C wanted and is dropped.
  if (key == wantedKey_) return;
  wantedKey_ = key;
  // Shared with the workspace: the grouping worker reads the lists the
  // model holds, and nothing is copied here.
  SharedValue<ProjectLayout::Files> files = model_.projectFiles.get();
  if (!files) files = ProjectLayout::Files{};
  auto done = lifetime_.guard([this, key](std::shared_ptr<const ProjectGroupsModel::Groups> groups) {
    if (key != wantedKey_) return;  // a newer grouping is on its way
    shownKey_ = key;
    groups_ = std::move(groups);
    rebuild();
  });
  // group() stands in the inner lambda's capture, so it runs on the queue's thread before anything
  // is posted back; in the lambda's body it would block the GUI thread. The worker only passes
  // `done` along, since that touches members and the row model.
  grouping_->post([files, root = model_.rootURL, first = key.first, done = std::move(done)]() mutable {
    QtMainExecutor::shared().post([groups = group(*files, root, first), done = std::move(done)]() mutable {
      done(std::move(groups));
    });
  });
}

// The reset inside show() makes the view forget its spans and its current row, so both are set
// again afterwards, never before.
void ProjectGroupsView::rebuild() {
  rows_->show(ProjectRows::of(model_, pins_, serial_), groups_);
  // A row without a badge takes the badge column too, so that a long badge
  // elsewhere (the part's name) doesn't cut its title.
  for (int row = 0; row < rows_->rowCount({}); ++row)
    setFirstColumnSpanned(row, {}, rows_->index(row, 1).data().toString().isEmpty());
  for (const int row : rows_->headerRows()) setFirstColumnSpanned(row, {}, true);
  showSelection();
}

QStringList ProjectGroupsView::sectionTitles() const {
  QStringList titles;
  for (const int row : rows_->headerRows()) titles << rows_->index(row, 0).data().toString();
  return titles;
}

// The answer may come after the view has gone, so the callback doesn't capture the view. It
// reaches the files model only while the workspace is alive, which relies on the files model
// living as long. A success changes nothing here; the row goes with the next grouping.
void ProjectGroupsView::removeMissing(const std::string& path) {
  model_.removeFromProject(path, [weak = model_.weakly(&model_), &files = files_](auto result) {
    if (const auto model = weak.lock(); model && !result) files.fileActionFailure.set(result.error().message());
  });
}

// Either column of a row acts alike. Headers and missing files do nothing; a missing file can only
// be removed, through the menu.
void ProjectGroupsView::activate(const QModelIndex& index) {
  const QModelIndex first = index.siblingAtColumn(0);
  switch (RowKind(first.data(kindRole).toInt())) {
    case RowKind::project: {
      const int panel = first.data(panelRole).toInt();
      if (panel < 0) model_.isProjectSettingsPresented.set(true);
      else
        model_.showPanel(WorkspaceContext::Panel(panel));
      return;
    }
    case RowKind::file: model_.select(first.data(pathRole).toString().toStdString()); return;
    default: return;
  }
}

// Goes from model to view only. With nothing selected, or a selected file that has no row, no row
// stays highlighted. scrollTo() also opens the folders above the file, which are closed after a
// reset.
void ProjectGroupsView::showSelection() {
  const auto& selected = model_.selection.get();
  const QModelIndex found = selected ? rows_->indexOf(*selected) : QModelIndex();
  setCurrentIndex(found);
  if (found.isValid()) scrollTo(found);
  else clearSelection();
}

}  // namespace quarnel
