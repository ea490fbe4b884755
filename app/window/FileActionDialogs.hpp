#pragma once
// The window's questions of the navigator's file actions: the Trash
// confirmation (with the import's other half), the rename prompt, the
// new-file sheet, the Add Files sheet with the alert of an import that
// couldn't start, and the alert of a failed file action. Each is window-modal; every way of
// closing one other than its own button changes nothing.

#include "workspace/WorkspaceContext.hpp"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QDialog;
class QWidget;

namespace quarnel {

class FilesModel;
class FileActionDialogs final : public QObject {
  Q_OBJECT
 public:
  FileActionDialogs(std::shared_ptr<WorkspaceContext> model, FilesModel& files, QWidget* window);

  /// The dialog open now, if any (tests answer it).
  QDialog* current() const { return current_; }
  /// The new-file sheet open now, if any.
  QDialog* newFileSheet() const { return newFile_; }
  /// The Add Files sheet open now, if any.
  QDialog* addFilesSheet() const { return addFiles_; }
  /// The alert "The Files Couldn't Be Added" open now, if any.
  QDialog* importFailureAlert() const { return importFailure_; }
  /// The Trash confirmation's message for an item.
  static std::string trashMessage(const WorkspaceContext& model, const FilesModel& files,
                                  const std::filesystem::path& url);

 private:
  void present();
  void presentFailure();
  void presentNewFile();
  void presentImport();
  void presentImportFailure();
  void askTrash(const FileActionRequest& request);
  void askRename(const FileActionRequest& request);
  /// Clears the request when it is still the one the dialog shows.
  void finished(const FileActionRequest& request);

  std::shared_ptr<WorkspaceContext> model_;
  FilesModel& files_;
  QWidget* window_;
  QPointer<QDialog> current_;
  QPointer<QDialog> newFile_;
  QPointer<QDialog> addFiles_;
  QPointer<QDialog> importFailure_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
