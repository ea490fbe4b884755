#pragma once
// One project window: the welcome view until it has a folder, then the
// workspace of that folder; its menus, toolbar, title and frame memory.

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include "workspace/WorkspaceModel.hpp"

#include <memory>
#include <optional>
#include <string>

class QAction;
class QMenu;

namespace quarnel {

class BuildToolbar;
class ProjectMenu;
class ProjectWindows;
class WelcomeView;
class WindowFrameMemory;
class WorkspaceView;

class ProjectWindow final : public QMainWindow {
  Q_OBJECT
 public:
  ProjectWindow(std::optional<QString> folder, ProjectWindows& group);
  ~ProjectWindow() override;

  const std::optional<QString>& folder() const { return folder_; }
  /// Turns the window into the project window of the folder.
  void setFolder(const QString& folder);
  WorkspaceView* workspace() const { return workspace_; }
  /// Takes the project's name, the group's telling folder and the file shown.
  void updateTitle();
  WelcomeView* welcome() const { return welcome_; }
  const QString& welcomeID() const { return welcomeID_; }
  QAction* agentAction() const { return agentAction_; }
  QAction* consoleAction() const { return consoleAction_; }
  QAction* clearConsoleAction() const { return clearConsoleAction_; }
  QAction* goToLineAction() const { return goToLineAction_; }
  QAction* newFileAction() const { return newFileAction_; }
  QAction* addFilesAction() const { return addFilesAction_; }
  QAction* saveAction() const { return saveAction_; }
  /// Find…, Find and Replace…, Find Next, Find Previous, Use Selection for Find.
  const QList<QAction*>& findActions() const { return findActions_; }
  BuildToolbar* buildToolbar() const { return buildToolbar_; }
  ProjectMenu* projectMenu() const { return projectMenu_; }

  /// Opens the New Project window with `board` chosen (the welcome view's
  /// connected boards start projects through here).
  void startProject(const std::string& board);

  /// Enables the menu items for the window's state (each menu also does before it opens).
  void updateMenus();
  /// Stores at once a move or resize of the window that waits to be stored.
  void storeFrame();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildMenus();
  void showContent();
  void showBuildControls(std::shared_ptr<WorkspaceModel> model);

  ProjectWindows& group_;
  std::optional<QString> folder_;
  QString welcomeID_;
  bool attached_ = false;
  // Owned by the window; replaced together with the content.
  WorkspaceView* workspace_ = nullptr;
  WelcomeView* welcome_ = nullptr;
  WindowFrameMemory* frameMemory_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  QAction* agentAction_ = nullptr;
  QAction* consoleAction_ = nullptr;
  QAction* clearConsoleAction_ = nullptr;
  QAction* goToLineAction_ = nullptr;
  QAction* newFileAction_ = nullptr;
  QAction* addFilesAction_ = nullptr;
  QAction* saveAction_ = nullptr;
  QList<QAction*> findActions_;
  QAction* biggerAction_ = nullptr;
  QAction* smallerAction_ = nullptr;
  QAction* actualSizeAction_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  BuildToolbar* buildToolbar_ = nullptr;
  QAction* buildAction_ = nullptr;
  ProjectMenu* projectMenu_ = nullptr;
  ObserverList::Subscription projectSubscription_;
};

}  // namespace quarnel
