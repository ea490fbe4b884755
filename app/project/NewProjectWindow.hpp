#pragma once
// The "New Project" window: start from a board (with or without one of
// its templates) or from a bare part, name the project, choose where it
// goes and whether it becomes a git work tree, and Create. A thin face over
// a NewProjectModel; one window at a time, raised when asked for again.

#include "packs/BoardScanner.hpp"
#include "workspace/NewProjectModel.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QMessageBox;
class QPushButton;
class QStackedWidget;

namespace quarnel {

class DeferredCall;
class PartFields;

class NewProjectWindow final : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* identifier = "new-project";

  /// Opens the window, or raises the open one. With a board id, the
  /// window starts from that board (a connected board's prompt passes the
  /// board it found): it is remembered as the last board first, and an
  /// open window switches to it.
  static NewProjectWindow& open(std::optional<std::string> boardID = std::nullopt);
  /// The open window, if any.
  static NewProjectWindow* current();
  /// Asks for the folder projects go in; nothing when cancelled. Tests
  /// replace it.
  static std::function<std::optional<QString>(QWidget* parent, const QString& start)> chooseLocation;
  /// What a created project is handed to: a waiting welcome window, else a
  /// new project window. Tests replace it.
  static std::function<void(const QString& folder)> openProject;

  NewProjectWindow(Executor& main, NewProjectModel::Services services, BoardScanner::Locations locations,
                   QWidget* parent = nullptr);
  ~NewProjectWindow() override;

  NewProjectModel& model() { return *model_; }
  QAbstractButton* modeButton(NewProjectModel::Mode mode) const;
  QListWidget* boardList() const { return boardList_; }
  QListWidget* templateList() const { return templateList_; }
  QLineEdit* nameField() const { return name_; }
  QPushButton* createButton() const { return create_; }
  QCheckBox* gitToggle() const { return git_; }
  QLabel* validationLabel() const { return validation_; }
  QLabel* placeholder() const { return placeholder_; }
  PartFields* partFields() const { return partFields_; }
  QMessageBox* alert() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* makeBoardPane();
  QWidget* makePartPane();
  void refresh();
  void fillBoards();
  void fillTemplates();
  void showLocation();
  void showAlert();
  void create();

  std::unique_ptr<NewProjectModel> model_;
  BoardScanner::Locations locations_;
  std::vector<ObserverList::Subscription> subscriptions_;
  std::unique_ptr<DeferredCall> deferred_;
  QButtonGroup* modes_ = nullptr;
  QStackedWidget* middle_ = nullptr;
  QLabel* placeholder_ = nullptr;
  QWidget* boardPane_ = nullptr;
  QWidget* partPane_ = nullptr;
  QListWidget* boardList_ = nullptr;
  QStackedWidget* boardDetail_ = nullptr;
  QLabel* boardTitle_ = nullptr;
  QLabel* boardPart_ = nullptr;
  QLabel* boardClock_ = nullptr;
  QListWidget* templateList_ = nullptr;
  QFormLayout* partForm_ = nullptr;
  PartFields* partFields_ = nullptr;
  QLabel* experimental_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLabel* location_ = nullptr;
  QCheckBox* git_ = nullptr;
  QLabel* validation_ = nullptr;
  QPushButton* create_ = nullptr;
  QPointer<QMessageBox> alert_;
  bool filling_ = false;
};

}  // namespace quarnel
