// design_hierarchy: the module tree from the sources on disk (an open
// window's edits flushed first), indexed off the main thread, with what
// each instance used in the newest build.

#include "agenthost/AgentHost.hpp"

#include "answers/AnswerEncoding.hpp"
#include "answers/HierarchyAnswer.hpp"
#include "flow/RunHistory.hpp"
#include "design/DesignHierarchy.hpp"
#include "design/ModuleIndex.hpp"
#include "design/PrimitiveLibrary.hpp"
#include "mcp/ToolArguments.hpp"
#include "workspace/WorkspaceCapabilities.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <sys/stat.h>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// A library that didn't load, or one without this family, gives an empty set and no error, so the
// hierarchy is still built.
std::set<std::string> primitiveNamesOf(const std::string& family) {
  const auto& library = PrimitiveLibrary::shared();
  if (!library || !library->families.contains(family)) return {};
  return library->primitiveNames(family);
}

}  // namespace

bool AgentHost::sourcesChangedSince(const std::vector<fs::path>& sources, Date started) {
  return BuildRun::filesChangedSince(sources, started);
}

// Looks at the newest run only. If that run has no synthesis report, or the report lists no
// instances, there is no usage, and no older run is tried in its place.
std::optional<AgentSummary::BuildUsage> AgentHost::lastBuildUsage(const ProjectFile& file,
                                                                  const std::vector<fs::path>& sources) const {
  const auto runs = RunHistory::forProject(file.file.url.parent_path()).loadRuns();
  if (runs.empty()) return std::nullopt;
  const BuildRun& run = runs.front();
  const auto synthesis = run.reportForPhase(BuildReport::Phase::synthesis);
  if (!synthesis || !synthesis->instances) return std::nullopt;
  // Usage older than an edit is still given, along with whether the sources changed. The
  // comparison is with the start of the run, so a file saved while the build was running counts as
  // changed.
  AgentSummary::BuildUsage usage{*synthesis->instances, run.started, sourcesChangedSince(sources, run.started),
                                 std::nullopt};
  if (services_.database) usage.capacity = run.usageCapacity(*services_.database);
  return usage;
}

// Works in two steps: the sources are indexed aside, then the returned function builds the tree,
// joins it with the usage and answers.
void AgentHost::designHierarchy(const Request& request, MCPTool::Completion done) {
  auto target = resolveProject(request.context.projectRoot);
  if (!target) return done(std::unexpected(MCPTool::Failure{target.error()}));
  // A target without a window has no context, and so no edits to flush.
  if (auto context = target->context()) context->flushAutosave();
  const ProjectFile file = target->projectFile();
  const auto folder = file.file.url.parent_path();
  auto files = ProjectLayout::files(file.project, folder);
  if (!files)
    return done(std::unexpected(MCPTool::Failure{
        MCPToolError{"The project's source files couldn't be listed: " + files.error().message()}}));
  const auto top = ToolArguments(request.arguments).text("top");
  runAside(request.stop, [weak = weak_from_this(), file, folder, top, sources = files->sources,
                          done = std::move(done)](std::stop_token) mutable -> std::function<void()> {
    // A std::function copies what it captures, so the index is shared to keep such a copy cheap.
    auto index = std::make_shared<ModuleIndex>(ModuleIndex::indexFile(sources));
    return [weak, file, folder, top, sources = std::move(sources), index, done = std::move(done)] {
      auto host = weak.lock();
      // The usage is read through the host, so a host that went away during the indexing ends the
      // request as cancelled.
      if (!host) return done(std::unexpected(MCPTool::Failure{Cancelled{}}));
      // Without the argument the tree starts at the project's top. With a project top of blinky,
      // asking for uart gives the tree under uart and no usage.
      const auto start = top ? top : std::optional(file.project.top);
      const auto hierarchy = DesignHierarchy::build(
          start, index->declarationsByFileName(primitiveNamesOf(file.project.target.family)));
      // Usage describes the project's own top only.
      const auto usage = start == file.project.top ? host->lastBuildUsage(file, sources) : std::nullopt;
      done(checkedResult(AgentSummary::answerJson(AgentSummary::projectHierarchy(hierarchy, folder, usage))));
    };
  });
}

}  // namespace quarnel
