#pragma once
// The library sheets of one project window: the add-core sheet while the
// model asks for it, and the licence question of an add, shown over the
// add-core sheet while that is open and over the window otherwise (an
// agent's or an import's add). A question someone asks on the user's
// behalf draws the user's eye to the window; closing the question any
// way but its buttons answers no.

#include "library/LibraryStore.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace quarnel {

class ProjectCoresModel;
class AddCoreSheet;
class CoreLicenceConfirmationView;

class LibrarySheets final : public QObject {
  Q_OBJECT
 public:
  /// `store` outlives the window.
  LibrarySheets(std::shared_ptr<WorkspaceContext> model, ProjectCoresModel& projectCores, LibraryStore& store,
                QWidget* window);

  AddCoreSheet* addCoreSheet() const;
  CoreLicenceConfirmationView* licenceQuestion() const;

  /// Asks for the user's attention to the window; tests count the calls
  /// instead. Default: QApplication::alert.
  static std::function<void(QWidget* window)> requestAttention;

 private:
  void presentAddCore();
  void presentLicence();

  std::shared_ptr<WorkspaceContext> model_;
  ProjectCoresModel& projectCores_;
  LibraryStore& store_;
  QWidget* window_;
  QPointer<AddCoreSheet> addCore_;
  QPointer<CoreLicenceConfirmationView> licence_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
