#pragma once
// Every file and folder chooser of the application goes through here: Qt's
// own dialog (the same on every desktop, and one the window tests can
// drive), opened where the user's files are and never in the folder the
// program happened to be started from, with its message whole above the
// list under a short title (a sentence in the title bar was cut off), and
// wide enough for the list's four columns.

#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFileDialog;
class QWidget;

namespace quarnel {

struct FileChooser {
  enum class Kind { file, files, newFile, folder };

  struct Request {
    QString title;    ///< short, for the title bar
    QString message;  ///< the sentence above the list; none when empty
    Kind kind = Kind::file;
    QString filter;                ///< name filters, ";;" between them
    std::filesystem::path folder;  ///< where it opens, through `startFolder`
    QString selected;              ///< a name to preselect: a new file's suggestion
    QString accept;                ///< the accept button's label; Qt's when empty
  };

  /// Sets up a dialog made elsewhere (a subclass with its own rules) as
  /// every chooser: non-native, titled, its message shown, wide enough.
  static void present(QFileDialog& dialog, const QString& title, const QString& message);
  static std::unique_ptr<QFileDialog> make(QWidget* parent, const Request& request);
  /// The paths chosen; none when cancelled.
  static std::vector<std::filesystem::path> choose(QWidget* parent, const Request& request);
  static std::optional<std::filesystem::path> chooseOne(QWidget* parent, const Request& request);
  /// Shows the dialog and waits for the user; whether they accepted.
  static bool run(QFileDialog& dialog);
  /// Tests answer here the dialog as the user would see it, instead of
  /// waiting for them.
  static inline std::function<bool(QFileDialog&)> shown;

  /// `wanted` when it is an existing folder given whole, else the folder
  /// Add Files last took files from, else the home folder.
  static std::filesystem::path startFolder(const std::filesystem::path& wanted = {});
  static std::optional<std::filesystem::path> lastAddedFolder();
  static void rememberAddedFolder(const std::filesystem::path& folder);
  static constexpr const char* addedFolderKey = "addFilesFolder";
};

}  // namespace quarnel
