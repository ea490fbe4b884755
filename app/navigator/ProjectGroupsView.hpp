#pragma once
// The Project tab: the project's own rows (settings, pins, instrument
// panels, programmer) with their badges, then its files by role as folder
// outlines (the top module's file first among the sources), then the files
// the project lists but the folder lacks. The project's rows follow the
// model at once; the files are grouped on a worker thread whenever the
// project's file lists or its top file change. The selection is the model's.

#include "navigator/ProjectGroupsModel.hpp"
#include "support/Executor.hpp"
#include "support/SerialQueue.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QTreeView>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quarnel {

class FilesModel;
class GeneratedBlocksModel;
class PinsModel;
class SerialModel;
class SimulationModel;
class ProjectGroupsView final : public QTreeView {
  Q_OBJECT
 public:
  static constexpr int pathRole = ProjectGroupsModel::pathRole;
  static constexpr int panelRole = ProjectGroupsModel::panelRole;
  static constexpr int kindRole = ProjectGroupsModel::kindRole;
  using RowKind = ProjectGroupsModel::RowKind;
  static constexpr const char* missingToolTip = ProjectGroupsModel::missingToolTip;

  explicit ProjectGroupsView(WorkspaceContext& model, FilesModel& files, GeneratedBlocksModel& generatedBlocks,
                             SimulationModel& simulation, PinsModel& pins, SerialModel& serialModel,
                             QWidget* parent = nullptr);
  ~ProjectGroupsView() override;

  ProjectGroupsModel* rows() const { return rows_; }
  /// The section headers, top to bottom.
  QStringList sectionTitles() const;
  /// Shows the model's project rows with the files as last grouped.
  void rebuild();
  /// "Remove from Project" of a missing row; a failure goes to the model's fileActionFailure.
  void removeMissing(const std::string& path);

 private:
  /// What the grouping is made from: the file lists' generation and the top file.
  struct GroupingKey {
    std::uint64_t files = 0;
    std::optional<std::filesystem::path> first;
    friend bool operator==(const GroupingKey&, const GroupingKey&) = default;
  };
  GroupingKey groupingKey() const;
  static std::shared_ptr<const ProjectGroupsModel::Groups> group(const ProjectLayout::Files& files,
                                                                 const std::filesystem::path& root,
                                                                 const std::optional<std::filesystem::path>& first);
  void regroup();
  void activate(const QModelIndex& index);
  void showSelection();

  WorkspaceContext& model_;
  FilesModel& files_;
  GeneratedBlocksModel& generatedBlocks_;
  SimulationModel& simulation_;
  PinsModel& pins_;
  SerialModel& serial_;
  ProjectGroupsModel* rows_ = nullptr;
  std::shared_ptr<const ProjectGroupsModel::Groups> groups_;
  GroupingKey shownKey_;
  GroupingKey wantedKey_;
  std::vector<ObserverList::Subscription> subscriptions_;
  Lifetime lifetime_;
  std::unique_ptr<SerialQueue> grouping_;  // declared last: joined first
};

}  // namespace quarnel
