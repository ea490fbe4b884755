#pragma once
// The project window group: one window per canonical folder; asking for a
// folder that is open raises its window instead of opening another.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quarnel {

class ProjectWindow;

class ProjectWindows final : public QObject {
  Q_OBJECT
 public:
  static ProjectWindows& shared();

  /// Opens a window for the folder, or raises the one showing it.
  ProjectWindow* open(const QString& folder);
  /// Opens a window without a folder.
  ProjectWindow* openWelcome();
  std::vector<ProjectWindow*> windows() const;
  /// The folders of the open project windows, as each holds it.
  QStringList roots() const;
  /// The window of a folder (compared canonically), if one is open.
  ProjectWindow* windowFor(const QString& folder) const;

 private:
  ProjectWindow* show(ProjectWindow* window);
  std::vector<QPointer<ProjectWindow>> windows_;
};

}  // namespace quarnel
