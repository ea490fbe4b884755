#pragma once
// The project folders the user opened, newest first and at most ten, kept
// under "recentFolders" as plain paths; and the folder chooser.

#include <QDir>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace quarnel {

class Preferences;

class RecentFolders final : public QObject {
  Q_OBJECT
 public:
  static constexpr int limit = 10;
  static constexpr const char* key = "recentFolders";

  /// Reads the list whole; without preferences it starts empty and is
  /// never written.
  explicit RecentFolders(Preferences* preferences);
  /// The application's list, made on first use; in memory only under tests.
  static RecentFolders& shared();

  const QStringList& remembered() const { return remembered_; }
  void setRemembered(QStringList folders);
  /// The remembered folders that exist now, in list order.
  QStringList existing() const;
  /// Moves the folder to the front (once, compared after resolving "." and
  /// ".."), keeps ten, and stores the list.
  void add(const QString& folder);
  void remember() const;

  struct PanelStart {
    QString folder;
    QString selected;  ///< a folder in it to preselect; empty for none
    friend bool operator==(const PanelStart&, const PanelStart&) = default;
  };
  /// Where the folder chooser opens: beside the last folder used, else in
  /// the user's Quarnel folder (~/Quarnel), else in the home folder; never
  /// where the program happened to be started.
  PanelStart panelStart(const QString& home = QDir::homePath()) const;

  /// Asks for a folder; nothing when the user cancels. Tests replace it.
  static std::function<std::optional<QString>(QWidget* parent)> chooseFolder;

 Q_SIGNALS:
  void changed();

 private:
  Preferences* preferences_;
  QStringList remembered_;
};

}  // namespace quarnel
