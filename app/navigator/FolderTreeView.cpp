/*
 * Shows the workspace's folder tree and keeps it in step with the shared selection. A click or an
 * activation goes to model_.select(), and the row is highlighted when the model's selection is
 * observed to change, not by the handler itself. Each new tree is handed to the FileTreeModel,
 * after which the selection is applied again. The subscriptions are held as a member and their
 * callbacks use this view.
 */
#include "navigator/FolderTreeView.hpp"

#include "navigator/BusyIndicator.hpp"
#include "navigator/FileActionsMenu.hpp"
#include "window/FileTreeModel.hpp"
#include "workspace/FilesModel.hpp"
#include "workspace/GeneratedBlocksModel.hpp"
#include "workspace/SimulationModel.hpp"

#include <QLabel>
#include <QMenu>
#include <QTreeView>
#include <QVBoxLayout>

namespace quarnel {

FolderTreeView::FolderTreeView(WorkspaceContext& model, FilesModel& files, GeneratedBlocksModel& generatedBlocks,
                               SimulationModel& simulation, QWidget* parent)
    : QWidget(parent), model_(model), filesModel_(files), generatedBlocks_(generatedBlocks), simulation_(simulation) {
  setObjectName("folderTree");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  tree_ = new QTreeView(this);
  tree_->setObjectName("folderTreeList");
  tree_->setHeaderHidden(true);
  tree_->setUniformRowHeights(true);
  tree_->setFrameShape(QFrame::NoFrame);
  // A deep file keeps its start and its extension; its tip has the path.
  tree_->setTextElideMode(Qt::ElideMiddle);
  files_ = new FileTreeModel(tree_);
  tree_->setModel(files_);
  const auto open = [this](const QModelIndex& index) {
    model_.select(index.data(FileTreeModel::pathRole).toString().toStdString());
  };
  connect(tree_, &QTreeView::clicked, this, open);
  // Enter, Return and the platform's other activations open the row the
  // arrow keys reached (Right and Left open and close a folder).
  connect(tree_, &QTreeView::activated, this, open);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex index = tree_->indexAt(at);
    // Stays empty when the click hits no row, which makes fill() offer the items of the empty
    // area.
    std::optional<std::filesystem::path> url;
    if (index.isValid()) url = index.data(FileTreeModel::pathRole).toString().toStdString();
    QMenu menu(this);
    FileActionsMenu::fill(menu, {model_, filesModel_, generatedBlocks_, simulation_}, url);
    // The position is in the viewport's coordinates, as for indexAt(), so the viewport does the
    // mapping to the screen.
    if (!menu.isEmpty()) menu.exec(tree_->viewport()->mapToGlobal(at));
  });
  note_ = new QLabel(tr(truncationText), this);
  note_->setObjectName("truncationNote");
  note_->setWordWrap(true);
  note_->setContentsMargins(8, 8, 8, 8);
  note_->setForegroundRole(QPalette::PlaceholderText);
  QFont caption = note_->font();
  caption.setPointSizeF(caption.pointSizeF() * 0.85);
  note_->setFont(caption);
  layout->addWidget(tree_, 1);
  layout->addWidget(note_);
  spinner_ = new BusyIndicator(this);

  subscriptions_.push_back(model_.tree.observe([this] { showTree(); }));
  subscriptions_.push_back(model_.isTreeTruncated.observe([this] { note_->setVisible(model_.isTreeTruncated.get()); }));
  subscriptions_.push_back(model_.selection.observe([this] { showSelection(); }));
  // The state present at construction is applied directly, without waiting for a change.
  note_->setVisible(model_.isTreeTruncated.get());
  showTree();
}

// isHidden() reads the widget's own flag, so the answer holds even while the tab or window itself
// is not on screen.
bool FolderTreeView::isSpinning() const { return !spinner_->isHidden(); }
bool FolderTreeView::showsTruncationNote() const { return !note_->isHidden(); }

void FolderTreeView::showTree() {
  files_->setTree(model_.tree.get());
  // No tree yet means that the spinner shows.
  spinner_->setVisible(!model_.tree.get());
  showSelection();
}

void FolderTreeView::showSelection() {
  const auto& selected = model_.selection.get();
  // With nothing selected, or a path that has no row, the index is invalid and setting it clears
  // the current row. Setting it emits neither clicked nor activated, so it does not lead back into
  // model_.select().
  const QModelIndex index = selected ? files_->indexOf(*selected) : QModelIndex();
  tree_->setCurrentIndex(index);
  if (index.isValid()) tree_->scrollTo(index);
}

}  // namespace quarnel
