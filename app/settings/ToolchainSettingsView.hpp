#pragma once
// The Toolchains tab of the settings window: the installed OSS CAD Suite
// versions with their disk use, reveal and removal, the state of the
// package index, and one row per tool of the suite with the executable
// builds will use. Everything it shows is the toolchain model's; the pane
// keeps only the outcome of the last removal.

#include "support/Observers.hpp"
#include "tools/Tool.hpp"
#include "tools/ToolchainModel.hpp"
#include "workspace/AppIndexRefresher.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace quarnel {

class MachXO2AddonSection;
class RemoteHostModel;
class SettingsStore;
class ToolchainChangesModel;
class ToolchainChangesSettingsSection;
class ToolchainComponentSection;
class ToolchainInstallCard;
class RemoteHostSection;
class ToolRow;

class ToolchainSettingsView final : public QWidget {
  Q_OBJECT
 public:
  /// Downloads the application's index now and answers what is in use.
  using IndexCheck = std::function<void(std::function<void(AppIndexRefresher::CheckResult)>)>;

  /// With a remote host model, its section closes the pane; with an index
  /// check, the index row offers "Check Now".
  /// With a changes model, the pane shows what changed upstream (the
  /// family kept in `defaults`).
  explicit ToolchainSettingsView(ToolchainModel& model, QWidget* parent = nullptr,
                                 RemoteHostModel* remoteHost = nullptr, IndexCheck checkIndex = {},
                                 ToolchainChangesModel* changes = nullptr, SettingsStore* defaults = nullptr);

  /// Asks whether to remove a toolchain (title, message); tests replace it.
  static std::function<bool(QWidget* parent, const QString& title, const QString& message)> confirmRemoval;

  /// "From <date>" of the index row: a date-time in ISO 8601 in the user's
  /// locale, another text unchanged, none as "unknown date".
  static QString indexDateText(const std::optional<std::string>& generated);

  const std::vector<ToolRow*>& toolRows() const { return toolRows_; }
  QWidget* installedSection() const { return installed_; }
  QLabel* removalFailure() const { return removalFailure_; }
  RemoteHostSection* remoteHostSection() const { return remoteHostSection_; }
  ToolchainInstallCard* installCard() const { return installCard_; }
  ToolchainChangesSettingsSection* changesSection() const { return changesSection_; }
  ToolchainComponentSection* openXC7Section() const { return openXC7Section_; }
  MachXO2AddonSection* machXO2Section() const { return machXO2Section_; }
  /// Starts a check of the index, unless one runs.
  void checkIndexNow();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showInstalled();
  void showTools();
  void showToolsInUse();
  std::vector<std::pair<quarnel::Tool, ToolResolver::Resolution>> resolveTools() const;
  void askToRemove(const InstalledToolchain& toolchain);
  QWidget* indexRow();

  ToolchainModel& model_;
  QWidget* installed_ = nullptr;
  QVBoxLayout* installedRows_ = nullptr;
  QLabel* removalFailure_ = nullptr;
  RemoteHostSection* remoteHostSection_ = nullptr;
  ToolchainInstallCard* installCard_ = nullptr;
  ToolchainChangesSettingsSection* changesSection_ = nullptr;
  ToolchainComponentSection* openXC7Section_ = nullptr;
  MachXO2AddonSection* machXO2Section_ = nullptr;
  QVBoxLayout* toolsLayout_ = nullptr;
  std::vector<ToolRow*> toolRows_;
  IndexCheck checkIndex_;
  SettingsStore* defaults_ = nullptr;
  bool checkingIndex_ = false;
  bool installing_ = false;
  std::optional<AppIndexRefresher::CheckResult> indexCheck_;
  Observers<ToolchainModel::Field>::Token observation_;
};

}  // namespace quarnel
