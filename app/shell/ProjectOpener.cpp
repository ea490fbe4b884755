/*
 * Passes the folders of project files to whichever callback can open a window, and queues them
 * while there is none. An action from attachOpenWindow() takes precedence; the one from
 * attachCommandsOpenWindow() serves only delayed flushes. WelcomeWindows separately keeps
 * callbacks of windows that can take over a folder.
 */
#include "shell/ProjectOpener.hpp"

#include "support/Files.hpp"

#include <QFileInfo>
#include <QTimer>
#include <QUrl>

namespace quarnel {

ProjectOpener::ProjectOpener(OpenRoots roots) : roots_(std::move(roots)) {}

ProjectOpener& ProjectOpener::shared() {
  static auto* opener = new ProjectOpener([] { return QStringList{}; });
  return *opener;
}

// True means the folder was accepted, perhaps only queued; whether the file exists isn't checked.
bool ProjectOpener::open(const QString& given) {
  QString path = given;
  if (given.contains("://")) {
    const QUrl url(given);
    if (!url.isLocalFile()) return false;
    path = url.toLocalFile();
  }
  const QFileInfo file(path);
  const QString extension = file.suffix();
  if (path.isEmpty() || (extension != "quarnel" && extension != "vintrop")) return false;
  QString folder = file.absolutePath();
  if (!folder.endsWith('/')) folder += '/';
  if (openWindow_) {
    openWindow_(resolveFolder(folder));
    return true;
  }
  pending_ << folder;
  QTimer::singleShot(flushDelayMs, this, [this] { flushPending(); });
  return true;
}

void ProjectOpener::attachCommandsOpenWindow(OpenWindow action) {
  if (commandsOpenWindow_) return;
  commandsOpenWindow_ = std::move(action);
  QTimer::singleShot(flushDelayMs, this, [this] { flushPending(); });
}

// With A, B and C pending and claimFirst set, A is returned for the caller to open, and B and C go
// to the action.
std::optional<QString> ProjectOpener::attachOpenWindow(OpenWindow action, bool claimFirst) {
  openWindow_ = std::move(action);
  std::optional<QString> claimed;
  if (claimFirst && !pending_.isEmpty()) claimed = pending_.takeFirst();
  const QStringList rest = std::exchange(pending_, {});
  // A copy: opening a window may attach another action while this runs.
  const auto action_ = openWindow_;
  for (const auto& folder : rest) action_(resolveFolder(folder));
  return claimed;
}

void ProjectOpener::flushPending() {
  // Without a fallback action the queue stays as it is, for a later attach to empty.
  if (openWindow_ || !commandsOpenWindow_) return;
  const QStringList folders = std::exchange(pending_, {});
  for (const auto& folder : folders) commandsOpenWindow_(resolveFolder(folder));
}

// Returns the open root's own spelling when the canonical paths agree, otherwise the folder
// unchanged.
QString ProjectOpener::resolveFolder(const QString& folder) const {
  const auto wanted = canonicalPath(folder.toStdString());
  for (const auto& root : roots_())
    if (canonicalPath(root.toStdString()) == wanted) return root;
  return folder;
}

WelcomeWindows& WelcomeWindows::shared() {
  static WelcomeWindows windows;
  return windows;
}

void WelcomeWindows::registerWindow(const QString& id, Show show) {
  // Keeps one entry per id; registering again moves it to the end, where it is used first.
  unregisterWindow(id);
  windows_.emplace_back(id, std::move(show));
}

void WelcomeWindows::unregisterWindow(const QString& id) {
  std::erase_if(windows_, [&](const auto& entry) { return entry.first == id; });
}

bool WelcomeWindows::showInWelcomeWindow(const QString& folder) {
  if (windows_.empty()) return false;
  // Taken out before the call, since show may itself register or unregister windows. Each
  // registration thus serves one folder.
  auto show = std::move(windows_.back().second);
  windows_.pop_back();
  show(folder);
  return true;
}

}  // namespace quarnel
