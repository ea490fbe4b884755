// Preparation of a build: the project's files, the instrumentation and the
// plan. Nothing is written here, so a refused build leaves no trace.

#include "boards/ConstraintReader.hpp"
#include "flow/BoardClockTiming.hpp"
#include "flow/BuildController.hpp"
#include "flow/ClockDerivedValues.hpp"
#include "flow/LeftOutBlocks.hpp"
#include "flow/PinReport.hpp"
#include "flow/RunHistory.hpp"
#include "flow/ToolLogParser.hpp"
#include "flow/VivadoScript.hpp"
#include "support/RelativePath.hpp"
#include "design/DesignHierarchy.hpp"
#include "design/ModuleIndex.hpp"
#include "generation/clocks/ClockGenerator.hpp"
#include "project/ProjectLayout.hpp"
#include "support/Files.hpp"
#include "support/TextCompare.hpp"
#include "support/TextFile.hpp"
#include "support/TextLines.hpp"

#include <cmath>

namespace quarnel {

namespace {

// An unreadable constraint file reads as empty here (the tools report it);
// one too large to read as text fails, naming the file.
std::expected<std::vector<std::string>, BuildController::Failure> readTexts(
    const std::vector<std::filesystem::path>& files) {
  std::vector<std::string> texts;
  for (const auto& file : files) {
    auto text = TextFile::readLimited(file);
    if (!text && text.error().code == std::errc::file_too_large)
      return std::unexpected(BuildController::Failure{BuildController::Failure::Files{text.error().message()}});
    texts.push_back(std::move(text).value_or(""));
  }
  return texts;
}

/// The port a clock frequency statement names, where it names one.
std::optional<std::string> statementPort(const BuildPlan::ClockStatement& statement, ConstraintFormat format) {
  const auto assignments = ConstraintReader::parse(statement.content, format).assignments;
  const auto port = std::ranges::find_if(assignments, [](const auto& a) { return a.frequencyMHz.has_value(); });
  return port == assignments.end() ? std::nullopt : std::optional(port->name);
}

bool isBoardPort(const std::vector<BoardClock>& boardPorts, const std::optional<std::string>& name) {
  return name && std::ranges::find(boardPorts, *name, &BoardClock::name) != boardPorts.end();
}

/// Whether the constraint files state a clock frequency that the project's
/// own frequency must replace: one of a clock no board pin drives.
std::expected<bool, BuildController::Failure> constraintFrequenciesDiffer(
    const Project& project, const DeviceDatabase& database, const std::vector<std::filesystem::path>& constraints,
    const std::vector<BoardClock>& boardPorts) {
  const auto frequency = project.flow.nextpnr.freqMHz;
  const auto* family = database.familyWithID(project.target.family);
  if (!frequency || !family) return false;
  const auto texts = readTexts(constraints);
  if (!texts) return std::unexpected(texts.error());
  const auto format = family->constraintFormat;
  if (const auto statement = BuildPlan::clockStatement(*texts, format);
      statement && isBoardPort(boardPorts, statementPort(*statement, format)))
    return false;
  return BuildPlan::rewriteClockFrequency(*texts, format, *frequency) != *texts;
}

// Constraint readers keep three decimals, as a period in nanoseconds does.
double keptMHz(double megahertz) { return std::round(megahertz * 1000) / 1000; }

/// The warning that the project's clock frequency replaces the one `source`
/// gives `clock`: the rule is the same wherever that frequency comes from,
/// so that Build ▸ Clock always sets what nextpnr times the clock at.
BuildDiagnostic clockReplacedNote(double projectMHz, double givenMHz, const std::string& source,
                                  const std::string& clock, std::optional<std::string> file,
                                  std::optional<std::int64_t> line, const std::string& tool) {
  const auto givenText = formatMHz(keptMHz(givenMHz));
  const auto ownMHz = formatMHz(projectMHz);
  std::string message = "Project Settings ▸ Build ▸ Clock (" + ownMHz + " MHz) replaces the " + givenText +
                        " MHz that " + source + ": nextpnr times " + clock + ", and any clock derived from it, at " +
                        ownMHz + " MHz. Empty the setting to keep " + givenText + " MHz.";
  return BuildDiagnostic{BuildDiagnostic::Severity::warning, std::move(message), std::move(file), line, std::nullopt,
                         tool, BuildDiagnostic::Code::clockReplaced};
}

/// The warning of a plan whose merge gives a clock the project's frequency
/// where the constraint files give it another: nextpnr times that clock,
/// and what a PLL derives from it, at the project's.
std::expected<std::optional<BuildDiagnostic>, BuildController::Failure> replacedFrequency(
    const BuildPlan& plan, const std::vector<std::filesystem::path>& constraints, const std::vector<std::string>& paths) {
  const auto& merge = plan.constraintMerge;
  const auto placement = plan.step(BuildPlan::Phase::placeAndRoute);
  if (!merge || !merge->frequencyMHz || !placement) return std::nullopt;
  const auto texts = readTexts(constraints);
  if (!texts) return std::unexpected(texts.error());
  const auto statement = BuildPlan::clockStatement(*texts, merge->format);
  if (!statement || !statement->frequencyMHz || keptMHz(*statement->frequencyMHz) == keptMHz(*merge->frequencyMHz))
    return std::nullopt;
  const auto port = statementPort(*statement, merge->format);
  const auto& file = paths.at(statement->text);
  const auto gives = port ? *port : "on line " + std::to_string(statement->line);
  return clockReplacedNote(*merge->frequencyMHz, *statement->frequencyMHz, file + " gives " + gives,
                           port.value_or("that clock"), file, statement->line, placement->tool);
}

/// The warning that Build ▸ Clock is passed over for the board's clocks
/// that run at another frequency: nextpnr times each at what the board
/// gives it, and the setting only the clocks whose frequency the build
/// can't work out.
std::optional<BuildDiagnostic> passedOverFrequency(const BuildPlan& plan, const Project& project,
                                                   const std::vector<BoardClock>& boardPorts) {
  const auto placement = plan.step(BuildPlan::Phase::placeAndRoute);
  const auto projectMHz = project.flow.nextpnr.freqMHz;
  if (!placement || !projectMHz) return std::nullopt;
  std::vector<std::string> ports;
  for (const auto& port : boardPorts)
    if (keptMHz(port.frequencyMHz) != keptMHz(*projectMHz))
      ports.push_back(port.name + " (" + formatMHz(keptMHz(port.frequencyMHz)) + " MHz" +
                      (port.pin.empty() ? "" : ", pin " + port.pin) + ")");
  if (ports.empty()) return std::nullopt;
  const bool one = ports.size() == 1;
  return BuildDiagnostic{
      BuildDiagnostic::Severity::warning,
      "Project Settings ▸ Build ▸ Clock (" + formatMHz(*projectMHz) + " MHz) is passed over for " +
          joinedText(ports, ", ") + ": the board's oscillator" + (one ? " runs it" : "s run them") +
          " there, and the build times " + (one ? "it" : "them") + ", and each clock a buffer, gate or PLL makes of " +
          (one ? "it" : "them") + ", at the frequency the board runs them at. Build ▸ Clock times only the clocks "
          "whose frequency the build can't work out: " + std::string(BoardClockTiming::clocksTheSettingTimes) + ".",
      std::nullopt, std::nullopt, std::nullopt, placement->tool, BuildDiagnostic::Code::clockPassedOver};
}

constexpr std::string_view clockFile = "build/clocks.sdc";

std::optional<std::set<std::string>> topPortNames(const Project& project, const ModuleIndex& index) {
  const auto ports = index.ports(project.top);
  if (!ports) return std::nullopt;
  std::set<std::string> names;
  for (const auto& port : *ports) names.insert(port.name);
  return names;
}

/// The board's clocks that reach the top, each named after the port the
/// constraints put on its pin.
std::expected<std::vector<BoardClock>, BuildController::Failure> boardClockPorts(
    const Project& project, const DeviceDatabase& database, const ModuleIndex& index,
    const std::vector<std::filesystem::path>& constraints, const std::vector<BoardClock>& onTheBoard) {
  const auto* family = database.familyWithID(project.target.family);
  if (onTheBoard.empty() || !family) return std::vector<BoardClock>{};
  const auto names = topPortNames(project, index);
  if (!names) return std::vector<BoardClock>{};
  const auto texts = readTexts(constraints);
  if (!texts) return std::unexpected(texts.error());
  std::vector<ConstraintReader::Assignment> assignments;
  for (const auto& text : *texts)
    for (auto& assignment : ConstraintReader::parse(text, family->constraintFormat).assignments)
      assignments.push_back(std::move(assignment));
  auto clocks = ConstraintReader::designClocks(onTheBoard, assignments, *names);
  std::erase_if(clocks, [&](const BoardClock& clock) { return !names->contains(clock.name) || !(clock.frequencyMHz > 0); });
  return clocks;
}

/// The board-clock section of a Gowin project: the board clocks on pins at
/// their own frequency, from the CST files or else from the board and the
/// planned clocks.
std::expected<std::optional<std::string>, BuildController::Failure> boardClocks(
    const Project& project, const ModuleIndex& index, const std::vector<std::filesystem::path>& constraints,
    const std::vector<BoardClock>& onTheBoard) {
  if (project.target.family != "gowin") return std::nullopt;
  const auto names = topPortNames(project, index);
  if (!names) return std::nullopt;
  const auto texts = readTexts(constraints);
  if (!texts) return std::unexpected(texts.error());
  const auto projectMHz = project.flow.nextpnr.freqMHz;
  auto lines = FlowBuilder::boardClockConstraints(*texts, *names, projectMHz);
  for (const auto& input : FlowBuilder::unconstrainedClockInputs(*texts, ConstraintFormat::cst, *names, onTheBoard,
                                                                 project.clocks.value_or(std::vector<ClockRequest>{})))
    if (projectMHz != input.frequencyMHz) lines.push_back(FlowBuilder::pinClockLine(input.name, input.frequencyMHz));
  if (lines.empty()) return std::nullopt;
  std::string text =
      "# Generated by Quarnel: board clocks on pins at their own frequency (nextpnr checks the rest at --freq).\n";
  for (const auto& line : lines) text += line + "\n";
  return text;
}

/// The design's hierarchy, built at most once and only when a step asks.
class LazyHierarchy {
 public:
  LazyHierarchy(const Project& project, const ModuleIndex& index) : project_(project), index_(index) {}
  const DesignHierarchy& get() {
    if (!hierarchy_)
      hierarchy_ = DesignHierarchy::build(project_.top.empty() ? std::nullopt : std::optional(project_.top),
                                          index_.declarationsByFileName({}));
    return *hierarchy_;
  }

