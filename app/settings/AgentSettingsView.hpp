#pragma once
// The Agent tab of the settings window: whether the claude CLI the Agent
// panel runs is ready, the model and effort the panel passes to it, the
// permissions for file edits and shell commands, and the switch of the
// server through which agents reach Quarnel. The settings it edits are
// the agent settings in the user's store; readiness and the server are the
// shared agent setup's and agent host's.

#include "agent/ClaudeLocator.hpp"
#include "support/Observed.hpp"

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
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
  /// The installations found, shown as a menu when there are two or more.
  QComboBox* installationMenu() const { return installations_; }
  /// "Installed by Quarnel" rows with their Remove buttons.
  QWidget* managedRows() const { return managedRows_; }
  QLabel* registrationCommand() const { return command_; }
  QPushButton* copyButton() const { return copy_; }
  QComboBox* projectMenu() const { return project_; }
  QPushButton* writeMCPConfigButton() const { return writeConfig_; }
  QPushButton* otherFolderButton() const { return otherFolder_; }
  QLabel* mcpConfigMessage() const { return message_; }
  /// The folder of the project window the settings were last asked from,
  /// whose project alone the "Single Project" picker offers.
  void setAskingWindowFolder(std::optional<std::filesystem::path> folder);

  /// "2.1.300 — ~/.local/bin/claude (native installer)".
  static QString installLabel(const ClaudeLocator::Install& install);
  /// Puts the registration command on the clipboard; tests replace it.
  static std::function<void(const QString&)> copyText;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showReadiness();
  void showSignIn();
  void showSignOut();
  void confirmSignOut();
  void showServer();
  void showInstallations();
  void showProjects();
  void writeConfig(const std::filesystem::path& folder);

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
  QComboBox* installations_ = nullptr;
  QLabel* installationsFooter_ = nullptr;
  QWidget* managedRows_ = nullptr;
  QLabel* command_ = nullptr;
  QPushButton* copy_ = nullptr;
  QComboBox* project_ = nullptr;
  std::optional<std::filesystem::path> askingFolder_;
  QPushButton* writeConfig_ = nullptr;
  QPushButton* otherFolder_ = nullptr;
  QLabel* message_ = nullptr;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
