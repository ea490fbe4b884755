/*
 * Works out which upstream changes concern the project from its edited pin and chip, and hands
 * that request to a ToolchainChangesLine. The settings call follow after an edit; it builds the
 * request anew and shows or hides the whole group by whether there is one.
 */
#include "settings/ProjectToolchainChangesSection.hpp"

#include "devices/DeviceDatabase.hpp"
#include "settings/ToolchainChangesLine.hpp"
#include "tools/ToolchainModel.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QVBoxLayout>

namespace quarnel {

// Needs an open project, or there is no request. Device and board are optional and only add keys;
// the family and the yosys resolved for the pin go to requestFor, which may still give none.
std::optional<ToolchainChangesModel::Request> ProjectToolchainChangesSection::request(
    const WorkspaceContext& workspace, const ProjectBoardModel& projectBoard, const ToolchainModel& toolchains,
    const std::optional<std::string>& pinned, const DeviceTarget& target, const DeviceDatabase* database) {
  const auto& file = workspace.project.get();
  if (!file) return std::nullopt;
  const auto& saved = file->project.target;
  std::optional<std::string> board;
  // The board entry belongs to the saved project, so after a change of chip or family its id would
  // pick out commits for the wrong hardware.
  if (target.family == saved.family && target.device == saved.device)
    if (const auto entry = projectBoard.projectBoardEntry()) board = entry->board.id;
  std::optional<ToolchainChangelog::DeviceNames> device;
  // Without a database, or with a device it doesn't know, the keys come from the board alone.
  if (const auto* entry = database ? database->deviceWithID(target.family, target.device) : nullptr)
    device = ToolchainChangelog::DeviceNames{entry->id, entry->displayName, entry->pnrArgs};
  const auto& recommended = toolchains.recommended();
  return ToolchainChangesModel::requestFor(target.family, toolchains.makeResolver().resolve("yosys", pinned),
                                           recommended ? std::optional(recommended->version) : std::nullopt,
                                           ToolchainChangelog::deviceKeys(device, board));
}

ProjectToolchainChangesSection::ProjectToolchainChangesSection(std::shared_ptr<WorkspaceContext> workspace,
                                                               std::shared_ptr<ProjectBoardModel> projectBoard,
                                                               ToolchainModel& toolchains,
                                                               ToolchainChangesModel& changes,
                                                               const DeviceDatabase* database, QWidget* parent)
    : QGroupBox(tr("Changes Upstream"), parent),
      workspace_(std::move(workspace)),
      projectBoard_(std::move(projectBoard)),
      toolchains_(toolchains),
      database_(database) {
  setObjectName("projectToolchainChanges");
  auto* layout = new QVBoxLayout(this);
  line_ = new ToolchainChangesLine(changes, toolchains_, this);
  layout->addWidget(line_);
  // Hidden until follow first finds a request.
  hide();
}

void ProjectToolchainChangesSection::follow(const std::optional<std::string>& pinned, const DeviceTarget& target) {
  const auto wanted = workspace_ && projectBoard_
                          ? request(*workspace_, *projectBoard_, toolchains_, pinned, target, database_)
                          : std::nullopt;
  setVisible(wanted.has_value());
  // With no request the line keeps its former one, unseen.
  if (wanted) line_->setRequest(*wanted);
}

}  // namespace quarnel
