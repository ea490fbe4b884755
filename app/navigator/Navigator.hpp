#pragma once
// The window's sidebar: Project, Hierarchy and Files tabs over one of the
// three views of the folder, and the project banner while the folder has no
// project. The chosen tab is one user setting for every window: a click
// here switches all open navigators.

#include "workspace/NavigatorMode.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <QWidget>

#include <functional>
#include <vector>

class QStackedWidget;
class QToolButton;

namespace quarnel {

class FolderTreeView;
class HierarchyView;
class Preferences;
class ProjectBanner;
class ProjectGroupsView;

class Navigator final : public QWidget {
  Q_OBJECT
 public:
  Navigator(WorkspaceModel& model, Preferences& preferences, QWidget* parent = nullptr);

  /// The stored mode, and the one shown (Project falls back to Files without a project).
  NavigatorMode storedMode() const;
  NavigatorMode shownMode() const;
  /// Stores the mode, as a click on its tab does.
  void choose(NavigatorMode mode);

  QToolButton* tab(NavigatorMode mode) const { return tabs_[std::size_t(mode)]; }
  ProjectBanner* banner() const { return banner_; }
  ProjectGroupsView* projectView() const { return project_; }
  FolderTreeView* folderView() const { return files_; }
  /// The hierarchy tab's view while it is shown (it is made anew each time).
  HierarchyView* hierarchyView() const { return hierarchy_; }
  QWidget* currentView() const;

  /// Told of files dropped here; answers whether it takes them (none: every drop is refused).
  std::function<bool(const QStringList&)> dropped;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void showMode();

  WorkspaceModel& model_;
  Preferences& preferences_;
  std::array<QToolButton*, 3> tabs_{};
  ProjectBanner* banner_;
  QStackedWidget* stack_;
  ProjectGroupsView* project_;
  FolderTreeView* files_;
  HierarchyView* hierarchy_ = nullptr;
  std::optional<NavigatorMode> shown_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
