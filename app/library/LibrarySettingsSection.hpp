#pragma once
// Project Settings ▸ Libraries: the project's cores with their versions,
// packs and licences; an update when a newer version is installed, shown
// file by file before it is made; removal after a confirmation that counts
// the files, names the files kept in the Trash and the cores that still
// need the core; and the export of the licence list.

#include "library/LibraryStore.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QMessageBox;
class QPushButton;
class QVBoxLayout;

namespace quarnel {

class ProjectCoresModel;
class CoreUpdateSheet;

class LibrarySettingsSection final : public QWidget {
  Q_OBJECT
 public:
  /// `store`, when given, is followed so that a reload shows new versions.
  LibrarySettingsSection(std::shared_ptr<WorkspaceContext> workspace, ProjectCoresModel& projectCores,
                         LibraryStore* store, QWidget* parent = nullptr);

  QPushButton* exportButton() const { return export_; }
  /// The update and remove buttons of a core's row; none when absent.
  QPushButton* updateButton(const std::string& id) const;
  QPushButton* removeButton(const std::string& id) const;
  /// The core ids listed, in order.
  std::vector<std::string> listedCores() const;
  QLabel* emptyLabel() const { return empty_; }
  QLabel* failureLabel() const { return failure_; }
  CoreUpdateSheet* updateSheet() const;
  QMessageBox* removalConfirmation() const;

  /// "Deletes <n> files in src/lib/<id> and sim/lib/<id>. …" with the
  /// files kept in the Trash and, when cores still need it, "Still needed
  /// by: …".
  static QString removalMessage(const std::string& id, const CoreAdding::RemovePlan& plan);
  /// Where the licence list goes: a file chosen in the folder, "LICENCES.md"
  /// proposed; none when cancelled. Tests put their own answer here.
  static std::function<std::optional<std::filesystem::path>(QWidget*, const std::filesystem::path& folder)>
      chooseLicenceFile;

 private:
  void rebuild();
  void showFailure(const std::optional<std::string>& failure);
  void offerUpdate(const std::string& id);
  void confirmRemoval(const std::string& id);
  void exportLicences();

  std::shared_ptr<WorkspaceContext> workspace_;
  ProjectCoresModel& projectCores_;
  std::vector<ObserverList::Subscription> subscriptions_;
  LibraryStore::Subscription storeSubscription_;
  QPushButton* export_;
  QVBoxLayout* rows_;
  QWidget* rowsHolder_ = nullptr;
  QLabel* empty_;
  QLabel* failure_;
  QPointer<CoreUpdateSheet> updateSheet_;
  QPointer<QMessageBox> removal_;
};

}  // namespace quarnel
