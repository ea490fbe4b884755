#include "window/ProjectWindows.hpp"

#include "support/Files.hpp"
#include "window/ProjectWindow.hpp"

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

}  // namespace quarnel
