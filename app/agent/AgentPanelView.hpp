#pragma once
// The Agent panel at the side of a project window: the session menu, the
// conversation (or why the agent cannot be used yet), the line saying that
// Claude Code runs without a restricted project's own settings, the
// notice, the composer and the status line, and the sheets for a waiting
// tool call, a question set and a revert. It keeps no state of its own: everything it
// shows follows the panel model and the shared agent setup.

#include "agent/AgentComposer.hpp"
#include "agent/AgentPanelModel.hpp"
#include "agent/AgentSetup.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QDialog;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace quarnel {

class AgentInstallView;
class AgentSessionsSheet;
class ClaudeSignInSheet;
class AgentStatusLine;
class AgentTranscriptView;

class AgentPanelView final : public QWidget {
  Q_OBJECT
 public:
  struct Services {
    std::function<Date()> clock = [] { return std::chrono::system_clock::now(); };
    std::function<bool()> toolsEnabled = [] { return true; };
    AgentComposer::Services composer;
    /// Opens a file the agent's answer names (already checked to be inside the project).
    std::function<void(const std::filesystem::path&)> openFile;
    std::function<void()> openSettings;
  };

  AgentPanelView(std::shared_ptr<AgentPanelModel> model, AgentSetup& setup, Services services,
                 QWidget* parent = nullptr);
  ~AgentPanelView() override;

  AgentPanelModel& model() const { return *model_; }
  AgentTranscriptView* transcript() const { return transcript_; }
  AgentComposer* composer() const { return composer_; }
  AgentStatusLine* statusLine() const { return statusLine_; }
  QToolButton* sessionMenuButton() const { return sessionButton_; }
  QWidget* notReadyView() const { return notReady_; }
  QLabel* notReadyMessage() const { return notReadyMessage_; }
  QPushButton* checkAgainButton() const { return checkAgain_; }
  QPushButton* signInButton() const { return signIn_; }
  AgentInstallView* installView() const { return install_; }
  /// The sign-in sheet while a sign-in started from this panel runs.
  ClaudeSignInSheet* signInSheet() const;
  /// Names this panel as the view that started a sign-in.
  std::string origin() const;
  /// Why Claude Code runs without the project's own settings; hidden once trusted.
  QLabel* withheldSettingsLine() const { return withheld_; }
  QWidget* noticeView() const { return notice_; }
  QLabel* noticeText() const { return noticeText_; }
  QToolButton* dismissButton() const { return dismiss_; }
  /// The sheet shown over the window, if any.
  QDialog* sheet() const { return sheet_; }
  /// The list of every stored session, while it shows.
  AgentSessionsSheet* sessionsSheet() const;
  /// "Show All Sessions…": opens the sessions sheet.
  void showAllSessions();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showReadiness();
  void showNotice();
  void showWithheldSettings();
  void showSheets();
  void showSignIn();
  void closeSheet();
  void buildSessionMenu();
  void openWaveform(const QString& named);

  std::shared_ptr<AgentPanelModel> model_;
  AgentSetup& setup_;
  Services services_;
  QToolButton* sessionButton_;
  QStackedWidget* stack_;
  QScrollArea* notReadyPage_;
  QWidget* notReady_;
  QLabel* notReadyMessage_;
  QPushButton* checkAgain_;
  QPushButton* signIn_;
  AgentInstallView* install_;
  QPointer<ClaudeSignInSheet> signInSheet_;
  AgentTranscriptView* transcript_;
  QLabel* withheld_;
  QWidget* notice_;
  QLabel* noticeText_;
  QToolButton* dismiss_;
  AgentComposer* composer_;
  AgentStatusLine* statusLine_;
  QPointer<QDialog> sheet_;
  QPointer<AgentSessionsSheet> sessionsSheet_;
  std::string sheetKey_;  // the approval id, or "revert"
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
