#pragma once
// The strip under the navigator's tabs while the folder has no project:
// why the project file failed to load, or the offer to set the folder up
// as a project. Empty until the folder tree has loaded. With a project, it
// shows only which of several project files was opened.

#include "workspace/WorkspaceContext.hpp"

#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;

namespace quarnel {

class ProjectBanner final : public QWidget {
  Q_OBJECT
 public:
  explicit ProjectBanner(WorkspaceContext& model, QWidget* parent = nullptr);

  QString text() const;
  QPushButton* setUpButton() const { return setUp_; }

 private:
  void showState();

  WorkspaceContext& model_;
  QLabel* icon_;
  QLabel* text_;
  QPushButton* setUp_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
