#pragma once
// The project window group: one window per canonical folder; asking for a
// folder that is open raises its window instead of opening another. The
// windows open at quit are remembered by folder, with the file each showed,
// and opened again at the next start; the session keeper hears of each
// window that opens or goes, to keep them between quits.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "editor/EditorPlace.hpp"
#include "workspace/WorkspaceContext.hpp"
#include "support/Json.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quarnel {

class Preferences;
class ProjectWindow;

class ProjectWindows final : public QObject {
  Q_OBJECT
 public:
  static ProjectWindows& shared();

  /// A project window as it stood at quit.
  struct Remembered {
    std::string folder;
    std::optional<std::string> file;  ///< the file or viewer it showed
    /// Where the editor stood in the files it showed, the open one first.
    std::vector<EditorPlace> places;
    /// The tool panel shown in the editor's place, which comes back instead of a file.
    std::optional<WorkspaceContext::Panel> panel;
    friend bool operator==(const Remembered&, const Remembered&) = default;
  };
  static constexpr const char* rememberedKey = "openProjectWindows";

  /// Opens a window for the folder, or raises the one showing it.
  ProjectWindow* open(const QString& folder);
  /// Opens a window without a folder.
  ProjectWindow* openWelcome();
  std::vector<ProjectWindow*> windows() const;
  /// The folders of the open project windows, as each holds it.
  QStringList roots() const;
  /// The window of a folder (compared canonically), if one is open.
  ProjectWindow* windowFor(const QString& folder) const;
  /// The window's project name, and when another shown window's is the
  /// same, the last folders of its path that tell the two apart.
  QString projectTitle(const ProjectWindow& window) const;
  /// Every window sets its title again: one opened, closed or renamed.
  void retitle();

  /// Stores the project windows now open (welcome windows have no folder
  /// and are left out, as are windows being closed), in the order they
  /// were opened, and every window's frame that waits to be stored.
  void remember(Preferences& preferences) const;
  /// Opens the remembered windows whose folders still exist, each showing
  /// its file again when that is still there; gives how many opened.
  int reopenRemembered(Preferences& preferences);

 private:
  ProjectWindow* show(ProjectWindow* window);
  std::vector<QPointer<ProjectWindow>> windows_;
};

void readJson(JsonIn& in, ProjectWindows::Remembered& window);
void writeJson(JsonOut& out, const ProjectWindows::Remembered& window);

}  // namespace quarnel
