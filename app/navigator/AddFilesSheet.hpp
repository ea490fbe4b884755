#pragma once
// The review of files copied into the project from outside: every file of
// the pending request with its kind, its destination and the reasons it
// may not be wanted, a tick per file and a choice per folder the project
// has already. The list is the workspace's plan for the sheet's current
// choices; nothing is copied until Copy into Project, and the plan shown
// is the one carried out.

#include "workspace/WorkspaceContext.hpp"

#include <QDialog>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace quarnel {

class FilesModel;
class AddFilesSheet final : public QDialog {
  Q_OBJECT
 public:
  AddFilesSheet(std::shared_ptr<WorkspaceContext> model, FilesModel& files, ImportRequest request, QWidget* parent);

  const ImportRequest& request() const { return request_; }
  QPushButton* copyButton() const { return copy_; }
  /// The tick of the entry of a file, by its `source`.
  QCheckBox* tickOf(const std::string& source) const;
  /// The folder-clash picker of a folder.
  QComboBox* resolutionOf(const std::string& folder) const;
  QLabel* failureLine() const { return failure_; }
  /// Every text the sheet shows now, for tests.
  QStringList shownTexts() const;

  /// Asks for the files and folders to copy (several at once); an empty
  /// list when cancelled. Tests put their own answer in `chooser`.
  static std::vector<std::filesystem::path> chooseSources(QWidget* parent);
  /// The dialog chooseSources runs.
  static std::unique_ptr<QFileDialog> sourcesDialog(QWidget* parent);
  static std::function<std::vector<std::filesystem::path>(QWidget*)> chooser;

  static QString problemNote(const SourceImport::Problem& problem, const SourceImport::Entry& entry);
  /// Plan::copiedSentence and the lines that follow.
  static QStringList summaryLines(const SourceImport::Plan& plan);

 private:
  void rebuild();
  void copy();

  std::shared_ptr<WorkspaceContext> model_;
  FilesModel& files_;
  ImportRequest request_;
  SourceImport::Choices choices_;
  std::optional<SourceImport::Plan> plan_;
  QWidget* clashes_;
  QVBoxLayout* clashRows_;
  QWidget* list_;
  QVBoxLayout* rows_;
  QWidget* summary_;
  QVBoxLayout* summaryRows_;
  QLabel* failure_;
  QPushButton* copy_;
  bool isCopying_ = false;
  std::vector<std::pair<std::string, QCheckBox*>> ticks_;
  std::vector<std::pair<std::string, QComboBox*>> pickers_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
