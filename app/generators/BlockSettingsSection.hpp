#pragma once
// One kind of generated block in Project Settings ▸ Blocks: its title with
// Add, one row per block of the project (name and summary, with Copy
// Instance, Insert into Top, Edit… and Remove as the kind offers them), and
// the last failed operation's sentence. Add and Edit open the kind's sheet
// over the settings; Remove asks first. The rows follow the project as it
// reloads. The kinds are made by the functions below.

#include "generators/GeneratorFields.hpp"
#include "support/Observed.hpp"
#include "workspace/GeneratedBlocksModel.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QPointer>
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

class ClocksModel;
class FiltersModel;
class MemoriesModel;
class ProjectBoardModel;
class ROMsModel;

class BlockSettingsSection final : public QWidget {
  Q_OBJECT
 public:
  struct Row {
    std::string name;
    QString summary;
  };
  /// What a kind fills in.
  struct Kind {
    QString title;            ///< "Filters"
    QString add;              ///< "Add Filter…"
    QString empty;            ///< "No filters yet. …"
    GeneratorFields::Removal removal;
    std::function<std::vector<Row>(const WorkspaceContext&)> rows;
    /// The sheet for a new block, or for the block of a name.
    std::function<QDialog*(const std::shared_ptr<WorkspaceContext>&, const std::string* name, QWidget* parent)> sheet;
    /// The instance text of a block; empty: no Copy Instance.
    std::function<QString(const WorkspaceContext&, const std::string& name)> instance;
    /// Whether a block's instance can go into the top; empty: never offered.
    std::function<bool(const WorkspaceContext&, const std::string& name)> insertable;
    std::function<void(WorkspaceContext&, const std::string& name, GeneratedBlocksModel::BlockDone)> insert;
    std::function<void(WorkspaceContext&, const std::string& name, GeneratedBlocksModel::BlockDone)> remove;
    /// A summary too long for its line keeps its start and its end.
    bool shortensInTheMiddle = false;
  };

  BlockSettingsSection(std::shared_ptr<WorkspaceContext> model, Kind kind, QWidget* parent);

  static BlockSettingsSection* clocks(std::shared_ptr<WorkspaceContext> model, ClocksModel& clocks,
                                      ProjectBoardModel& projectBoard, QWidget* parent);
  static BlockSettingsSection* fifos(std::shared_ptr<WorkspaceContext> model, GeneratedBlocksModel& blocks,
                                     MemoriesModel& memories, ProjectBoardModel& projectBoard, QWidget* parent);
  static BlockSettingsSection* filters(std::shared_ptr<WorkspaceContext> model, FiltersModel& filters,
                                       GeneratedBlocksModel& blocks, ProjectBoardModel& projectBoard, QWidget* parent);
  static BlockSettingsSection* memories(std::shared_ptr<WorkspaceContext> model, GeneratedBlocksModel& blocks,
                                        MemoriesModel& memories, ProjectBoardModel& projectBoard, QWidget* parent);
  static BlockSettingsSection* images(std::shared_ptr<WorkspaceContext> model, GeneratedBlocksModel& blocks,
                                      ROMsModel& roms, QWidget* parent);
  static BlockSettingsSection* fonts(std::shared_ptr<WorkspaceContext> model, GeneratedBlocksModel& blocks,
                                     ROMsModel& roms, QWidget* parent);

  static QString clockSummary(const ClockRequest& request);
  static QString fifoSummary(const FifoRequest& request);
  static QString filterSummary(const FilterRequest& request);
  static QString memorySummary(const MemoryRequest& request);
  static QString imageSummary(const ImageROMRequest& request);
  static QString fontSummary(const FontROMRequest& request);

  QPushButton* addButton() const { return add_; }
  /// The button of a row by its title ("Edit…", "Remove", …).
  QPushButton* rowButton(const std::string& name, const QString& title) const;
  std::vector<std::string> rowNames() const;
  QLabel* failureLabel() const { return failure_; }
  QDialog* openSheet() const { return sheet_; }

 private:
  void refresh();
  void present(const std::string* name);
  void finished(std::optional<std::string> failure);

  std::shared_ptr<WorkspaceContext> model_;
  Kind kind_;
  QPushButton* add_;
  QVBoxLayout* rows_;
  QWidget* failureRow_;
  QLabel* failure_;
  QPointer<QDialog> sheet_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
