#pragma once
// Project ▸ Add Core…: the cores of the installed library packs found by
// words (and, when asked, only those tested on the project's family), the
// selected core's details, and adding it to the project with the cores it
// needs; afterwards its instantiation is one click from the clipboard. A
// licence question raised meanwhile is shown over the sheet by the
// window's library sheets.

#include "library/LibraryStore.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QDialog>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace quarnel {

class ProjectCoresModel;
class CoreDetailsPane;

class AddCoreSheet final : public QDialog {
  Q_OBJECT
 public:
  /// `store` gives the search texts of the library the workspace reads;
  /// it outlives the sheet.
  AddCoreSheet(std::shared_ptr<WorkspaceContext> workspace, ProjectCoresModel& projectCores, LibraryStore& store,
               QWidget* parent);
  ~AddCoreSheet() override;

  QLineEdit* searchField() const { return search_; }
  QCheckBox* onlyTestedBox() const { return onlyTested_; }
  QListView* list() const { return list_; }
  CoreDetailsPane* details() const { return details_; }
  QPushButton* addButton() const { return add_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* copyButton() const { return copy_; }
  QPushButton* doneButton() const { return done_; }
  QLabel* statusLabel() const { return status_; }
  QLabel* emptyLabel() const { return empty_; }

  /// The ids of the listed cores, in order.
  std::vector<std::string> results() const;
  const std::optional<std::string>& selection() const { return selection_; }
  /// Selects the listed core with the id, as a click on its row does.
  void select(const std::string& id);
  bool isAdding() const { return isAdding_; }
  const std::optional<AddedCore>& added() const { return added_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  class Rows;
  void refresh();
  void refreshList();
  /// The search or the filter changed.
  void narrowed();
  void refreshDetails();
  void refreshFooter();
  /// A listed core is selected, and the project can take it now.
  bool canAdd() const;
  void addSelected();
  void copyInstantiation();
  const LibraryCore* selectedCore() const;

  std::shared_ptr<WorkspaceContext> workspace_;
  ProjectCoresModel& projectCores_;
  LibraryStore& store_;
  std::optional<std::string> language_;
  std::shared_ptr<const LibraryStore::Snapshot> snapshot_;
  std::vector<ObserverList::Subscription> subscriptions_;
  LibraryStore::Subscription storeSubscription_;

  std::optional<std::string> selection_;
  bool isAdding_ = false;
  std::optional<std::string> failure_;
  std::optional<AddedCore> added_;
  bool copied_ = false;

  QLineEdit* search_;
  QCheckBox* onlyTested_;
  QListView* list_;
  Rows* rows_;
  QLabel* empty_;
  CoreDetailsPane* details_;
  QLabel* statusSymbol_;
  QLabel* status_;
  QPushButton* cancel_;
  QPushButton* add_;
  QPushButton* copy_;
  QPushButton* done_;
};

}  // namespace quarnel
