/*
 * Offers the boards that can be attached and hands the chosen one to the project's board model.
 * The list is read once, at construction, and a row number doubles as an index into boards_, so
 * the rows must keep that order. The outcome arrives through a callback: success accepts the
 * sheet, while a failure leaves it open with the problem shown.
 */
#include "boards/ProjectBoardSheet.hpp"

#include "build/BuildLook.hpp"
#include "project/SheetButtons.hpp"
#include "workspace/BoardLibraryModel.hpp"
#include "workspace/ProjectBoardModel.hpp"

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

namespace quarnel {

// boards_ is filled through projectBoard_, so it must stay declared after it in the class.
ProjectBoardSheet::ProjectBoardSheet(std::shared_ptr<WorkspaceContext> workspace, ProjectBoardModel& projectBoard,
                                     QWidget* parent)
    : QDialog(parent),
      workspace_(std::move(workspace)),
      projectBoard_(projectBoard),
      boards_(projectBoard_.attachableBoards()) {
  setObjectName("projectBoard");
  setWindowTitle(tr("Use Board for Project"));
  resize(480, 460);
  buttons_ = new SheetButtons(tr("Use Board"), [this] { useBoard(); }, [this] { reject(); }, this);
  auto* body = laySheetOut(this, buttons_);
  auto* note = new QLabel(tr("The board sets the project's part, package, programmer and clock. When the project "
                             "has no pin constraints, the board's are written to constraints/."));
  note->setWordWrap(true);
  note->setForegroundRole(QPalette::PlaceholderText);
  list_ = new QListWidget;
  list_->setObjectName("boardChoices");
  list_->setSpacing(3);
  const auto& loaded = workspace_->project.get();
  // Without a loaded project or a board id this is empty, equals no entry's id, and no row is
  // preselected.
  const auto current = loaded ? loaded->project.boardId : std::nullopt;
  const auto* database = DeviceDatabase::shared() ? &*DeviceDatabase::shared() : nullptr;
  for (const auto& entry : boards_) {
    auto* item = new QListWidgetItem(
        qText(entry.board.name + "\n" + BoardLibraryModel::partSummary(entry.board.target, database)), list_);
    item->setData(Qt::UserRole, qText(entry.board.id));
    if (current == entry.board.id) list_->setCurrentItem(item);
  }
  body->addWidget(list_, 1);
  body->addWidget(note);
  const auto refresh = [this] { buttons_->setCanConfirm(list_->currentRow() >= 0); };
  connect(list_, &QListWidget::currentRowChanged, this, refresh);
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { useBoard(); });
  // Run once by hand, because the preselection above happened before the signal was connected.
  refresh();
}

void ProjectBoardSheet::useBoard() {
  const int row = list_->currentRow();
  // A double click does not pass through the confirm button, so the row is checked here too.
  if (row < 0 || workspace_->isClosed()) return;
  // The answer may come after the sheet is gone; the QPointer is then null and the answer is
  // dropped.
  const auto done = [self = QPointer(this)](std::optional<std::string> failure) {
    if (!self) return;
    if (!failure) return self->accept();
    self->buttons_->setProblem(qText(*failure));
  };
  projectBoard_.attachBoard(boards_[std::size_t(row)].board, done);
}

}  // namespace quarnel
