// device_info and board_info: the facts of a part and of a board, by
// default the project's, answered at once on the main thread.

#include "agenthost/AgentHost.hpp"

#include "answers/AnswerEncoding.hpp"
#include "answers/BoardAnswers.hpp"
#include "answers/DeviceAnswers.hpp"
#include "mcp/ToolArguments.hpp"
#include "support/QuotedName.hpp"

namespace quarnel {

namespace {

MCPTool::Result failed(std::string message) {
  return std::unexpected(MCPTool::Failure{MCPToolError{std::move(message)}});
}

// Names the devices that share the asked family, joined by commas. An empty list can only mean
// that no device of the database has that family, hence the "unknown family" wording. For family f
// with parts a and b, the end reads "Devices of f: a, b."
std::string unknownDeviceText(const DeviceTarget& target, const DeviceDatabase& database) {
  std::string known;
  for (const auto& device : database.devices) {
    if (device.family != target.family) continue;
    known += (known.empty() ? "" : ", ") + device.id;
  }
  return "Unknown device " + shownName(target.family) + "/" + shownName(target.device) + ". Devices of " +
         shownName(target.family) + ": " +
         (known.empty() ? "none (unknown family)" : known) + ".";
}

}  // namespace

// Refuses first when there is no device database, since the lookup and the error text both read
// it.
MCPTool::Result AgentHost::deviceInfo(const Request& request) {
  if (!services_.database) return failed(std::string(noDatabaseText));
  const ToolArguments arguments(request.arguments);
  DeviceTarget target;
  std::optional<BuildFlow> buildWith;
  const auto family = arguments.text("family");
  const auto device = arguments.text("device");
  // Family and device count only as a pair. With one of them missing the other is ignored, and the
  // project's own target is described.
  if (family && device) {
    target = {*family, *device, arguments.text("package"), std::nullopt};
  } else {
    auto project = resolveProject(request.context.projectRoot);
    if (!project) return std::unexpected(MCPTool::Failure{project.error()});
    target = project->projectFile().project.target;
    // The chosen build flow goes along only for the project's target; a part named by the caller
    // leaves buildWith empty.
    buildWith = project->projectFile().project.flow.buildWith;
  }
  auto info = AgentSummary::deviceInfo(target, *services_.database, buildWith);
  if (!info) return failed(unknownDeviceText(target, *services_.database));
  return checkedResult(AgentSummary::answerJson(*info));
}

// Unlike deviceInfo, this works without a device database at hand for the lookup itself: the board
// comes from its own service.
MCPTool::Result AgentHost::boardInfo(const Request& request) {
  auto id = ToolArguments(request.arguments).text("id");
  // An explicit id wins, and the project is resolved only without one, so a board can be asked for
  // with no project at all.
  if (!id) {
    auto project = resolveProject(request.context.projectRoot);
    if (!project) return std::unexpected(MCPTool::Failure{project.error()});
    id = project->projectFile().project.boardId;
    if (!id) return failed("The project has no board; pass a board id (list_boards).");
  }
  // The board service is itself optional. Without it the id ends in the same "Unknown board"
  // answer as an id the service doesn't find.
  auto entry = services_.board ? services_.board(*id) : std::nullopt;
  if (!entry) return failed("Unknown board " + shownName(*id) + ". Use list_boards for the ids.");
  return checkedResult(AgentSummary::answerJson(AgentSummary::boardDetail(entry->board, services_.database)));
}

}  // namespace quarnel
