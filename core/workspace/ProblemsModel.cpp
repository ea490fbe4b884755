// What the problems list and the agent's hand-over ask of the window:
// sorted problems, explanations and their fixes, files named by tools, and
// the messages that put the design, its problems or a testbench request to
// the agent.
#include "workspace/ProblemsModel.hpp"

#include "agent/AgentPrompts.hpp"
#include "boards/ConstraintEditor.hpp"
#include "devices/DeviceDatabase.hpp"
#include "support/FileContainment.hpp"
#include "support/Files.hpp"
#include "support/FolderBoundary.hpp"
#include "support/TextFile.hpp"
#include "support/Utf8.hpp"
#include "workspace/LogicAnalyzerModel.hpp"
#include "workspace/ProgrammingModel.hpp"

#include <algorithm>

namespace quarnel {

namespace {

using Activity = WorkspaceContext::Activity;

// Larger severity values come first. The sort is stable, so problems of equal severity keep the
// order in which the tools reported them.
std::vector<BuildDiagnostic> bySeverity(std::vector<BuildDiagnostic> problems) {
  std::ranges::stable_sort(problems, std::greater{}, &BuildDiagnostic::severity);
  return problems;
}

// The overload taking an error code doesn't throw, so a missing or unreachable path simply counts
// as no regular file.
bool regularFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// A path the agent reads relative to its working directory, the project
// folder; files outside keep their absolute path.
std::string agentPath(const std::filesystem::path& root, const std::string& path) {
  // A relative path is only tidied, so "rtl/../top.v" becomes "top.v". An absolute one loses the
  // project folder's prefix when it lies inside. The project folder itself would come out as "."
  // and therefore keeps its absolute spelling, as do files outside.
  const std::filesystem::path file(path);
  if (!file.is_absolute()) return file.lexically_normal().generic_string();
  const auto inside = relativeInside(file.lexically_normal(), root.lexically_normal());
  return inside && *inside != "." ? inside->generic_string() : path;
}

}  // namespace

ProblemsModel::ProblemsModel(WorkspaceContext& context, ProgrammingModel& programming, LogicAnalyzerModel& analyzer)
    : context_(context),
      programming_(programming),
      analyzer_(analyzer),
      projectFollowed_(context.project.observe([this] { instrumentSettingsChanged(); })) {
  // Takes in the settings of a project that is already open, so that the first later change is
  // compared with real values and not with empty ones.
  instrumentSettingsChanged();
}

// Withdraws a build's refusal once the instrument settings it was about have changed. The observer
// runs on every change of the project, so the values last seen are kept to tell whether these two
// settings are among what changed. A closed project counts as having neither.
void ProblemsModel::instrumentSettingsChanged() {
  using Kind = ProblemFix::Instrument::Kind;
  const auto* loaded = context_.project.get() ? &context_.project.get()->project : nullptr;
  auto analyzer = loaded ? loaded->logicAnalyzer : std::nullopt;
  auto inputs = loaded ? loaded->virtualInputs : std::nullopt;
  const auto refusedFor = [this](Kind kind) {
    const auto& fix = context_.buildErrorFix.get();
    return fix && fix->refusesFor(kind);
  };
  // Each setting clears only a refusal of its own kind: editing the virtual inputs leaves a
  // refusal over the logic analyzer standing, and a change elsewhere in the project leaves both.
  if ((analyzer != analyzerSeen_ && refusedFor(Kind::logicAnalyzer)) ||
      (inputs != inputsSeen_ && refusedFor(Kind::virtualInputs))) {
    // The message and its fix go together, since lastRunError and lastRunErrorFix read them
    // separately and would otherwise disagree.
    context_.buildError.set(std::nullopt);
    context_.buildErrorFix.set(std::nullopt);
  }
  // Remembered even when nothing was cleared, and only after the comparison above, which needs the
  // old values.
  analyzerSeen_ = std::move(analyzer);
  inputsSeen_ = std::move(inputs);
}

// The problems of whichever activity ran last, not a merge of all three. A simulation has its own
// record, while builds and programmings share the report form and are told apart by phase. Without
// a run the list is empty.
std::vector<BuildDiagnostic> ProblemsModel::sortedProblems() const {
  if (context_.lastActivity.get() == Activity::simulation) {
    if (const auto& run = context_.lastSimulation.get()) return bySeverity(run->problems());
    return {};
  }
  // Compared with each report's phase below: after a programming only program reports pass, after
  // a build only the others.
  const bool programming = context_.lastActivity.get() == Activity::programming;
  const auto& run = programming ? context_.lastProgramming.get() : context_.lastRun.get();
  std::vector<BuildDiagnostic> problems;
  if (run)
    for (const auto& report : run->reports)
      // A build record of an earlier version may hold a programming's report.
      if (programming == (report.phase == BuildReport::Phase::program))
        problems.insert(problems.end(), report.diagnostics.begin(), report.diagnostics.end());
  return bySeverity(std::move(problems));
}

// Lint findings stand apart from the runs, so the last activity plays no part here.
std::vector<BuildDiagnostic> ProblemsModel::lintProblems() const { return bySeverity(context_.lintDiagnostics.get()); }

std::optional<std::string> ProblemsModel::lastRunError() const {
  switch (context_.lastActivity.get()) {
    case Activity::simulation: return context_.simulationError.get();
    case Activity::programming: return context_.programmingError.get();
    case Activity::build: break;
  }
  return context_.buildError.get();
}

// Chooses by the same activity as lastRunError, so the button offered belongs to the message
// shown.
std::optional<ProblemFix> ProblemsModel::lastRunErrorFix() const {
  switch (context_.lastActivity.get()) {
    case Activity::simulation: return context_.simulationErrorFix.get();
    case Activity::programming: return context_.programmingErrorFix.get();
    case Activity::build: break;
  }
  // A build refused for pins the design uses is offered the move to free
  // ones, found from the settings and design as they are now.
  const auto& fix = context_.buildErrorFix.get();
  // When the analyzer has no free pins to offer, the fix stored with the refusal is returned
  // instead.
  if (fix && fix->refusesFor(ProblemFix::Instrument::Kind::logicAnalyzer))
    if (auto offer = analyzer_.laFreePinsFix()) return offer;
  return fix;
}

// Gathers what the explainer may read, as it is now. The context points into the window's state
// and the shared device database without owning either, so it must not outlive this call.
std::optional<ProblemExplanation> ProblemsModel::explainProblem(const BuildDiagnostic& problem) const {
  const auto& devices = DeviceDatabase::shared();
  ProblemExplainer::Context context;
  if (context_.lastRun.get()) context.lastRun = &*context_.lastRun.get();
  if (context_.project.get()) {
    context.project = &context_.project.get()->project;
    // Absent and empty differ: a top module the index doesn't know leaves the ports absent, while
    // one without ports gives an empty set, against which every constrained name is unknown.
    if (const auto ports = context_.moduleIndex.get()->ports(context.project->top)) {
      context.designPorts.emplace();
      for (const auto& port : *ports) context.designPorts->insert(port.name);
    }
  }
  if (devices) context.devices = &*devices;
  // Names stay in the list even when their text can't be read; such a file is just missing from
  // the texts.
  context.constraintFiles = constraintFileNames();
  for (const auto& file : context.constraintFiles)
    if (auto text = TextFile::readLimited(context_.rootURL / file))
      context.constraintsTexts.emplace(file, std::move(*text));
  return ProblemExplainer::explain(problem, context);
}

// Turns the scanned constraint files into project-relative names in scan order, the form that the
// fixes carry and editConstraints joins to the root again. Files outside the project are dropped,
// and before a scan there are none.
std::vector<std::string> ProblemsModel::constraintFileNames() const {
  std::vector<std::string> names;
  if (!context_.projectFiles.get()) return names;
  const Path root = context_.rootURL.lexically_normal();
  for (const auto& file : context_.projectFiles.get()->constraints) {
    const Path absolute = file.is_absolute() ? file : root / file;
    if (const auto inside = relativeInside(absolute.lexically_normal(), root); inside && *inside != ".")
      names.push_back(inside->generic_string());
  }
  return names;
}

void ProblemsModel::openRunFile(const BuildDiagnostic& problem) {
  if (problem.file) openProblemFile(*problem.file, problem.line);
}

void ProblemsModel::openProblemFile(const std::string& path, std::optional<std::int64_t> line) {
  Path url = Path(path).is_absolute() ? Path(path) : context_.rootURL / path;
  // Resolved to one spelling, so the comparison with the selected file and the read-only set don't
  // treat two routes to a file as two files.
  url = Path(canonicalPath(url.lexically_normal()));
  if (!regularFile(url)) {
    // A remote build names the project by the host's folder: the part
    // after a folder of the project's name may be a file of ours.
    const auto name = context_.rootURL.lexically_normal().filename();
    // With a project folder "blink", "/home/ci/blink/rtl/top.v" gives "rtl/top.v". The first
    // folder of that name counts, so "/srv/blink/blink/top.v" gives "blink/top.v". If no such file
    // exists here, nothing is opened.
    Path rest;
    bool found = false;
    for (const auto& piece : Path(path).lexically_normal()) {
      if (found) rest /= piece;
      else if (piece == name) found = true;
    }
    if (!found || rest.empty() || !regularFile(context_.rootURL / rest)) return;
    url = Path(canonicalPath(context_.rootURL / rest));
  }
  // Marked before the selection changes, so whatever reacts to the selection already finds the
  // file listed as read-only.
  if (!isInsideOnDisk(url, context_.rootURL)) context_.readOnlyFiles.insert(url);
  if (context_.selection.get() != url) context_.select(url);
  // Lines count from one; a missing, zero or negative line opens the file without moving to a
  // line.
  if (line && *line > 0) context_.revealedLine.set(*line);
}

void ProblemsModel::explainDesign() {
  context_.isAgentPanelVisible.set(true);
  context_.agentMessage.set(AgentMessage{Uuid::random(), std::string(explainDesignText), false});
}

void ProblemsModel::fixProblemsWithAgent(const std::vector<BuildDiagnostic>& problems) {
  if (problems.empty()) return;
  // The agent reads the files as the user sees them.
  context_.flushAutosave();
  // A copy, so the caller's problems keep their own paths while the agent's are rewritten relative
  // to its working directory.
  auto named = problems;
  for (auto& problem : named)
    if (problem.file) problem.file = agentPath(context_.rootURL, *problem.file);
  // Lets the prompt quote source text. A path that can't be joined to the project, an unreadable
  // file and text that isn't valid UTF-8 all give nothing, so the prompt has to do without them.
  const auto read = [this](const std::string& path) -> std::optional<std::string> {
    const auto file = safeJoin(context_.rootURL, path);
    if (!file) return std::nullopt;
    auto text = readFile(*file);
    if (!text || !Utf8::isValid(*text)) return std::nullopt;
    return std::move(*text);
  };
  context_.isAgentPanelVisible.set(true);
  context_.agentMessage.set(AgentMessage{Uuid::random(), AgentPrompts::fixProblems(named, read), true});
}

void ProblemsModel::writeTestbenchWithAgent(const DesignHierarchy::Node& node) {
  const auto* module = std::get_if<DesignHierarchy::Node::Module>(&node.kind);
  if (!module) return;
  const auto& loaded = context_.project.get();
  const auto& simulation = loaded ? loaded->project.simulation : std::nullopt;
  // The module's declaration, not the statement that instantiates it.
  const auto& source = module->file;
  // Falls back to iverilog both when the project has no simulation settings and when they leave
  // the tool empty.
  const std::string simulator = simulation && !simulation->tool.empty() ? simulation->tool : "iverilog";
  const auto& root = context_.rootURL;
  context_.isAgentPanelVisible.set(true);
  context_.agentMessage.set(AgentMessage{
      Uuid::random(),
      AgentPrompts::writeTestbench(node.type, agentPath(root, (source.is_absolute() ? source : root / source).string()),
                                   simulation ? simulation->testbenches : std::vector<std::string>{}, simulator),
      true});
}

// Gives the design's root only when it is a module, so the result always passes the module check
// in writeTestbenchWithAgent.
std::optional<DesignHierarchy::Node> ProblemsModel::hierarchyTestbenchTarget() const {
  const auto& design = context_.hierarchy.get();
  if (!design || !design->root || !std::holds_alternative<DesignHierarchy::Node::Module>(design->root->kind))
    return std::nullopt;
  return design->root;
}

// Always true, so that performFix can return it directly as "handled".
bool ProblemsModel::showTab(BottomTab tab) {
  context_.isConsoleVisible.set(true);
  context_.bottomTab.set(tab);
  return true;
}

// The file as the user sees it, and the editor's copy as the file is after.
void ProblemsModel::editConstraints(const std::string& path,
                                    const std::function<std::string(std::string_view, ConstraintFormat)>& edit) {
  // The edit starts from the text on disk, so unsaved typing has to be written first or it would
  // be missing from the result.
  context_.flushAutosave();
  const auto file = safeJoin(context_.rootURL, path);
  // The extension comes with its dot, ".pcf" becoming "pcf" below. The check for an empty one
  // matters because substr(1) throws on an empty string; a path that couldn't be joined ends up
  // there too.
  const auto extension = file ? file->extension().string() : std::string();
  const auto format = extension.empty() ? std::nullopt : constraintFormatFromExtension(extension.substr(1));
  if (file && format)
    if (const auto text = readFile(*file); text && Utf8::isValid(*text)) {
      const auto edited = edit(*text, *format);
      // An edit that changes nothing writes nothing, and the editor is asked to look at the file
      // again only after a successful write.
      if (edited != *text && FolderBoundary(context_.rootURL).writeFile(*file, edited)) context_.checkDocumentFile();
    }
}

void ProblemsModel::renameInConstraints(const ProblemFix::Rename& rename) {
  editConstraints(rename.path, [&](std::string_view text, ConstraintFormat format) {
    return ConstraintEditor::renamePort(rename.from, rename.to, text, format);
  });
  // Opened after the edit, and even when no line was renamed, so the user sees the place either
  // way.
  openProblemFile(rename.path, rename.line);
}

// Each entry reads and writes its file anew, so several entries for one file build on each other.
// Lines are found by net name, which stays right when an earlier removal has shifted the line
// numbers.
void ProblemsModel::dropClockSettings(const ProblemFix::DropClockSettings& drop) {
  for (const auto& line : drop.lines)
    editConstraints(line.path, [&](std::string_view text, ConstraintFormat format) {
      return ConstraintEditor::removeFrequency(line.net, text, format);
    });
  const auto& open = context_.project.get();
  // The project is saved only when the fix covers the build's clock and a frequency is really set.
  if (!drop.buildClock || !open || !open->project.flow.nextpnr.freqMHz) return;
  auto changed = open->project;
  changed.flow.nextpnr.freqMHz.reset();
  context_.saveProjectByUser(changed, [](const std::expected<void, ProjectFile::Failure>&) {});
}

// Carries out a fix by its kind. False means nothing was done here and the caller has to act,
// which is the case for toolchains alone. The visitor needs an overload for every kind, so a new
// one has to be handled here before this compiles.
bool ProblemsModel::performFix(const ProblemFix& fix) {
  using Panel = WorkspaceContext::Panel;
  struct Visitor {
    ProblemsModel& problems;
    bool operator()(const ProblemFix::Open& open) const {
      problems.openProblemFile(open.path, open.line);
      return true;
    }
    bool operator()(const ProblemFix::Settings& settings) const {
      problems.context_.showProjectSettings(settings.tab, settings.setting);
      return true;
    }
    bool operator()(const ProblemFix::Toolchains&) const { return false; }
    bool operator()(const ProblemFix::Report&) const { return problems.showTab(BottomTab::report); }
    bool operator()(const ProblemFix::Console&) const { return problems.showTab(BottomTab::console); }
    bool operator()(const ProblemFix::ProgramAgain&) const {
      // The failed run's own target: an SRAM run that failed never turns
      // into a flash write.
      auto& programming = problems.programming_;
      // The default target serves only when no earlier target is recorded.
      programming.requestProgram(programming.lastProgramTarget.value_or(programming.defaultProgrammingTarget()));
      return true;
    }
    bool operator()(const ProblemFix::Instrument& instrument) const {
      using Kind = ProblemFix::Instrument::Kind;
      problems.context_.showPanel(instrument.kind == Kind::logicAnalyzer ? Panel::logicAnalyzer : Panel::virtualInputs);
      return true;
    }
    bool operator()(const ProblemFix::Pins&) const {
      problems.context_.showPanel(Panel::pinPlanner);
      return true;
    }
    // The pins are found again from the settings and design as they are now.
    bool operator()(const ProblemFix::FreePins&) const {
      auto& analyzer = problems.analyzer_;
      // With no free pins to move to, the settings stay as they are and the panel still opens.
      if (auto moved = analyzer.laFreePinsSettings())
        analyzer.saveLogicAnalyzerSettings(std::move(*moved), [](std::optional<std::string>) {});
      problems.context_.showPanel(Panel::logicAnalyzer);
      return true;
    }
    bool operator()(const ProblemFix::Rename& rename) const {
      problems.renameInConstraints(rename);
      return true;
    }
    bool operator()(const ProblemFix::DropClockSettings& drop) const {
      problems.dropClockSettings(drop);
      return true;
    }
  };
  return std::visit(Visitor{*this}, fix.value);
}

}  // namespace quarnel
