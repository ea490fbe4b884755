#pragma once
// What a project window shows before it has a folder: a way to open one,
// the recent folders that still exist, and which tools the toolchain
// model finds.

#include "project/Project.hpp"
#include "support/Executor.hpp"
#include "support/Observers.hpp"
#include "tools/ToolchainModel.hpp"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class QListWidget;
class QLabel;

namespace quarnel {

class RecentFolders;
class ToolchainInstallCard;

class WelcomeView final : public QWidget {
  Q_OBJECT
 public:
  WelcomeView(std::function<void(const QString& folder)> onOpen, ToolchainModel& toolchains,
              RecentFolders& recentFolders, QWidget* parent = nullptr);

  QListWidget* recentList() const { return recent_; }
  /// Places the connected boards panel below the open button.
  void addConnectedBoards(QWidget* prompt);
  QWidget* connectedBoards() const { return connectedBoards_; }

  /// The projects of the folders, read off the main thread: a folder
  /// whose project file is missing or unreadable has none.
  static std::map<QString, Project> readProjects(const QStringList& folders);
  /// "<board> · <device>" of a project, or the device alone.
  static QString projectDescription(const Project& project);
  QLabel* tools() const { return tools_; }
  /// The toolchain install card, shown while the recommended release is
  /// missing or an install runs.
  ToolchainInstallCard* installCard() const { return installCard_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showRecent();
  void showTools();
  void loadPreviews();

  std::function<void(const QString&)> onOpen_;
  ToolchainModel& toolchains_;
  RecentFolders& recentFolders_;
  QListWidget* recent_;
  QLabel* tools_;
  QWidget* connectedBoards_ = nullptr;
  ToolchainInstallCard* installCard_ = nullptr;
  Observers<ToolchainModel::Field>::Token toolsObservation_;
  std::map<QString, Project> projects_;
  std::unique_ptr<TaskGroup> previews_;
};

}  // namespace quarnel
