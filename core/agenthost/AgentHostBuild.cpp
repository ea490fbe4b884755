// The build tools: a project open in a window is built by the window's own
// Build command, so its console and report follow the agent's build; a
// project without a window is built by the host, one build of a project at
// a time. Both kinds of build hold the project's build-folder lock.

#include "agenthost/AgentHost.hpp"

#include "agenthost/WindowRun.hpp"
#include "answers/AnswerEncoding.hpp"
#include "answers/BuildSummary.hpp"
#include "flow/InstrumentBuilders.hpp"
#include "flow/RunHistory.hpp"
#include "library/CoreLibrary.hpp"
#include "project/RunTrust.hpp"
#include "flow/instrumented/VirtualInputChecks.hpp"
#include "devices/PackagePinTable.hpp"
#include "support/Files.hpp"
#include "support/UserFolders.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/WorkspaceCapabilities.hpp"
#include "workspace/WorkspaceContext.hpp"

namespace quarnel {

namespace {

using BuildResult = std::expected<BuildRun, MCPToolError>;

MCPTool::Result toolError(std::string_view message) {
  return std::unexpected(MCPTool::Failure{MCPToolError{std::string(message)}});
}

// No stop stays empty. Every value but synthesis maps to place and route, so a value added to
// BuildStop would land there without a warning.
std::optional<BuildReport::Phase> stopPhase(std::optional<AgentOperations::BuildStop> stop) {
  if (!stop) return std::nullopt;
  return *stop == AgentOperations::BuildStop::synthesis ? BuildReport::Phase::synthesis
                                                        : BuildReport::Phase::placeAndRoute;
}

}  // namespace

void AgentHost::runBuildTool(const Request& request, MCPTool::Completion done) {
  auto target = resolveProject(request.context.projectRoot);
  if (!target) return done(toolError(target.error().message));
  // A target that names a window whose workspace is gone is refused here. Passed on with a null
  // workspace, it would be built by the host instead.
  if (std::holds_alternative<Target::Workspace>(target->value) && !target->workspace())
    return done(toolError(projectClosedText));
  // Taken out now because the completion runs after target is gone.
  const auto folder = target->projectFile().file.url.parent_path();
  startBuild(target->projectFile(), target->workspace(), stopPhase(request.stopAfter), request.stop,
             [folder, done = std::move(done)](BuildResult run) {
               if (!run) return done(toolError(run.error().message));
               // The history holds the new run already; the comparison
               // never picks the run itself.
               const auto runs = RunHistory::forProject(folder).loadRuns();
               done(checkedResult(AgentSummary::answerJson(
                   AgentSummary::buildSummary(*run, run->previousComparable(runs)))));
             });
}

// With a workspace the window's BuildModel runs the build, without one the host runs it through
// runAside. Either way the outcome reaches answer as a run or as an error, refusals included.
void AgentHost::startBuild(const ProjectFile& file, const std::shared_ptr<WorkspaceModel>& workspace,
                           std::optional<BuildReport::Phase> through, std::stop_token stop, BuildAnswer answer) {
  const auto key = projectKey(file);
  // A host build that began before the window opened still holds the folder.
  if (building.contains(key)) return answer(std::unexpected(MCPToolError{std::string(hostBuildBusyText)}));
  if (workspace) {
    return WindowRun<BuildRun>::await(
        std::move(answer), buildDidNotStartText, projectClosedText,
        [&](auto waiter) { capabilityOf<BuildModel>(*workspace).buildForAgent(through, std::move(waiter)); },
        capabilityOf<BuildModel>(*workspace).agentClaim(), std::move(stop));
  }
  // This check and the database check come before the key is inserted, so a refusal leaves nothing
  // in building to erase. hostBuildRequest dereferences the database and depends on the second
  // check.
  if (auto refused = hostRestriction(file, ProjectTrust::Action::build)) return answer(std::unexpected(MCPToolError{std::move(*refused)}));
  if (!services_.database) return answer(std::unexpected(MCPToolError{std::string(noDatabaseText)}));
  // From here until the completion erases it, this key gives a second build of the project the
  // busy answer, even if a window has opened since.
  building.insert(key);
  auto request = hostBuildRequest(file);
  request.through = through;
  // Controller and request are complete before the work starts, so the work reads nothing from the
  // host. The function it returns does the part that touches host state.
  runAside(std::move(stop), [controller = hostBuildController(), request = std::move(request), weak = weak_from_this(),
                             key, answer = std::move(answer)](std::stop_token stop) -> std::function<void()> {
    auto result = controller.run(request, {}, stop);
    return [weak, key, answer, result = std::move(result)] {
      // Erased before answering, so a caller that starts the next build from its answer isn't
      // turned away as busy. When the host is gone there is no set to clean, but the answer is
      // still sent.
      if (auto host = weak.lock()) host->building.erase(key);
      if (!result) return answer(std::unexpected(MCPToolError{result.error().message()}));
      answer(*result);
    };
  });
}

// Empty means the host may go on. Otherwise this is the refusal to pass to the agent, worded from
// the action and the untrusted settings.
std::optional<std::string> AgentHost::hostRestriction(const ProjectFile& file, ProjectTrust::Action action) const {
  const auto untrusted = ProjectTrust(services_.defaults).untrustedSettings(file.file.url, file.project);
  if (untrusted.empty()) return std::nullopt;
  return ProjectTrust::agentRefusal(action, untrusted);
}

// Unlike hostRestriction this refuses nothing: the same untrusted settings go to RunTrust, and its
// verdict travels inside the build request.
WriteWall::Trusted AgentHost::hostTrust(const ProjectFile& file, RunTrust::Run run) const {
  return RunTrust::judge(run, file.project, ProjectTrust(services_.defaults).untrustedSettings(file.file.url, file.project));
}

// Needs services_.database to be set, since binding the instruments dereferences it.
BuildController::Request AgentHost::hostBuildRequest(const ProjectFile& file) const {
  BuildController::Request request;
  request.project = file;
  request.trusted = hostTrust(file, RunTrust::Run::build);
  request.logicAnalyzer = true;
  // A part that can't have Virtual Inputs builds without them.
  request.virtualInputs = !VirtualInputChecks::partIssue(file.project, services_.database);
  // Stays empty when the project names no board, there is no board lookup or the lookup doesn't
  // find the id. The request then keeps its own boardClocks.
  std::optional<BoardDefinition> board;
  if (file.project.boardId && services_.board)
    if (auto entry = services_.board(*file.project.boardId)) board = std::move(entry->board);
  // The clocks are copied out before board is moved into bind below.
  if (board) request.boardClocks = board->clocks;
  if (services_.coreLibrary)
    if (const auto library = services_.coreLibrary()) request.coreManifests = library->projectManifests(file.project);
  request.instruments = InstrumentBuilders::bind(file, std::move(board), *services_.database);
  return request;
}

// Each build gets its own controller, filled from the services as they are at that moment.
// Services that aren't there leave the controller's defaults in place.
BuildController AgentHost::hostBuildController() const {
  BuildController controller;
  controller.resolver = services_.makeResolver();
  if (services_.database) controller.database = *services_.database;
  // A missing or unreadable table only means the build runs without it.
  controller.packagePins = PackagePins::shared();
  controller.openXC7Offered = BuildModel::openXC7Offered();
  controller.remoteHost = services_.remoteHost();
  controller.ssh = services_.ssh;
  if (services_.openXC7) controller.openXC7 = services_.openXC7();
  return controller;
}

}  // namespace quarnel
