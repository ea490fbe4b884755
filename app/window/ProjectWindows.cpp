#include "window/ProjectWindows.hpp"

#include "support/FileContainment.hpp"
#include "support/Files.hpp"
#include "support/Preferences.hpp"
#include "window/ProjectWindow.hpp"
#include "window/WorkspaceView.hpp"

#include <QFileInfo>

namespace quarnel {

ProjectWindows& ProjectWindows::shared() {
  static auto* windows = new ProjectWindows;
  return *windows;
}

ProjectWindow* ProjectWindows::open(const QString& folder) {
  if (auto* window = windowFor(folder)) {
    window->show();
    window->raise();
    window->activateWindow();
    return window;
  }
  return show(new ProjectWindow(folder, *this));
}

ProjectWindow* ProjectWindows::openWelcome() { return show(new ProjectWindow(std::nullopt, *this)); }

ProjectWindow* ProjectWindows::show(ProjectWindow* window) {
  window->setAttribute(Qt::WA_DeleteOnClose);
  windows_.emplace_back(window);
  window->show();
  return window;
}

std::vector<ProjectWindow*> ProjectWindows::windows() const {
  std::vector<ProjectWindow*> list;
  for (const auto& window : windows_)
    if (window) list.push_back(window);
  return list;
}

QStringList ProjectWindows::roots() const {
  QStringList roots;
  for (auto* window : windows())
    if (window->folder()) roots << *window->folder();
  return roots;
}

ProjectWindow* ProjectWindows::windowFor(const QString& folder) const {
  const auto wanted = canonicalPath(folder.toStdString());
  for (auto* window : windows())
    if (window->folder() && canonicalPath(window->folder()->toStdString()) == wanted) return window;
  return nullptr;
}

void ProjectWindows::remember(Preferences& preferences) const {
  std::vector<Remembered> open;
  for (auto* window : windows()) {
    if (!window->folder()) continue;
    Remembered entry{window->folder()->toStdString(), std::nullopt};
    if (window->workspace())
      if (const auto& shown = window->workspace()->model().selection.get()) entry.file = shown->string();
    open.push_back(std::move(entry));
  }
  preferences.set(rememberedKey, open);
}

int ProjectWindows::reopenRemembered(Preferences& preferences) {
  int opened = 0;
  for (const auto& entry : preferences.get<std::vector<Remembered>>(rememberedKey, {})) {
    const QString folder = QString::fromStdString(entry.folder);
    if (!QFileInfo(folder).isDir()) continue;
    auto* window = open(folder);
    ++opened;
    // Chosen before the project loads, which otherwise opens the top file.
    if (entry.file && window->workspace() && QFileInfo(QString::fromStdString(*entry.file)).isFile() &&
        isInsideOnDisk(*entry.file, entry.folder))
      window->workspace()->model().select(std::filesystem::path(*entry.file));
  }
  return opened;
}

void readJson(JsonIn& in, ProjectWindows::Remembered& window) {
  in.required("folder", window.folder);
  in.optional("file", window.file);
}

void writeJson(JsonOut& out, const ProjectWindows::Remembered& window) {
  out.put("folder", window.folder);
  out.put("file", window.file);
}

}  // namespace quarnel
