/*
 * Keeps the list of open project windows and sees to it that a folder already open is raised, not
 * opened twice. New windows, with or without a folder, go through one private step that places,
 * lists and shows them, then refreshes the titles and tells the session keeper. Titles, roots and
 * folder lookups all read that same list. For storage the list becomes JSON entries in opening
 * order, and restoring sends those entries back through the ordinary open path.
 */
#include "window/ProjectWindows.hpp"

#include "support/FileContainment.hpp"
#include "support/Files.hpp"
#include "support/Preferences.hpp"
#include "support/RelativePath.hpp"
#include "support/WindowPlacement.hpp"
#include "shell/SessionKeeper.hpp"
#include "window/ProjectWindow.hpp"
#include "window/WorkspaceView.hpp"

#include <QFileInfo>

namespace quarnel {
namespace {
// The places of the files last shown are enough to pick up where one left off.
constexpr std::size_t maxPlaces = 50;
}  // namespace

// Made on first use and never deleted, so no destructor of the group runs at exit.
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
  // Ends as the visible window opened last, since the loop runs in opening order; stays null when
  // none is shown.
  const ProjectWindow* previous = nullptr;
  for (auto* shown : windows())
    if (shown->isVisible()) previous = shown;
  WindowPlacement::cascadeFrom(*window, previous);
  windows_.emplace_back(window);
  connect(window, &QObject::destroyed, this, [] { SessionKeeper::shared().changed(); });
  // Shown before the titles are set again: projectTitle compares with visible windows, so an older
  // window of the same name would miss this one while it is still hidden.
  window->show();
  retitle();
  SessionKeeper::shared().opened();
  return window;
}

QString ProjectWindows::projectTitle(const ProjectWindow& window) const {
  const auto* view = window.workspace();
  if (!view) return {};
  const QString name = view->title();
  // This window's folder goes in first, so that front() below is its own tail. One other shown
  // window of the same name makes two entries, and the name gains its suffix in brackets.
  std::vector<std::filesystem::path> folders{window.folder().value_or(QString()).toStdString()};
  for (const auto* other : windows())
    if (other != &window && other->isVisible() && other->workspace() && other->workspace()->title() == name)
      folders.emplace_back(other->folder().value_or(QString()).toStdString());
  if (folders.size() < 2) return name;
  return name + " (" + QString::fromStdString(tellingTails(folders).front()) + ")";
}

void ProjectWindows::retitle() {
  for (auto* window : windows()) window->updateTitle();
}

std::vector<ProjectWindow*> ProjectWindows::windows() const {
  std::vector<ProjectWindow*> list;
  // A QPointer turns null when its window is destroyed; the entry stays in the list and is passed
  // over here.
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
  // Both sides are made canonical, since a window may hold another spelling of the same folder.
  const auto wanted = canonicalPath(folder.toStdString());
  for (auto* window : windows())
    if (window->folder() && canonicalPath(window->folder()->toStdString()) == wanted) return window;
  return nullptr;
}

void ProjectWindows::remember(Preferences& preferences) const {
  std::vector<Remembered> open;
  for (auto* window : windows()) {
    // Comes before the test below, so that welcome windows and hidden ones get their waiting frame
    // stored too.
    window->storeFrame();
    // A window being closed is hidden until it goes.
    if (!window->folder() || !window->isVisible()) continue;
    Remembered entry{window->folder()->toStdString(), std::nullopt, {}};
    if (auto* workspace = window->workspace()) {
      if (const auto& shown = workspace->model().selection.get()) entry.file = shown->string();
      entry.places = workspace->editorPlaces();
      // The open file's place comes first, so cutting the end keeps it: of 63 places the first 50
      // stay.
      if (entry.places.size() > maxPlaces) entry.places.resize(maxPlaces);
      for (const auto& [panel, name] : jsonNames(WorkspaceContext::Panel{}))
        if (workspace->model().panelFlag(panel).get()) entry.panel = panel;
    }
    open.push_back(std::move(entry));
  }
  preferences.set(rememberedKey, open);
}

int ProjectWindows::reopenRemembered(Preferences& preferences) {
  int opened = 0;
  for (const auto& entry : preferences.get<std::vector<Remembered>>(rememberedKey, {})) {
    const QString folder = QString::fromStdString(entry.folder);
    if (!QFileInfo(folder).isDir()) continue;
    // This may raise a window that already shows the folder, which counts as opened too.
    auto* window = open(folder);
    ++opened;
    if (auto* workspace = window->workspace()) {
      // The disk may have changed since the places were stored: those whose file is gone or now
      // lies outside the folder are dropped.
      std::vector<EditorPlace> places;
      for (const auto& place : entry.places)
        if (QFileInfo(QString::fromStdString(place.file)).isFile() && isInsideOnDisk(place.file, entry.folder))
          places.push_back(place);
      workspace->restoreEditorPlaces(places);
    }
    // Chosen before the project loads, which otherwise opens the top file.
    if (entry.panel && window->workspace()) window->workspace()->model().showPanel(*entry.panel);
    else if (entry.file && window->workspace() && QFileInfo(QString::fromStdString(*entry.file)).isFile() &&
        isInsideOnDisk(*entry.file, entry.folder))
      window->workspace()->model().select(std::filesystem::path(*entry.file));
  }
  return opened;
}

// The keys must match those that writeJson puts, or stored windows are not read back.
void readJson(JsonIn& in, ProjectWindows::Remembered& window) {
  in.required("folder", window.folder);
  in.optional("file", window.file);
  in.fallback("places", window.places);
  in.optional("panel", window.panel);
}

void writeJson(JsonOut& out, const ProjectWindows::Remembered& window) {
  out.put("folder", window.folder);
  out.put("file", window.file);
  out.put("places", window.places);
  out.put("panel", window.panel);
}

}  // namespace quarnel
