#pragma once
// The toolbar's board status: how the project's board is reached (a USB
// board, a Wi-Fi JTAG adapter, a board's upload), or the question that is
// open ("Which board?", "Which way?"), with a menu that answers it,
// identifies the chip, switches the automatic identification and chooses
// the way programming goes. Shown while the project names a programmer.

#include "workspace/BoardStatus.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QToolButton>

#include <memory>
#include <vector>

class QMenu;

namespace quarnel {

class LivePinsModel;
class ProjectBoardModel;
class DeferredCall;

class BoardStatusButton final : public QToolButton {
  Q_OBJECT
 public:
  BoardStatusButton(std::shared_ptr<WorkspaceContext> model, ProjectBoardModel& projectBoard, LivePinsModel& livePins,
                    QWidget* parent = nullptr);
  ~BoardStatusButton() override;

  const BoardStatus& shown() const { return shown_; }
  /// Draws again when the status changed.
  void refresh();

 private:
  void fillMenu();
  void addIdentifySection(QMenu& menu);
  void addThroughSection(QMenu& menu);

  std::shared_ptr<WorkspaceContext> model_;
  ProjectBoardModel& projectBoard_;
  LivePinsModel& livePins_;
  BoardStatus shown_;
  bool drawn_ = false;
  QMenu* menu_;
  std::unique_ptr<DeferredCall> redraw_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
