#pragma once
// Turns project files handed to the application into project windows for
// their folders. Files that arrive before any window can be opened wait in
// a queue: the first window that appears without a folder takes the first
// of them, and the others open through its open-window action, or through
// the menus' action 0.4 s after that was handed over.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quarnel {

class ProjectOpener final : public QObject {
  Q_OBJECT
 public:
  /// Opens a project window for a folder, or raises the open one.
  using OpenWindow = std::function<void(const QString& folder)>;
  /// The root folders of the open workspaces.
  using OpenRoots = std::function<QStringList()>;

  explicit ProjectOpener(OpenRoots roots);
  static ProjectOpener& shared();
  void setRoots(OpenRoots roots) { roots_ = std::move(roots); }

  /// Takes a project file ("quarnel" or "vintrop", letter case exact);
  /// false for anything else.
  bool open(const QString& path);
  void attachCommandsOpenWindow(OpenWindow action);
  /// Stores a window's action; a window without a folder (`claimFirst`)
  /// gets the first queued folder back to show itself.
  std::optional<QString> attachOpenWindow(OpenWindow action, bool claimFirst);
  /// The open workspace root that is the same folder as `folder` (compared
  /// canonically), else the folder as given.
  QString resolveFolder(const QString& folder) const;

  const QStringList& pending() const { return pending_; }

  /// How long queued folders wait for a window before the menus' action opens them.
  static constexpr int flushDelayMs = 400;

 private:
  void flushPending();

  OpenRoots roots_;
  QStringList pending_;
  OpenWindow openWindow_;
  OpenWindow commandsOpenWindow_;
};

/// The windows that show the welcome view, so that a project just created
/// can take one of them over instead of opening another window.
class WelcomeWindows final {
 public:
  using Show = std::function<void(const QString& folder)>;
  static WelcomeWindows& shared();

  void registerWindow(const QString& id, Show show);
  void unregisterWindow(const QString& id);
  /// Shows the folder in the welcome window registered last; false when none.
  bool showInWelcomeWindow(const QString& folder);
  int count() const { return int(windows_.size()); }

 private:
  std::vector<std::pair<QString, Show>> windows_;
};

}  // namespace quarnel
