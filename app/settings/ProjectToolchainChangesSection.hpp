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
class ToolchainModel;
class WorkspaceModel;

class ProjectToolchainChangesSection final : public QGroupBox {
  Q_OBJECT
 public:
  ProjectToolchainChangesSection(std::shared_ptr<WorkspaceModel> workspace, ToolchainModel& toolchains,
                                 ToolchainChangesModel& changes, const DeviceDatabase* database,
                                 QWidget* parent = nullptr);

  /// Follows the pin and the target as the settings edit them.
  void follow(const std::optional<std::string>& pinned, const DeviceTarget& target);

  /// The request for the project's window: the board only while the edited
  /// chip is the saved one.
  static std::optional<ToolchainChangesModel::Request> request(const WorkspaceModel& workspace,
                                                               const ToolchainModel& toolchains,
                                                               const std::optional<std::string>& pinned,
                                                               const DeviceTarget& target,
                                                               const DeviceDatabase* database);
  ToolchainChangesLine* line() const { return line_; }

 private:
  std::shared_ptr<WorkspaceModel> workspace_;
  ToolchainModel& toolchains_;
  const DeviceDatabase* database_;
  ToolchainChangesLine* line_;
};

}  // namespace quarnel
