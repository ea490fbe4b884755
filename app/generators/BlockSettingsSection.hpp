#pragma once
// One kind of generated block in the Blocks tab of the project settings:
// a header with its Add button, a row per block of the project (its name,
// a summary line shortened in the middle, Copy Instance where the kind
// offers it, Edit… and Remove), a line when there are none, and the
// sentence of a removal that failed. Add and Edit open the kind's sheet
// over the settings; Remove asks first. The rows follow the project.

#include "support/Observed.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quarnel {

class BlockSettingsSection : public QWidget {
  Q_OBJECT
 public:
  struct Entry {
    std::string name;
    QString summary;
    std::optional<std::string> instance;  ///< offered by Copy Instance when present
  };
  /// What a kind brings.
  struct Kind {
    QString title;        ///< "Memories"
    QString addTitle;     ///< "Add Memory…"
    QString emptyText;    ///< "No memories yet. …"
    QString removeDetail;
    std::function<std::vector<Entry>(const WorkspaceModel&)> entries;
    /// The kind's sheet for a saved block, or a new one for none.
    std::function<QDialog*(const std::shared_ptr<WorkspaceModel>&, const std::optional<std::string>& name, QWidget* parent)>
        sheet;
    std::function<void(WorkspaceModel&, const std::string& name, WorkspaceModel::BlockDone)> remove;
  };

  BlockSettingsSection(std::shared_ptr<WorkspaceModel> model, Kind kind, QWidget* parent);

  QPushButton* addButton() const { return add_; }
  QLabel* failureLabel() const { return failure_; }
  /// The buttons of a row: Copy Instance (when offered), Edit…, Remove.
  std::vector<QPushButton*> rowButtons(const std::string& name) const;
  QDialog* openSheet() const { return sheet_; }
  std::vector<std::string> names() const;

 private:
  void fill();
  void present(const std::optional<std::string>& name);
  void removeBlock(const std::string& name);

  std::shared_ptr<WorkspaceModel> model_;
  Kind kind_;
  QPushButton* add_;
  QVBoxLayout* rows_;
  QLabel* empty_;
  QLabel* failure_;
  QDialog* sheet_ = nullptr;
  std::vector<std::pair<std::string, std::vector<QPushButton*>>> buttons_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
