#pragma once
// The block through which the OSS CAD Suite is installed the first time
// or updated to the release the package index recommends: a heading, then
// the offer, the running install with its progress and Cancel, or the
// failure with Try Again. Everything it shows is the toolchain model's.
// The Toolchains pane and the welcome view show it while the recommended
// release is missing or an install runs (`isWanted`).

#include "support/Observers.hpp"
#include "tools/ToolchainChangesModel.hpp"
#include "tools/ToolchainModel.hpp"

#include <QFrame>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace quarnel {

class SettingsStore;
class ToolchainUpdateChangesButton;

class ToolchainInstallCard final : public QFrame {
  Q_OBJECT
 public:
  /// With a changes model, an update offer counts the changes it brings
  /// for the family the pane's changes section shows (kept in `defaults`).
  /// `offersOnly`: the card stays away while there is no release to
  /// offer (the welcome view; the pane explains why there is none).
  ToolchainInstallCard(ToolchainModel& model, ToolchainChangesModel* changes, SettingsStore* defaults,
                       QWidget* parent = nullptr, bool offersOnly = false);

  /// Whether the card has something to offer or show.
  static bool isWanted(const ToolchainModel& model);
  /// A bar that fills while a download of known size runs and spins in
  /// every other phase.
  static void showProgress(QProgressBar* bar, const ToolchainInstaller::Phase& phase);

  QLabel* heading() const { return heading_; }
  QLabel* detail() const { return detail_; }
  /// "Install Toolchain", "Update Toolchain" or "Try Again".
  QPushButton* actionButton() const { return action_; }
  QPushButton* cancelButton() const { return cancel_; }
  QProgressBar* progressBar() const { return progress_; }
  /// The phase, the failure or the no-release warning.
  QLabel* statusLine() const { return status_; }
  QLabel* releaseLine() const { return release_; }
  ToolchainUpdateChangesButton* changesButton() const { return changesButton_; }

 private:
  void showState();

  ToolchainModel& model_;
  bool offersOnly_;
  QLabel* heading_;
  QLabel* detail_;
  QLabel* status_;
  QProgressBar* progress_;
  QPushButton* cancel_;
  QPushButton* action_;
  QLabel* release_;
  ToolchainUpdateChangesButton* changesButton_ = nullptr;
  Observers<ToolchainModel::Field>::Token observation_;
};

}  // namespace quarnel
