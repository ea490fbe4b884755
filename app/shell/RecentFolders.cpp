/*
 * Keeps the list of opened folders in step with the preferences and works out from it where the
 * folder chooser starts. The constructor reads the stored list once; after that the copy in memory
 * leads, and add() passes its new list to setRemembered(), which signals a difference, and then to
 * remember(), which writes it. Folders that have vanished stay in the list and are merely skipped
 * when existing() or panelStart() looks at it.
 */
#include "shell/RecentFolders.hpp"

#include "support/FileChooser.hpp"
#include "support/Preferences.hpp"
#include "support/UserFolders.hpp"

#include <QDir>
#include <QFileInfo>

namespace quarnel {

namespace {

// Makes two spellings comparable: "/w/chip/../alu/" becomes "/w/alu". Symbolic links aren't
// followed, so a link and its target count as two folders.
QString standardized(const QString& folder) { return QDir::cleanPath(QDir(folder).absolutePath()); }

std::optional<QString> runFolderPanel(QWidget* parent) {
  const auto start = RecentFolders::shared().panelStart();
  const auto chosen = FileChooser::chooseOne(parent, {.title = QObject::tr("Open Folder"),
                                                      .message = QObject::tr("Choose a folder with your design files."),
                                                      .kind = FileChooser::Kind::folder,
                                                      .folder = start.folder.toStdString(),
                                                      .selected = start.selected,
                                                      .accept = QObject::tr("Open")});
  if (!chosen) return std::nullopt;
  return QString::fromStdString(chosen->string());
}

}  // namespace

std::function<std::optional<QString>(QWidget*)> RecentFolders::chooseFolder = runFolderPanel;

RecentFolders::RecentFolders(Preferences* preferences) : preferences_(preferences) {
  if (!preferences_) return;
  for (const auto& path : preferences_->get<std::vector<std::string>>(key, {}))
    remembered_ << QString::fromStdString(path);
}

RecentFolders& RecentFolders::shared() {
  static auto* folders = new RecentFolders(isTestEnvironment() ? nullptr : &Preferences::shared());
  return *folders;
}

void RecentFolders::setRemembered(QStringList folders) {
  if (folders == remembered_) return;
  remembered_ = std::move(folders);
  Q_EMIT changed();
}

QStringList RecentFolders::existing() const {
  QStringList found;
  for (const auto& folder : remembered_)
    if (QFileInfo::exists(folder)) found << folder;
  return found;
}

RecentFolders::PanelStart RecentFolders::panelStart(const QString& home) const {
  const QStringList folders = existing();
  if (!folders.isEmpty()) {
    // Beside the last folder, with it chosen, so that it or a sibling is one click away.
    const QFileInfo last(QDir::cleanPath(folders.front()));
    // With "/w/chip/" as the newest, cleaning drops the slash that would leave fileName() empty,
    // and the result is "/w" with "chip" selected. The root has no parent to show, so it opens
    // itself with nothing selected.
    if (!last.isRoot() && last.dir().exists()) return {last.dir().absolutePath(), last.fileName()};
    return {last.absoluteFilePath(), {}};
  }
  const QString quarnel = QDir(home).filePath("Quarnel");
  return {QFileInfo(quarnel).isDir() ? quarnel : home, {}};
}

void RecentFolders::add(const QString& folder) {
  const QString wanted = standardized(folder);
  QStringList list = remembered_;
  list.removeIf([&](const QString& entry) { return standardized(entry) == wanted; });
  // The folder goes in as given, so the latest spelling replaces every older one that standardizes
  // alike.
  list.prepend(folder);
  while (list.size() > limit) list.removeLast();
  setRemembered(std::move(list));
  remember();
}

void RecentFolders::remember() const {
  if (!preferences_) return;
  std::vector<std::string> paths;
  for (const auto& folder : remembered_) paths.push_back(folder.toStdString());
  preferences_->set(key, paths);
}

}  // namespace quarnel