 private:
  const Project& project_;
  const ModuleIndex& index_;
  std::optional<DesignHierarchy> hierarchy_;
};

template <class Request>
bool hasAny(const std::optional<std::vector<Request>>& list) {
  return list && !list->empty();
}

std::vector<GeneratedInstances::Instance> generatedInstances(const Project& project, LazyHierarchy& hierarchy,
                                                             const std::filesystem::path& folder) {
  if (!hasAny(project.clocks) && !hasAny(project.memories) && !hasAny(project.fifos) && !hasAny(project.filters) &&
      !hasAny(project.images) && !hasAny(project.fonts) && !hasAny(project.cores))
    return {};
  return GeneratedInstances::find(project, hierarchy.get(), folder);
}

/// The generator section: the outputs of generated clocks that nextpnr
/// doesn't derive, found by their instance paths in the design.
std::optional<std::string> generatedClocks(const Project& project, LazyHierarchy& design, bool instrumented) {
  const auto& family = project.target.family;
  if (!project.clocks || project.clocks->empty() || !ClockGenerator::needsConstraints(*project.clocks, family))
    return std::nullopt;
  auto hierarchy = design.get();
  // The instrumented build wraps the design, so clock paths start below it.
  if (instrumented && hierarchy.root) {
    DesignHierarchy::Node wrapper;
    wrapper.id = "quarnel_la_top";
    wrapper.type = "quarnel_la_top";
    wrapper.kind = DesignHierarchy::Node::Missing{};
    wrapper.children.push_back(std::move(*hierarchy.root));
    wrapper.children.back().instanceName = std::string(InstrumentedBuild::wrappedTopInstance);
    hierarchy.root = std::move(wrapper);
  }
  return ClockGenerator::constraints(*project.clocks, family, hierarchy);
}

std::expected<std::optional<std::pair<std::string, std::string>>, BuildController::Failure> clockConstraints(
    const Project& project, const ModuleIndex& index, LazyHierarchy& hierarchy,
    const std::vector<std::filesystem::path>& constraints, bool instrumented,
    const std::vector<BoardClock>& onTheBoard) {
  const auto generated = generatedClocks(project, hierarchy, instrumented);
  const auto boardSection = boardClocks(project, index, constraints, onTheBoard);
  if (!boardSection) return std::unexpected(boardSection.error());
  const auto& board = *boardSection;
  if (!generated && !board) return std::nullopt;
  std::string text = generated.value_or("");
  if (generated && board) text += "\n";
  return std::pair{std::string(clockFile), text + board.value_or("")};
}

/// The clock inputs that the constraints give no frequency, with the one
/// the build gives each, and what the project's frequency replaced.
struct ClockInputs {
  std::optional<std::string> text;
  /// The input that takes the project's frequency, with the one it had.
  std::optional<BoardClock> replaced;
};

/// The lines that give nextpnr the frequency of each clock input the
/// constraints leave without one, where it reads frequencies from them:
/// else it would time that clock, and the PLL outputs it derives from it,
/// at its default. When the constraints give no clock a frequency at all,
/// the project's own goes to the first that no board gives, as it replaces
/// a constraint's: a board's clock keeps the board's frequency.
std::expected<ClockInputs, BuildController::Failure> clockInputFrequencies(
    const Project& project, const DeviceDatabase& database, const ModuleIndex& index,
    const std::vector<std::filesystem::path>& constraints, const std::vector<BoardClock>& boardClocks) {
  const auto* family = database.familyWithID(project.target.family);
  if (!family || (family->constraintFormat != ConstraintFormat::pcf && family->constraintFormat != ConstraintFormat::lpf))
    return ClockInputs{};
  const auto names = topPortNames(project, index);
  if (!names) return ClockInputs{};
  const auto texts = readTexts(constraints);
  if (!texts) return std::unexpected(texts.error());
  auto inputs = FlowBuilder::unconstrainedClockInputs(*texts, family->constraintFormat, *names, boardClocks,
                                                      project.clocks.value_or(std::vector<ClockRequest>{}));
  if (inputs.empty()) return ClockInputs{};
  ClockInputs result;
  const auto projectMHz = project.flow.nextpnr.freqMHz;
  // The board's own clocks keep the board's frequency.
  const auto first = std::ranges::find_if(inputs, [](const BoardClock& input) { return input.pin.empty(); });
  if (projectMHz && first != inputs.end() && !BuildPlan::clockStatement(*texts, family->constraintFormat) &&
      keptMHz(first->frequencyMHz) != keptMHz(*projectMHz)) {
    result.replaced = *first;
    first->frequencyMHz = *projectMHz;
  }
  result.text = std::string("# Generated by Quarnel: the clock inputs that the constraints give no frequency, at the "
                            "board's or the planned clock's") +
                (result.replaced ? "; the first that no board gives at Project Settings ▸ Build ▸ Clock.\n" : ".\n");
  for (const auto& input : inputs) *result.text += ConstraintReader::clockLine(input, family->constraintFormat) + "\n";
  return result;
}

/// The warning that the project's frequency replaced the one a planned
/// clock gives a clock input that the constraints leave without one.
std::optional<BuildDiagnostic> replacedInputFrequency(const BuildPlan& plan, const Project& project,
                                                      const std::optional<BoardClock>& replaced) {
  const auto placement = plan.step(BuildPlan::Phase::placeAndRoute);
  if (!replaced || !placement || !project.flow.nextpnr.freqMHz) return std::nullopt;
  return clockReplacedNote(*project.flow.nextpnr.freqMHz, replaced->frequencyMHz,
                           "a generated clock's input gives " + replaced->name, replaced->name,
                           std::nullopt, std::nullopt, placement->tool);
}

// yosys would stop at the first guard or macro read too early; the
// problem names every file and macro of the conflict instead.
BuildDiagnostic macroConflictProblem(const ProjectLayout::MacroConflict& conflict,
                                     const std::filesystem::path& folder) {
  BuildDiagnostic problem;
  problem.message = conflict.message(folder);
  problem.file = relativePathsUnderRoot({conflict.files.front()}, folder).front();
  problem.code = BuildDiagnostic::Code::macroConflict;
  return problem;
}

bool ranWithVivado(const BuildRun& run) {
  return std::ranges::any_of(run.reports, [](const BuildReport& report) {
    return std::ranges::find(report.commandLine, VivadoScript::scriptPath) != report.commandLine.end();
  });
}

/// An openXC7 refusal of a project that leaves the flow to the part and
/// last built with the remote Vivado says so: such projects used to go there.
BuildController::Failure withLastBuild(BuildController::Failure failure, const Project& project,
                                       const std::filesystem::path& folder) {
  if (project.flow.buildWith) return failure;
  auto mark = [&](bool& flag) {
    const auto runs = RunHistory::forProject(folder).loadRuns();
    flag = !runs.empty() && ranWithVivado(runs.front());
  };
  if (auto* missing = std::get_if<BuildController::Failure::OpenXC7NotInstalled>(&failure.value))
    mark(missing->lastBuiltWithVivado);
  else if (auto* refused = std::get_if<BuildController::Failure::OpenXC7CannotBuild>(&failure.value))
    mark(refused->lastBuiltWithVivado);
  return failure;
}

std::string upperPin(std::string_view pin) { return asciiUpper(trimmedBlanks(pin)); }

/// The readout's ports that the project's constraints place too, their
/// lines left to the project's files: a board's own constraints (as a new
/// project's) list its UART, and a port placed twice stops placement. A
/// port they put on another pin than the readout's is refused, naming the
/// file and line.
std::expected<std::set<std::string>, BuildController::Failure> mergeReadoutPins(
    std::optional<InstrumentedBuild>& instrumented, const std::vector<std::filesystem::path>& constraints,
    const std::filesystem::path& folder) {
  std::set<std::string> merged;
  if (!instrumented || !instrumented->constraints) return merged;
  const auto text = instrumented->files.find(*instrumented->constraints);
  auto extension = std::filesystem::path(*instrumented->constraints).extension().string();
  const auto format = constraintFormatFromExtension(extension.empty() ? "" : extension.substr(1));
  if (text == instrumented->files.end() || !format) return merged;
  std::vector<std::pair<std::string, std::vector<ConstraintReader::Assignment>>> files;
  for (const auto& file : PinReport::readConstraintFiles(constraints, folder))
    files.emplace_back(file.path, ConstraintReader::parse(file.text, file.format).assignments);
  std::map<std::string, std::string> placed;
  for (const auto& readout : ConstraintReader::parse(text->second, *format).assignments) {
    if (!readout.pin) continue;
    for (const auto& [path, assignments] : files) {
      const auto* own = ConstraintReader::assignmentNamed(readout.name, assignments);
      if (!own || !own->pin) continue;
      if (upperPin(*own->pin) != upperPin(*readout.pin))
        return std::unexpected(BuildController::Failure{BuildController::Failure::ReadoutPinClash{
            readout.name, *readout.pin, path, own->line, *own->pin}});
      placed.emplace(readout.name, path + ":" + std::to_string(own->line));
    }
  }
  for (const auto& [name, where] : placed) merged.insert(name);
  if (!placed.empty()) text->second = ConstraintReader::withoutPorts(text->second, *format, placed);
  return merged;
}

/// Two ports on one pin in the merged constraints: the project's files and
/// the instruments' own, whose names are all ports of the wrapper, as are
/// the readout's that the project's files place.
std::optional<BuildController::Failure> pinAssignedTwice(const BuildController::Prepared& prepared,
                                                        const ModuleIndex& index, const Project& project,
                                                        const std::vector<std::filesystem::path>& constraints,
                                                        const std::filesystem::path& folder,
                                                        std::set<std::string> ports) {
  if (!prepared.plan.constraintMerge) return std::nullopt;
  auto files = PinReport::readConstraintFiles(constraints, folder);
  if (const auto top = index.ports(project.top))
    for (const auto& port : *top) ports.insert(port.name);
  if (const auto& instrumented = prepared.instrumented; instrumented && instrumented->constraints)
    if (const auto text = instrumented->files.find(*instrumented->constraints); text != instrumented->files.end()) {
      const auto format = prepared.plan.constraintMerge->format;
      for (const auto& assignment : ConstraintReader::parse(text->second, format).assignments)
        ports.insert(assignment.name.substr(0, assignment.name.find('[')));
      files.push_back({*instrumented->constraints, text->second, format});
    }
  for (const auto& [pin, names] : PinReport::portPins(files, ports))
    if (names.size() >= 2)
      return BuildController::Failure{BuildController::Failure::PinAssignedTwice{pin, names[0], names[1]}};
  return std::nullopt;
}

// The top's ports that the constraints give no pin; none for an
// instrumented build, whose top is the wrapper's.
std::vector<std::string> unassignedPorts(const Project& project, const ModuleIndex& index,
                                         const std::vector<std::filesystem::path>& constraints,
                                         const std::filesystem::path& folder) {
  const auto ports = index.ports(project.top);
  if (!ports) return {};
  std::set<std::string> named;
  for (const auto& file : PinReport::readConstraintFiles(constraints, folder))
    for (const auto& assignment : ConstraintReader::parse(file.text, file.format).assignments)
      if (assignment.pin) named.insert(assignment.name);
  return VerilogStructure::Port::missingFrom(*ports, named);
}

std::map<std::string, BuildDiagnostic> missingModules(LazyHierarchy& hierarchy, const std::filesystem::path& folder) {
  std::map<std::string, BuildDiagnostic> problems;
  for (const auto& issue : hierarchy.get().issues)
    if (const auto* missing = std::get_if<DesignHierarchy::Issue::MissingModule>(&issue.value)) {
      const auto file = relativePathsUnderRoot({missing->file}, folder).front();
      problems.emplace(missing->type + " " + missing->instance,
                       BuildDiagnostic{.message = ToolLogParser::missingModuleText(missing->type, missing->instance,
                                                                                    std::filesystem::path(file).filename().string()),
                                       .file = file,
                                       .line = missing->line,
                                       .tool = "yosys",
                                       .code = BuildDiagnostic::Code::missingModule});
    }
  return problems;
}

}  // namespace

std::expected<BuildController::Prepared, BuildController::Failure> BuildController::prepare(
    const Request& request, std::stop_token stop) const {
  const auto& project = request.project.project;
  const auto folder = request.project.file.url.parent_path();
  // The plan checks the arguments by their words; here, where the folder is
  // known, a link inside it that leads out is refused as well.
  if (auto outside = OutsideArgument::find(project.flow, &folder))
    return std::unexpected(Failure{Failure::Plan{FlowBuilder::Failure{std::move(*outside)}}});
  // One scan of the folder: for the project's files and for its own build's.
  const auto scan = FolderScanner::scan(folder);
  if (!scan) return std::unexpected(Failure{Failure::Files{scan.error().message()}});
  const auto files = ProjectLayout::files(project, folder, *scan);
  if (!files) return std::unexpected(Failure{Failure::Files{files.error().message()}});
  auto index = ModuleIndex::indexFile(files->sources);
  index.addIncludedFiles(ProjectLayout::includeFolders(*files, folder), folder);

  Prepared prepared;
  for (const auto& refused : files->refusedFiles)
    if (refused.role != ProjectLayout::RefusedFile::Role::testbench)
      prepared.sourceProblems.push_back(BuildDiagnostic{
          .message = refused.message(), .file = refused.path, .code = BuildDiagnostic::Code::sourceRefused});
  for (const auto& conflict : files->macroConflicts)
    prepared.sourceProblems.push_back(macroConflictProblem(conflict, folder));
  if (const auto note = files->truncationNote())
    prepared.sourceNotes.push_back(BuildDiagnostic{.severity = BuildDiagnostic::Severity::warning,
                                                   .message = *note,
                                                   .code = BuildDiagnostic::Code::listTruncated});
  // yosys would stop at the second definition of a module, naming neither file's reason.
  for (const auto& included : ProjectLayout::includedSources(files->sources, files->includeDirectories, folder))
    prepared.sourceProblems.push_back(BuildDiagnostic{
        .message = included.message(folder),
        .file = relativePathsUnderRoot({included.file}, folder).front(),
        .code = BuildDiagnostic::Code::includedSource});
  const bool wantAnalyzer = request.logicAnalyzer && project.logicAnalyzer && project.logicAnalyzer->enabled;
  const bool wantInputs = request.virtualInputs && project.virtualInputs && project.virtualInputs->enabled;
  if (wantAnalyzer || wantInputs) {
    auto instrumented = InstrumentedBuild::make(project.top, index, wantAnalyzer, wantInputs, request.instruments);
    if (!instrumented) return std::unexpected(Failure{Failure::Instruments{instrumented.error()}});
    prepared.instrumented = std::move(*instrumented);
  }
  auto readoutPorts = mergeReadoutPins(prepared.instrumented, files->constraints, folder);
  if (!readoutPorts) return std::unexpected(std::move(readoutPorts.error()));

  LazyHierarchy hierarchy(project, index);
  prepared.generatedInstances = generatedInstances(project, hierarchy, folder);
  prepared.missingModules = missingModules(hierarchy, folder);
  if (const auto& instrumented = prepared.instrumented)
    std::ranges::copy(GeneratedInstances::instruments(instrumented->virtualInputs.has_value(),
                                                      instrumented->analyzer.has_value()),
                      std::back_inserter(prepared.generatedInstances));
  auto clocks = clockConstraints(project, index, hierarchy, files->constraints, prepared.instrumented.has_value(),
                                 request.boardClocks);
  if (!clocks) return std::unexpected(clocks.error());
  prepared.clockConstraints = std::move(*clocks);

  const auto part = openXC7Part(project);
  if (!part) return std::unexpected(withLastBuild(part.error(), project, folder));

  FlowBuilder::Inputs inputs;
  inputs.project = project;
  inputs.sources = relativePathsUnderRoot(files->sources, folder);
  inputs.constraints = relativePathsUnderRoot(files->constraints, folder);
  inputs.instrumented = prepared.instrumented;
  inputs.includeDirectories = files->includeDirectories;
  inputs.partLocation = *part;
  if (prepared.clockConstraints) inputs.clockConstraints = prepared.clockConstraints->first;
  auto frequencies = clockInputFrequencies(project, database, index, files->constraints, request.boardClocks);
  if (!frequencies) return std::unexpected(frequencies.error());
  inputs.clockInputFrequencies = std::move(frequencies->text);
  auto boardPorts = boardClockPorts(project, database, index, files->constraints, request.boardClocks);
  if (!boardPorts) return std::unexpected(boardPorts.error());
  prepared.boardClockPorts = std::move(*boardPorts);
  inputs.boardClocks = !prepared.boardClockPorts.empty();
  std::ranges::move(ClockDerivedValues::problems(project, index, prepared.boardClockPorts, request.coreManifests, folder),
                    std::back_inserter(prepared.sourceNotes));
  std::ranges::move(LeftOutBlocks::warnings(project, folder, *files, *scan, stop), std::back_inserter(prepared.sourceNotes));
  inputs.topMayHaveInout = FlowBuilder::topMayHaveInout(index.ports(project.top));
  const auto frequenciesDiffer = constraintFrequenciesDiffer(project, database, files->constraints,
                                                             prepared.boardClockPorts);
  if (!frequenciesDiffer) return std::unexpected(frequenciesDiffer.error());
  inputs.constraintsMentionClock = *frequenciesDiffer;
  if (const auto yosys = resolver.resolve("yosys", project.toolchain); yosys.tool)
    inputs.yosysWritesScopeInfo = FlowBuilder::yosysWritesScopeInfo(yosys.tool->path, stop);
  auto plan = FlowBuilder::plan(inputs, database);
  if (!plan) return std::unexpected(Failure{Failure::Plan{plan.error()}});
  prepared.plan = std::move(*plan);
  const auto replaced = replacedFrequency(prepared.plan, files->constraints, inputs.constraints);
  if (!replaced) return std::unexpected(replaced.error());
  if (*replaced) prepared.placementNotes.push_back(std::move(**replaced));
  if (auto input = replacedInputFrequency(prepared.plan, project, frequencies->replaced))
    prepared.placementNotes.push_back(std::move(*input));
  if (auto passed = passedOverFrequency(prepared.plan, project, prepared.boardClockPorts))
    prepared.placementNotes.push_back(std::move(*passed));
  if (auto twice = pinAssignedTwice(prepared, index, project, files->constraints, folder, std::move(*readoutPorts)))
    return std::unexpected(std::move(*twice));
  if (!prepared.instrumented) prepared.unassignedPorts = unassignedPorts(project, index, files->constraints, folder);
  return prepared;
}

}  // namespace quarnel
