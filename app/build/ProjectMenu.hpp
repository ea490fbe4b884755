#pragma once
// The Project menu of one project window's menu bar: its entries follow
// the window's model (titles and enabled states change with the model's
// fields, so shortcuts act right even with the menu closed).

#include "build/BuildLook.hpp"
#include "workspace/ProjectCommands.hpp"

#include <QObject>

#include <array>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;

namespace quarnel {

class ProjectMenu final : public QObject {
  Q_OBJECT
 public:
  ProjectMenu(QMenuBar* bar, QObject* parent);
  /// The model of the window's project, or none for a welcome window.
  void setModel(std::shared_ptr<WorkspaceModel> model);
  QMenu* menu() const { return menu_; }
  QAction* action(ProjectCommands::Item item) const { return actions_[std::size_t(item)]; }
  QMenu* boardMenu() const { return boards_; }
  /// Brings titles and enabled states up to the model now.
  void refresh();

 private:
  void fillTestbenches();

  QMenu* menu_;
  QMenu* testbenches_;
  QMenu* boards_;
  QAction* saveProjectPins_;
  QAction* useBoard_;
  std::array<QAction*, ProjectCommands::count> actions_{};
  std::shared_ptr<WorkspaceModel> model_;
  std::vector<ObserverList::Subscription> subscriptions_;
  DeferredCall deferred_{this, [this] { refresh(); }};
};

}  // namespace quarnel
