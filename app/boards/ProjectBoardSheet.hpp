#pragma once
// The sheet of Project ▸ Board ▸ Use Board for Project…: the boards of the
// library, shipped and the user's own; the chosen one becomes the project's
// (ProjectBoardModel::attachBoard sets its part, programmer and pins).

#include "boards/BoardLibrary.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QDialog>

#include <memory>
#include <vector>

class QListWidget;

namespace quarnel {

class ProjectBoardModel;
class SheetButtons;

class ProjectBoardSheet final : public QDialog {
  Q_OBJECT
 public:
  ProjectBoardSheet(std::shared_ptr<WorkspaceContext> workspace, ProjectBoardModel& projectBoard, QWidget* parent);

  QListWidget* boardList() const { return list_; }
  SheetButtons* buttons() const { return buttons_; }

 private:
  void useBoard();

  std::shared_ptr<WorkspaceContext> workspace_;
  ProjectBoardModel& projectBoard_;
  std::vector<BoardLibrary::Entry> boards_;
  QListWidget* list_;
  SheetButtons* buttons_;
};

}  // namespace quarnel
