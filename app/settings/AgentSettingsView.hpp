#pragma once
// The Agent tab of the settings window: whether the claude CLI the Agent
// panel runs is ready, the model and effort the panel passes to it, the
// permissions for file edits and shell commands, and the switch of the
// server through which agents reach Quarnel. The settings it edits are
// the agent settings in the user's store; readiness and the server are the
// shared agent setup's and agent host's.

#include "support/Observed.hpp"

#include <QPointer>
#include <QWidget>

#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;

namespace quarnel {

class AgentHost;
class AgentSetup;
class ClaudeSignInSheet;
class SettingsStore;

class AgentSettingsView final : public QWidget {
  Q_OBJECT
 public:
  AgentSettingsView(AgentSetup& setup, AgentHost& host, SettingsStore& store, QWidget* parent = nullptr);
  ~AgentSettingsView() override;

  /// The origin of sign-ins started here; only they open this pane's sheet.
  static constexpr const char* signInOrigin = "settings";

  QLabel* statusLine() const { return status_; }
  QPushButton* checkAgainButton() const { return checkAgain_; }
  /// "Sign In…", shown while the CLI is not signed in.
  QPushButton* signInButton() const { return signIn_; }
  /// The sheet of a sign-in started here, while it runs.
  ClaudeSignInSheet* signInSheet() const;
  /// "Sign Out…", in a row shown while the CLI is ready.
  QPushButton* signOutButton() const { return signOut_; }
  QLabel* signOutProblem() const { return signOutProblem_; }
  /// The confirmation "Sign Out…" opens, while it shows.
  QMessageBox* signOutConfirmation() const;
  QComboBox* modelMenu() const { return model_; }
  QComboBox* effortMenu() const { return effort_; }
  QComboBox* editPolicyMenu() const { return editPolicy_; }
  QPlainTextEdit* allowlistEditor() const { return allowlist_; }
  QCheckBox* serverSwitch() const { return serverSwitch_; }
  QLabel* serverStatus() const { return serverStatus_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showReadiness();
  void showSignIn();
  void showSignOut();
  void confirmSignOut();
  void showServer();

  AgentSetup& setup_;
  AgentHost& host_;
  SettingsStore& store_;
  QFormLayout* panelForm_ = nullptr;
  QLabel* installation_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* checkAgain_ = nullptr;
  QPushButton* signIn_ = nullptr;
  QPointer<ClaudeSignInSheet> signInSheet_;
  QPushButton* signOut_ = nullptr;
  QLabel* signOutProblem_ = nullptr;
  QPointer<QMessageBox> confirmation_;
  QComboBox* model_ = nullptr;
  QComboBox* effort_ = nullptr;
  QComboBox* editPolicy_ = nullptr;
  QPlainTextEdit* allowlist_ = nullptr;
  QCheckBox* serverSwitch_ = nullptr;
  QLabel* serverStatus_ = nullptr;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
