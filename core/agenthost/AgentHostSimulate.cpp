// The simulate tool: one testbench through the window's Simulate command,
// or by the host for a project without a window, answered with the run
// this call recorded against the previous run of the same testbench.

#include "agenthost/AgentHost.hpp"

#include "agenthost/WindowRun.hpp"
#include "answers/AnswerEncoding.hpp"
#include "mcp/ToolArguments.hpp"
#include "simulation/SimulationController.hpp"
#include "simulation/SimulationHistory.hpp"
#include "simulation/SimulationSummary.hpp"
#include "support/ReadableFile.hpp"
#include "support/TextFile.hpp"
#include "workspace/SimulationModel.hpp"
#include "workspace/WorkspaceCapabilities.hpp"
#include "workspace/WorkspaceContext.hpp"

namespace quarnel {

namespace {

using SimulationResult = std::expected<SimulationRun, MCPToolError>;

MCPToolError simulationError(std::string_view message) { return MCPToolError{std::string(message)}; }

// The next older run of the same testbench in the history; none when the
// run is not there (its record couldn't be stored) or is the oldest.
std::optional<SimulationRun> previousRun(const SimulationRun& run, const std::filesystem::path& folder) {
  bool found = false;
  for (auto& stored : SimulationHistory::forProject(folder).load()) {
    if (stored.testbench != run.testbench) continue;
    if (found) return std::move(stored);
    found = stored.id == run.id;
  }
  return std::nullopt;
}

}  // namespace

void AgentHost::runSimulateTool(const Request& request, MCPTool::Completion done) {
  auto target = resolveProject(request.context.projectRoot);
  if (!target) return done(std::unexpected(MCPTool::Failure{target.error()}));
  const ToolArguments arguments(request.arguments);
  const auto testbench = arguments.nonEmptyText("testbench");
  const std::chrono::milliseconds limit = std::chrono::seconds(arguments.integer("timeoutS", 60, 1, 600));
  const ProjectFile file = target->projectFile();
  const auto folder = file.file.url.parent_path();
  // A testbench named by a path is refused as every file an agent names;
  // a bare name is looked up among the project's testbenches.
  if (testbench && testbench->find_first_of(std::string_view("/~\0", 3)) != std::string::npos)
    if (auto opened = ReadableFile::openArgument(folder, *testbench, TextFile::maximumSize, services_.home); !opened)
      return done(std::unexpected(toolFailure(opened.error().message())));
  // The dump the run wrote is read before the answer, which tells what
  // of it the reader couldn't use; the waveform tools then find it read.
  auto answer = [folder, weak = weak_from_this(), stop = request.stop, done = std::move(done)](SimulationResult run) {
    if (!run) return done(std::unexpected(MCPTool::Failure{run.error()}));
    auto summary = AgentSummary::simulationSummary(*run, previousRun(*run, folder));
    const auto host = weak.lock();
    if (!summary.vcd || !host) return done(checkedResult(AgentSummary::answerJson(summary)));
    const std::string vcd = *summary.vcd;
    host->tellUnreadWaveform(folder, vcd, stop, [summary = std::move(summary), done](std::optional<std::string> unread) mutable {
      summary.vcdUnread = std::move(unread);
      done(checkedResult(AgentSummary::answerJson(summary)));
    });
  };
  const auto key = projectKey(file);
  if (building.contains(key)) return answer(std::unexpected(simulationError(hostRunBusyText)));

  if (const auto workspace = target->workspace()) {
    return WindowRun<SimulationRun>::await(
        std::move(answer), simulationDidNotStartText, projectClosedText,
        [&](auto waiter) {
          capabilityOf<SimulationModel>(*workspace).simulateForAgent(testbench, limit, std::move(waiter));
        },
        contextOf(*workspace).simulationTask, request.stop);
  }
  if (std::holds_alternative<Target::Workspace>(target->value))
    return answer(std::unexpected(simulationError(projectClosedText)));
  if (auto refused = hostRestriction(file, ProjectTrust::Action::simulation)) return answer(std::unexpected(simulationError(*refused)));

  building.insert(key);
  SimulationController controller;
  controller.resolver = services_.makeResolver();
  controller.trusted = hostTrust(file, RunTrust::Run::simulation);
  runAside(request.stop, [controller = std::move(controller), file, testbench, limit, key, weak = weak_from_this(),
                          answer = std::move(answer)](std::stop_token stop) -> std::function<void()> {
    auto result = controller.run(file, testbench, limit, {}, stop);
    return [weak, key, answer, result = std::move(result)] {
      if (auto host = weak.lock()) host->building.erase(key);
      if (!result) return answer(std::unexpected(simulationError(result.error().message())));
      answer(*result);
    };
  });
}

}  // namespace quarnel
