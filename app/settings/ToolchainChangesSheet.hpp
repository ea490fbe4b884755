#pragma once
// The sheet in which the user reads what changed upstream since the
// installed toolchain: every newer build with its commits, the ones that
// name the device or board starred, the builds the offered release brings
// (with Update Toolchain), and per build the upstream components that went
// into it. It shows the shared changes model's state for its request and
// loads it without force when it opens.

#include "support/Observers.hpp"
#include "tools/ToolchainChangesModel.hpp"
#include "tools/ToolchainModel.hpp"

#include <QDialog>
#include <QPointer>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quarnel {

class ToolchainChangesSheet final : public QDialog {
  Q_OBJECT
 public:
  ToolchainChangesSheet(ToolchainChangesModel::Request request, ToolchainChangesModel& changes,
                        ToolchainModel& toolchains, QWidget* parent = nullptr);

  /// Opens the sheet window-modal on `parent`'s window; it deletes itself
  /// when closed.
  static ToolchainChangesSheet* present(QWidget* parent, const ToolchainChangesModel::Request& request,
                                        ToolchainChangesModel& changes, ToolchainModel& toolchains);
  /// The family's name in the device database, else its key.
  static QString familyLabel(const std::string& family);
  /// The settings key of the family the Toolchains pane shows changes for.
  static constexpr const char* familyKey = "toolchainChangesFamily";
  /// Opens a commit's or a release's page; tests replace it.
  static std::function<void(const QString& url)> openURL;
  /// The upstream suite's release page of a build.
  static QString releaseURL(const std::string& build);

  QLabel* headline() const { return headline_; }
  QLabel* deviceLine() const { return deviceLine_; }
  QPushButton* checkNowButton() const { return checkNow_; }
  QPushButton* updateButton() const { return update_; }
  /// The body's texts and buttons as shown, for tests.
  QWidget* body() const { return body_; }

 private:
  void showState();
  QWidget* buildEntry(const ToolchainChangelog::Entry& entry);
  QWidget* section(const QString& title, const QString& subtitle, QPushButton* button);
  void showComponents(const std::string& build, QWidget* anchor);

  ToolchainChangesModel::Request request_;
  ToolchainChangesModel& changes_;
  ToolchainModel& toolchains_;
  QLabel* headline_;
  QLabel* deviceLine_;
  QWidget* body_ = nullptr;
  QVBoxLayout* bodyLayout_ = nullptr;
  QPushButton* checkNow_;
  QPushButton* update_ = nullptr;
  Observers<ToolchainChangesModel::Field>::Token changesObservation_;
  Observers<ToolchainModel::Field>::Token toolchainsObservation_;
};

}  // namespace quarnel
