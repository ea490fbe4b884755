#pragma once
// The message box at the foot of the Agent panel: the draft, the attached
// files as chips, the plan switch, the attach menu, and Send or Stop. The
// draft, attachments and plan switch are the model's; the composer binds
// them and starts the model's operations.

#include "agent/AgentPanelModel.hpp"
#include "agent/AgentSetup.hpp"

#include <QFrame>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QScrollArea;
class QToolButton;

namespace quarnel {

class AgentComposer final : public QFrame {
  Q_OBJECT
 public:
  struct Services {
    /// Chooses files to attach; empty when the user cancels.
    std::function<QStringList(QWidget* parent)> chooseFiles;
    /// Whether a path is inside the project, and the project is loaded.
    std::function<bool(const std::filesystem::path&)> isInsideProject;
    std::function<bool()> hasProject;
    /// "Add to Project…": the workspace's import request.
    std::function<void(const std::filesystem::path&)> addToProject;
  };

  AgentComposer(std::shared_ptr<AgentPanelModel> model, AgentSetup& setup, Services services,
                QWidget* parent = nullptr);
  ~AgentComposer() override;

  QPlainTextEdit* field() const { return field_; }
  QToolButton* sendButton() const { return send_; }
  QToolButton* stopButton() const { return stop_; }
  QToolButton* planToggle() const { return plan_; }
  QToolButton* attachButton() const { return attach_; }
  /// Why the draft can't be sent yet, beside the send button.
  QLabel* sendBlockedNote() const { return sendBlocked_; }
  QAction* pasteImageAction() const { return pasteImage_; }
  /// The chips' "Add to Project…" buttons, by attachment, in order (tests).
  QWidget* chips() const { return chips_; }

  bool canSend() const;
  bool isReady() const;
  /// Attaches dropped or pasted paths when ready and idle; gives whether taken.
  bool acceptDrop(const QStringList& paths);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void refresh();
  void showDraft();
  void showAttachments();
  void insertLineBreak();
  void sendDraft();
  void requestStop();

  std::shared_ptr<AgentPanelModel> model_;
  AgentSetup& setup_;
  Services services_;
  QScrollArea* chipsArea_;
  QWidget* chips_;
  QHBoxLayout* chipsLayout_;
  QPlainTextEdit* field_;
  QToolButton* plan_;
  QToolButton* attach_;
  QMenu* attachMenu_;
  QAction* pasteImage_;
  QToolButton* send_;
  QToolButton* stop_;
  QLabel* sendBlocked_;
  QAction* sendShortcut_;
  QAction* stopShortcut_;
  bool hasTurns_ = false;
  bool showingDraft_ = false;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
