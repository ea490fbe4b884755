// What the build panel and the problems list ask of the model: sorted
// problems, fixes, files named by tools and artifacts.
#include "workspace/WorkspaceModel.hpp"

#include "agent/AgentPrompts.hpp"
#include "support/FileContainment.hpp"
#include "support/Files.hpp"
#include "support/Utf8.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/ProjectBoardModel.hpp"

#include <algorithm>

namespace quarnel {

namespace {

std::vector<BuildDiagnostic> bySeverity(std::vector<BuildDiagnostic> problems) {
  std::ranges::stable_sort(problems, std::greater{}, &BuildDiagnostic::severity);
  return problems;
}

bool regularFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// A path the agent reads relative to its working directory, the project
// folder; files outside keep their absolute path.
std::string agentPath(const std::filesystem::path& root, const std::string& path) {
  const std::filesystem::path file(path);
  if (!file.is_absolute()) return file.lexically_normal().generic_string();
  const auto inside = relativeInside(file.lexically_normal(), root.lexically_normal());
  return inside && *inside != "." ? inside->generic_string() : path;
}

}  // namespace

std::vector<BuildDiagnostic> WorkspaceModel::sortedProblems() const {
  if (lastActivity.get() == Activity::simulation) {
    if (const auto& run = lastSimulation.get()) return bySeverity(run->problems());
    return {};
  }
  std::vector<BuildDiagnostic> problems;
  if (const auto& run = lastRun.get())
    for (const auto& report : run->reports)
      problems.insert(problems.end(), report.diagnostics.begin(), report.diagnostics.end());
  return bySeverity(std::move(problems));
}

std::vector<BuildDiagnostic> WorkspaceModel::lintProblems() const { return bySeverity(lintDiagnostics.get()); }

std::optional<std::string> WorkspaceModel::lastRunError() const {
  return lastActivity.get() == Activity::simulation ? simulationError.get() : buildError.get();
}

std::optional<ProblemFix> WorkspaceModel::lastRunErrorFix() const {
  return lastActivity.get() == Activity::simulation ? simulationErrorFix.get() : buildErrorFix.get();
}

std::optional<ProblemExplanation> WorkspaceModel::explainProblem(const BuildDiagnostic& problem) const {
  const auto& devices = DeviceDatabase::shared();
  ProblemExplainer::Context context;
  if (lastRun.get()) context.lastRun = &*lastRun.get();
  if (project.get()) context.project = &project.get()->project;
  if (devices) context.devices = &*devices;
  context.constraintFiles = constraintFileNames();
  return ProblemExplainer::explain(problem, context);
}

std::vector<std::string> WorkspaceModel::constraintFileNames() const {
  std::vector<std::string> names;
  if (!projectFiles.get()) return names;
  const Path root = rootURL.lexically_normal();
  for (const auto& file : projectFiles.get()->constraints) {
    const Path absolute = file.is_absolute() ? file : root / file;
    if (const auto inside = relativeInside(absolute.lexically_normal(), root); inside && *inside != ".")
      names.push_back(inside->generic_string());
  }
  return names;
}

void WorkspaceModel::openRunFile(const BuildDiagnostic& problem) {
  if (problem.file) openProblemFile(*problem.file, problem.line);
}

void WorkspaceModel::openProblemFile(const std::string& path, std::optional<std::int64_t> line) {
  Path url = Path(path).is_absolute() ? Path(path) : rootURL / path;
  url = Path(canonicalPath(url.lexically_normal()));
  if (!regularFile(url)) {
    // A remote build names the project by the host's folder: the part
    // after a folder of the project's name may be a file of ours.
    const auto name = rootURL.lexically_normal().filename();
    Path rest;
    bool found = false;
    for (const auto& piece : Path(path).lexically_normal()) {
      if (found) rest /= piece;
      else if (piece == name) found = true;
    }
    if (!found || rest.empty() || !regularFile(rootURL / rest)) return;
    url = Path(canonicalPath(rootURL / rest));
  }
  if (!isInsideOnDisk(url, rootURL)) readOnlyFiles.insert(url);
  if (selection.get() != url) select(url);
  if (line && *line > 0) revealedLine.set(*line);
}

void WorkspaceModel::explainDesign() {
  isAgentPanelVisible.set(true);
  agentMessage.set(AgentMessage{Uuid::random(), std::string(explainDesignText), false});
}

void WorkspaceModel::fixProblemsWithAgent(const std::vector<BuildDiagnostic>& problems) {
  if (problems.empty()) return;
  // The agent reads the files as the user sees them.
  flushAutosave();
  auto named = problems;
  for (auto& problem : named)
    if (problem.file) problem.file = agentPath(rootURL, *problem.file);
  const auto read = [this](const std::string& path) -> std::optional<std::string> {
    const auto file = safeJoin(rootURL, path);
    if (!file) return std::nullopt;
    auto text = readFile(*file);
    if (!text || !Utf8::isValid(*text)) return std::nullopt;
    return std::move(*text);
  };
  isAgentPanelVisible.set(true);
  agentMessage.set(AgentMessage{Uuid::random(), AgentPrompts::fixProblems(named, read), true});
}

void WorkspaceModel::writeTestbenchWithAgent(const DesignHierarchy::Node& node) {
  const auto* module = std::get_if<DesignHierarchy::Node::Module>(&node.kind);
  if (!module) return;
  const auto& loaded = project.get();
  const auto& simulation = loaded ? loaded->project.simulation : std::nullopt;
  // The module's declaration, not the statement that instantiates it.
  const auto& source = module->file;
  const std::string simulator = simulation && !simulation->tool.empty() ? simulation->tool : "iverilog";
  isAgentPanelVisible.set(true);
  agentMessage.set(AgentMessage{
      Uuid::random(),
      AgentPrompts::writeTestbench(node.type, agentPath(rootURL, (source.is_absolute() ? source : rootURL / source).string()),
                                   simulation ? simulation->testbenches : std::vector<std::string>{}, simulator),
      true});
}

std::optional<DesignHierarchy::Node> WorkspaceModel::hierarchyTestbenchTarget() const {
  const auto& design = hierarchy.get();
  if (!design || !design->root || !std::holds_alternative<DesignHierarchy::Node::Module>(design->root->kind))
    return std::nullopt;
  return design->root;
}

bool WorkspaceModel::performFix(const ProblemFix& fix) {
  struct Visitor {
    WorkspaceModel& model;
    bool operator()(const ProblemFix::Open& open) const {
      model.openProblemFile(open.path, open.line);
      return true;
    }
    bool operator()(const ProblemFix::Settings& settings) const {
      model.projectSettingsTab.set(settings.tab);
      model.isProjectSettingsPresented.set(true);
      return true;
    }
    bool operator()(const ProblemFix::Toolchains&) const { return false; }
    bool operator()(const ProblemFix::Report&) const { return model.showTab(BottomTab::report); }
    bool operator()(const ProblemFix::Console&) const { return model.showTab(BottomTab::console); }
    bool operator()(const ProblemFix::ProgramAgain&) const {
      // The failed run's own target: an SRAM run that failed never turns
      // into a flash write.
      auto& programming = model.programming();
      programming.requestProgram(programming.lastProgramTarget.value_or(programming.defaultProgrammingTarget()));
      return true;
    }
  };
  return std::visit(Visitor{*this}, fix.value);
}

bool WorkspaceModel::showTab(BottomTab tab) {
  isConsoleVisible.set(true);
  bottomTab.set(tab);
  return true;
}

}  // namespace quarnel
