#pragma once
// The project settings' "Changes Upstream": what changed since the suite
// build the project uses (its pin as edited), with the commits that name
// its chip (as edited) or its board starred. Absent, header and all, when
// no request can be made: a family without a changelog, or a yosys whose
// build can't be told.

#include "devices/DeviceTarget.hpp"
#include "tools/ToolchainChangesModel.hpp"

#include <QGroupBox>

#include <memory>
#include <optional>
#include <string>

namespace quarnel {

class DeviceDatabase;
class ToolchainChangesLine;
class ProjectBoardModel;
class ToolchainModel;
class WorkspaceContext;

class ProjectToolchainChangesSection final : public QGroupBox {
  Q_OBJECT
 public:
  /// Without a window (`workspace` and `projectBoard` none) it stays hidden.
  ProjectToolchainChangesSection(std::shared_ptr<WorkspaceContext> workspace,
                                 std::shared_ptr<ProjectBoardModel> projectBoard, ToolchainModel& toolchains,
                                 ToolchainChangesModel& changes, const DeviceDatabase* database,
                                 QWidget* parent = nullptr);

  /// Follows the pin and the target as the settings edit them.
  void follow(const std::optional<std::string>& pinned, const DeviceTarget& target);

  /// The request for the project's window: the board only while the edited
  /// chip is the saved one.
  static std::optional<ToolchainChangesModel::Request> request(const WorkspaceContext& workspace,
                                                               const ProjectBoardModel& projectBoard,
                                                               const ToolchainModel& toolchains,
                                                               const std::optional<std::string>& pinned,
                                                               const DeviceTarget& target,
                                                               const DeviceDatabase* database);
  ToolchainChangesLine* line() const { return line_; }

 private:
  std::shared_ptr<WorkspaceContext> workspace_;
  std::shared_ptr<ProjectBoardModel> projectBoard_;
  ToolchainModel& toolchains_;
  const DeviceDatabase* database_;
  ToolchainChangesLine* line_;
};

}  // namespace quarnel
