// toolchain_changes: what changed upstream since the OSS CAD Suite build
// the project uses, from the shared changes model that the Toolchains
// settings show, so that a load already running is awaited, not repeated.

#include "agenthost/AgentHost.hpp"

#include "answers/AnswerEncoding.hpp"
#include "answers/ToolchainChangesAnswer.hpp"
#include "mcp/ToolArguments.hpp"
#include "support/QuotedName.hpp"
#include "tools/ToolchainChangesModel.hpp"

namespace quarnel {

namespace {

// Names the families in the order of the changelog's own list, so the refusal that uses it follows
// that list.
std::string suiteFamiliesText() {
  std::string text;
  for (const auto& family : ToolchainChangelog::changelogFamilies()) text += (text.empty() ? "" : ", ") + family;
  return text;
}

// Unsupported and NotFound get their own text, because trying again won't help with them. Every
// other failure is told as a failed load that doesn't stop building.
std::string changesFailureText(const ToolchainChangelogLoader::Failure& failure, const std::string& host,
                               const ToolchainChangesModel::Request& request) {
  using F = ToolchainChangelogLoader::Failure;
  if (std::holds_alternative<F::Unsupported>(failure.value))
    return host + " sends a newer format than this Quarnel reads. Update Quarnel.";
  if (std::holds_alternative<F::NotFound>(failure.value))
    return host + " has no changelog for " + request.family + " on " + request.arch + ".";
  return "The changelog couldn't be loaded from " + host + " (offline?). It's informational only: building works "
         "without it.";
}

}  // namespace

// Settles the family, the device and the suite build in that order, then asks the shared model.
// Each step needs the one before it, and the first that fails gives the refusal.
void AgentHost::toolchainChanges(const Request& request, MCPTool::Completion done) {
  auto target = resolveProject(request.context.projectRoot);
  if (!target) return done(std::unexpected(MCPTool::Failure{target.error()}));
  const Project project = target->projectFile().project;
  const ToolArguments arguments(request.arguments);
  DeviceTarget asked = project.target;
  if (const auto family = arguments.text("family")) {
    if (!ToolchainChangelog::hasChangelog(*family))
      return done(std::unexpected(toolFailure(shownName(*family) + " has no changelog: it's one of " + suiteFamiliesText() + ".")));
    // Another family gets a target with an empty device, since the project's device doesn't belong
    // to it. Naming the project's own family changes nothing and keeps the device.
    if (*family != project.target.family) asked = DeviceTarget{*family, "", std::nullopt, std::nullopt};
  }
  // A family given as an argument has passed this test above, so a refusal here is about the
  // project's own.
  if (!ToolchainChangelog::hasChangelog(asked.family))
    return done(std::unexpected(toolFailure(
        "The project's family (" + asked.family +
        ") doesn't build with OSS CAD Suite, so there's no changelog for it: openXC7, Vivado and Quartus aren't part "
        "of the suite.")));
  std::optional<std::string> boardName;
  if (project.boardId && services_.board)
    if (const auto entry = services_.board(*project.boardId)) boardName = entry->board.name;
  std::optional<ToolchainChangelog::DeviceNames> device;
  // Without a database or a matching entry, device stays empty and the keys are made without
  // device names, so the call still goes on.
  if (const auto* entry = services_.database ? services_.database->deviceWithID(asked.family, asked.device) : nullptr)
    device = ToolchainChangelog::DeviceNames{entry->id, entry->displayName, entry->pnrArgs};
  const auto yosys = services_.makeResolver().resolve("yosys", project.toolchain);
  const auto changesRequest =
      ToolchainChangesModel::requestFor(asked.family, yosys, services_.offeredToolchain ? services_.offeredToolchain() : std::nullopt,
                                        ToolchainChangelog::deviceKeys(device, boardName));
  // Nothing can be compared without a known starting build, so this is refused before any load.
  if (!changesRequest)
    return done(std::unexpected(toolFailure(
        "Quarnel can't tell which OSS CAD Suite build the project uses (Yosys isn't from a suite folder with a VERSION "
        "file). Install the toolchain in Quarnel (Settings \u25B8 Toolchains).")));
  const bool deviceOnly = arguments.isTrue("deviceOnly");
  // Follows the check above because the failure text takes the request; a missing service is told
  // like a failed load.
  if (!services_.changelog)
    return done(std::unexpected(
        toolFailure(changesFailureText({ToolchainChangelogLoader::Failure::Offline{}}, "the changelog service", *changesRequest))));
  // The callback gets its own copies of the host name and the request, as the locals here may be
  // gone when the state arrives.
  services_.changelog->loadedState(
      *changesRequest, false,
      [host = services_.changelog->host(), request = *changesRequest, deviceOnly,
       done = std::move(done)](const ToolchainChangesModel::State& state) {
        if (const auto* loaded = std::get_if<ToolchainChangesModel::Loaded>(&state))
          return done(checkedResult(AgentSummary::answerJson(AgentSummary::toolchainChanges(loaded->changes, deviceOnly))));
        // A state that is neither loaded nor unavailable is answered as offline, so done is called
        // whatever state comes.
        const auto* unavailable = std::get_if<ToolchainChangesModel::Unavailable>(&state);
        done(std::unexpected(toolFailure(changesFailureText(
            unavailable ? unavailable->failure : ToolchainChangelogLoader::Failure{ToolchainChangelogLoader::Failure::Offline{}},
            host, request))));
      });
}

}  // namespace quarnel
