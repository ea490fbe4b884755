// The local build run: set-up, the phase loop, and the run record.

#include "flow/BuildController.hpp"
#include "flow/BuildFolderLock.hpp"
#include "flow/LeftOutBlocks.hpp"
#include "flow/PlanFiles.hpp"
#include "flow/PreviousOutputs.hpp"
#include "flow/RunHistory.hpp"
#include "flow/ToolLogParser.hpp"
#include "flow/instrumented/LogicAnalyzerBuild.hpp"
#include "generation/fonts/FontROMGenerator.hpp"
#include "generation/images/ImageROMGenerator.hpp"
#include "generation/memories/MemoryGenerator.hpp"
#include "design/MacroOrder.hpp"
#include "project/FolderBuild.hpp"
#include "project/FolderScanner.hpp"
#include "project/FolderSurvey.hpp"
#include "project/ProjectLayout.hpp"
#include "support/Files.hpp"
#include "support/FolderBoundary.hpp"
#include "support/TextCompare.hpp"
#include "support/TextFile.hpp"
#include "support/TextLines.hpp"

#include <algorithm>
#include <set>

namespace quarnel {

namespace {

namespace fs = std::filesystem;
using BuildControllerFailure = BuildController::Failure;

/// The warnings of the analyzer's probes that the synthesized netlist holds
/// constant; none when either can't be read.
std::vector<BuildDiagnostic> constantProbeWarnings(const fs::path& folder, const std::string& netlist,
                                                   const Json& layout) {
  const auto lanes = decodeJson<LogicAnalyzerLayout>(layout);
  // The netlist is read only once the layout has decoded, so the one test of bytes below covers
  // both failures.
  const auto bytes = lanes ? PlanFiles::readBytes(folder, netlist) : std::nullopt;
  if (!bytes) return {};
  const auto design = YosysNetlist::decode(*bytes);
  if (!design) return {};
  std::vector<BuildDiagnostic> warnings;
  for (const auto& probe : LogicAnalyzerBuild::constantProbes(*design, *lanes)) warnings.push_back(probe.warning());
  return warnings;
}

// What resolving a plan's tools yields: the path for each tool name, the notes to show before the
// build, and the toolchain version that goes into the run record.
struct Tools {
  std::map<std::string, fs::path> table;
  std::vector<BuildController::Note> notes;
  std::optional<std::string> toolchain;
};

/// The suite's own nextpnr-machxo2 places the larger MachXO2 parts only
/// with the add-on; a user's own placer is trusted to know them.
std::optional<std::unexpected<BuildControllerFailure>> checkMachXO2Addon(const BuildController& controller, const std::string& tool,
                                                          const ToolResolver::ResolvedTool& resolved,
                                                          const Project& project) {
  if (tool != "nextpnr-machxo2" || std::holds_alternative<ToolResolver::Source::Override>(resolved.source.value))
    return std::nullopt;
  // A result of nullopt lets the build go on. That includes a part the database can't format, so
  // the refusal is kept for a known part that needs the add-on and lacks it.
  const auto part = controller.database.formattedPart(project.target);
  if (!part || !MachXO2Addon::partNeedsAddon(*part)) return std::nullopt;
  if (auto missing = MachXO2Addon::missing(*part, controller.resolver.addons))
    return std::unexpected(BuildControllerFailure{BuildControllerFailure::MachXO2AddonNeeded{*part, *missing}});
  return std::nullopt;
}

// Resolves the tools in step order and stops at the first one that isn't found or that the add-on
// check refuses. Notes gathered up to then are dropped with the failure, since only a full result
// carries them.
std::expected<Tools, BuildControllerFailure> resolveTools(const BuildController& controller, const BuildPlan& plan,
                                           const Project& project) {
  Tools tools;
  for (const auto& note : plan.notes) tools.notes.push_back({BuildController::Note::Plan{note}});
  for (const auto& step : plan.steps) {
    const auto resolution = controller.resolver.resolve(step.tool, project.toolchain);
    for (const auto& note : resolution.notes) tools.notes.push_back({BuildController::Note::Tool{note}});
    if (!resolution.tool) return std::unexpected(BuildControllerFailure{BuildControllerFailure::ToolNotFound{step.tool}});
    if (auto refused = checkMachXO2Addon(controller, step.tool, *resolution.tool, project)) return *refused;
    tools.table[step.tool] = resolution.tool->path;
    // The recorded version is that of the first managed tool in step order. Later managed tools
    // don't replace it, and it stays unset when no step uses a managed one.
    if (auto* managed = std::get_if<ToolResolver::Source::Managed>(&resolution.tool->source.value); managed && !tools.toolchain)
      tools.toolchain = managed->version;
  }
  // Two steps that use the same tool can bring the same note twice. The first of equal notes is
  // kept, in the order found, so notes A, B, A become A, B.
  std::vector<BuildController::Note> distinct;
  for (auto& note : tools.notes)
    if (std::ranges::find(distinct, note) == distinct.end()) distinct.push_back(std::move(note));
  tools.notes = std::move(distinct);
  return tools;
}

std::unexpected<BuildControllerFailure> fileSystemFailure(const std::string& description) {
  return std::unexpected(BuildControllerFailure{BuildControllerFailure::FileSystem{description}});
}

// For clearing leftovers that may not exist. The result is dropped, so a caller can't tell whether
// anything was removed.
void removeQuietly(const fs::path& folder, std::string_view path) {
  if (path.empty()) return;
  (void)FolderBoundary(folder).removeAll(std::string(path));
}

std::expected<void, BuildControllerFailure> createFolder(const fs::path& folder, std::string_view path) {
  if (auto made = FolderBoundary(folder).createFolders(std::string(path)); !made)
    return fileSystemFailure(made.error().message());
  return {};
}

std::expected<void, BuildControllerFailure> writeText(const fs::path& folder, std::string_view path, std::string_view text) {
  if (auto written = FolderBoundary(folder).writeFile(std::string(path), text); !written)
    return fileSystemFailure(written.error().message());
  return {};
}

/// Writes this build's inputs; the last build's outputs are already aside.
/// The plan learns where each constraint input lies in the merged file.
std::expected<void, BuildControllerFailure> writeBuildFolder(const fs::path& folder, const BuildController::Prepared& prepared,
                                              BuildPlan& plan) {
  // The steps below depend on their order: the build folder comes first, each subfolder is cleared
  // before files are written into it, and the constraint merge comes last because it reads its
  // inputs back from disk. The first failure ends the function and leaves what was written so far.
  if (auto made = createFolder(folder, plan.artifacts.folder); !made) return made;
  removeQuietly(folder, "build/.usage");
  // The parent folder of the scopes file is made after build/.usage has been cleared; the other
  // way round, a path below that folder would lose its parent again.
  if (plan.usageScopes)
    if (auto made = createFolder(folder, std::filesystem::path(*plan.usageScopes).parent_path().string()); !made)
      return made;
  // Cleared even when this build has no instrumentation, so that files of an earlier instrumented
  // build don't stay behind.
  removeQuietly(folder, "build/la");
  if (prepared.instrumented) {
    if (auto made = createFolder(folder, "build/la"); !made) return made;
    for (const auto& [path, text] : prepared.instrumented->files)
      if (auto written = writeText(folder, path, text); !written) return written;
  }
  // The pair holds the path first and the text second. It is written before the merge below, which
  // can then read it as one of its inputs.
  if (prepared.clockConstraints)
    if (auto written = writeText(folder, prepared.clockConstraints->first, prepared.clockConstraints->second);
        !written)
      return written;
  removeQuietly(folder, "build/inout");
  for (const auto& [path, text] : plan.generatedFiles)
    if (auto written = writeText(folder, path, text); !written) return written;
  // The plan is changed in place here: the sections found while merging are stored in it, and the
  // phase loop is later given this same plan.
  if (auto& merge = plan.constraintMerge) {
    std::vector<std::string> texts;
    // The texts are gathered in the order of the inputs, one for each, because the merge gets them
    // as two parallel lists. An input that can't be read therefore fails the build instead of
    // being skipped, which would pair later texts with the wrong inputs.
    for (const auto& input : merge->inputs) {
      auto file = PlanFiles::resolve(folder, input);
      if (!file) return fileSystemFailure(input + " lies outside the project folder.");
      auto text = TextFile::readLimited(*file);
      if (!text) return fileSystemFailure(text.error().message());
      texts.push_back(std::move(*text));
    }
    auto merged = BuildPlan::mergeConstraints(*merge, texts);
    if (auto written = writeText(folder, merge->output, merged.text); !written) return written;
    merge->sections = std::move(merged.sections);
  }
  return {};
}

/// Makes the data files of generated memories again, so that the build
/// reads what their init files hold now.
std::optional<BuildControllerFailure> refreshGeneratedContents(const BuildController& controller, const Project& project,
                                                const fs::path& folder) {
  // Memories, images and fonts are handled in turn, and the first failure ends the refresh. The
  // generators report only the name of what failed, so the request is looked up again by that name
  // to tell the user which source file is concerned.
  if (project.memories)
    if (auto failed = MemoryGenerator::writeInitFile(*project.memories, folder, controller.initFileAccess)) {
      const auto request = std::ranges::find(*project.memories, failed->name, &MemoryRequest::name);
      // The lookup may find nothing, and then the failure is reported without an init file; the
      // image and font cases below use an empty source instead.
      const auto initFile = request != project.memories->end() ? request->initFile : std::nullopt;
      return BuildControllerFailure{BuildControllerFailure::Memory{failed->name, initFile, failed->problem}};
    }
  if (project.images)
    if (auto failed = ImageROMGenerator::writeFiles(*project.images, folder)) {
      const auto request = std::ranges::find(*project.images, failed->name, &ImageROMRequest::name);
      const auto source = request != project.images->end() ? request->source : std::string();
      return BuildControllerFailure{BuildControllerFailure::Image{failed->name, source, failed->problem}};
    }
  if (project.fonts)
    if (auto failed = FontROMGenerator::writeFiles(*project.fonts, folder)) {
      const auto request = std::ranges::find(*project.fonts, failed->name, &FontROMRequest::name);
      const auto source = request != project.fonts->end() ? request->source : std::string();
      return BuildControllerFailure{BuildControllerFailure::Font{failed->name, source, failed->problem}};
    }
  return std::nullopt;
}


/// The placer stops at the first port without a pin; the problem names
/// every one, so that one build shows what is left to assign.
void nameUnassignedPorts(std::vector<BuildDiagnostic>& diagnostics, const std::vector<std::string>& ports) {
  const auto unconstrained = [](const BuildDiagnostic& d) { return d.code == BuildDiagnostic::Code::unconstrainedIO; };
  const auto first = std::ranges::find_if(diagnostics, unconstrained);
  // Without such a diagnostic there is nothing to rewrite, and without known ports the tool's own
  // message says more than an empty list would.
  if (first == diagnostics.end() || ports.empty()) return;
  first->message = "Ports without a pin location: " + joinedText(ports, ", ") + ".";
  const auto kept = std::distance(diagnostics.begin(), first);
  // The first diagnostic now speaks for all ports, so later ones of the same code are erased while
  // others keep their place. With a list of other, unconstrained, other, unconstrained, kept is 1,
  // the loop starts at index 2, and only the last entry goes. Since erase returns the next
  // element, the iterator moves on only when nothing was erased.
  for (auto at = diagnostics.begin() + kept + 1; at != diagnostics.end();)
    at = unconstrained(*at) ? diagnostics.erase(at) : at + 1;
}

/// yosys names a missing module's instance inside its parent; the design's
/// hierarchy knows the file and line.
void placeMissingModules(std::vector<BuildDiagnostic>& diagnostics,
                         const std::map<std::string, BuildDiagnostic>& missing) {
  for (auto& diagnostic : diagnostics)
    for (const auto& [key, problem] : missing) {
      // A key holds two names parted by its first space: "fifo top" is split into "fifo" and
      // "top". The space must be there, because without one npos + 1 wraps to 0 and both parts
      // would be the whole key.
      const auto space = key.find(' ');
      if (!ToolLogParser::isMissingModuleText(diagnostic.message, key.substr(0, space), key.substr(space + 1))) continue;
      diagnostic.message = problem.message;
      diagnostic.file = problem.file;
      diagnostic.line = problem.line;
      // The message has just been replaced, so trying further keys would compare them with the new
      // text and not with what yosys said.
      break;
    }
}

// Each macro some Verilog file of the project folder defines, with the first such file.
std::map<std::string, std::string> macrosDefinedIn(const fs::path& folder) {
  std::map<std::string, std::string> defined;
  const auto scan = FolderScanner::scan(folder);
  if (!scan) return defined;
  for (const auto& path : ProjectLayout::filePaths(scan->root)) {
    const auto extension = ProjectLayout::lowerExtension(path);
    // The extension is compared in lower case and without its dot, so TOP.SV counts as well.
    if (extension != "v" && extension != "sv" && extension != "vh" && extension != "svh") continue;
    const auto text = TextFile::readLimited(folder / path);
    // mayDefine is asked first so that usage runs only on texts that may hold a definition.
    // try_emplace keeps the path already stored when a later file defines the same name.
    if (text && MacroOrder::mayDefine(*text))
      for (const auto& name : MacroOrder::usage(*text).defines) defined.try_emplace(name, path);
  }
  return defined;
}

/// yosys says a macro is undefined where it is used. Only where a file the
/// build reads defines it is that a matter of the sources' order: when no
/// file of the project defines it, the folder's own build gave it on the
/// command line, and one that only a file the build doesn't read defines
/// needs that file read.
void markMacrosNoFileDefines(std::vector<BuildDiagnostic>& diagnostics, const Project& project, const fs::path& folder) {
  // Both sets are costly to make, as they read the project's sources. They are filled at the first
  // diagnostic that needs them and reused for the rest, so a build without undefined macros scans
  // nothing.
  std::optional<std::map<std::string, std::string>> defined;
  std::optional<std::set<std::string>> read;
  for (auto& diagnostic : diagnostics) {
    if (diagnostic.code != BuildDiagnostic::Code::undefinedMacro) continue;
    const auto name = ToolLogParser::undefinedMacro(diagnostic.message);
    if (!name || *name == "error") continue;
    if (!defined) defined = macrosDefinedIn(folder);
    const auto definer = defined->find(*name);
    // There are three outcomes. A macro with no definer becomes macroDefinedNowhere, one whose
    // definition the build reads keeps its undefinedMacro code and message, and one defined only
    // in a file left out becomes macroInUnreadFile, with that file named.
    if (definer == defined->end()) {
      diagnostic.code = BuildDiagnostic::Code::macroDefinedNowhere;
      diagnostic.message = "No file in the project folder defines `" + *name + ".";
      continue;
    }
    if (!read) {
      const auto files = ProjectLayout::files(project, folder);
      read = files ? LeftOutBlocks::definedByProject(project, folder, *files) : std::set<std::string>{};
    }
    if (read->contains(*name)) continue;
    diagnostic.code = BuildDiagnostic::Code::macroInUnreadFile;
    diagnostic.message = "The build doesn't read " + definer->second + ", which defines `" + *name + ".";
  }
}

// "the Makefile", "build/ice40.mk": the build file as a sentence names it.
std::string buildFileText(const std::string& by) {
  // The whole path is compared, not its last part: "Makefile" becomes "the Makefile", while
  // "sub/Makefile" stays as it is.
  const auto lower = asciiLower(by);
  return lower == "makefile" || lower == "gnumakefile" ? "the " + by : by;
}

/// The file a rule of the folder's build makes for a memory that `by`
/// reads as `name`: yosys opens it from the project folder, or beside `by`.
const FolderBuild::Made* madeMemory(const FolderBuild& build, const std::string& name, const std::string& by) {
  // Paths are compared as text after normalizing, without touching the disk, since the file
  // usually doesn't exist yet. For the name "../mem/a.hex" read by "rtl/top.v", the path beside
  // the reader is "mem/a.hex", which matches a rule that makes "mem/a.hex".
  const auto normal = [](const fs::path& path) { return path.lexically_normal().generic_string(); };
  const auto beside = normal(fs::path(by).parent_path() / name);
  const auto made = std::ranges::find_if(build.madeFiles(), [&](const FolderBuild::Made& file) {
    const auto path = normal(file.path);
    return path == normal(name) || path == beside;
  });
  // The pointer leads into the build's own list, so it must not outlive the build object.
  return made == build.madeFiles().end() ? nullptr : &*made;
}

/// yosys names a missing include, or a memory's contents it can't open,
/// by its name alone. The folder's survey knows which file names it, and
/// whether the folder's own build makes it (and how), as Set Up's notes
/// said when it made a project of such a folder.
void explainMissingFiles(std::vector<BuildDiagnostic>& diagnostics, const fs::path& folder) {
  using Kind = FolderSurvey::NamedFile::Kind;
  std::optional<FolderSurvey> survey;
  std::optional<FolderBuild> build;
  for (auto& diagnostic : diagnostics) {
    const auto include = ToolLogParser::missingInclude(diagnostic.message);
    // Memory is tried only when the text isn't about an include, so exactly one of the two is set
    // past the next check. The code below relies on that when it treats "not include" as "memory".
    const auto memory = include ? std::nullopt : ToolLogParser::missingMemory(diagnostic.message);
    if (!include && !memory) continue;
    // The folder is surveyed once, at the first message that needs it. If the survey fails, the
    // function ends and the diagnostics keep the tool's own wording.
    if (!survey) {
      auto made = FolderSurvey::make(folder);
      if (!made) return;
      survey = std::move(*made);
      build = FolderBuild::read(*survey);
    }
    const auto& name = include ? *include : memory->name;
    const auto named = std::ranges::find_if(survey->namedFiles, [&](const FolderSurvey::NamedFile& file) {
      return file.kind == (include ? Kind::include : Kind::memory) && file.name == name;
    });
    // Only when found is set may named be dereferenced. Otherwise the message goes without the
    // reader, and the diagnostic keeps the file and line it had.
    const bool found = named != survey->namedFiles.end();
    std::string message = (include ? "yosys can't find " : "yosys can't open ") + name;
    if (found) {
      message += ", which " + named->by + (include ? " includes" : " reads with " + memory->task) + " (line " +
                 std::to_string(named->line) + ")";
      diagnostic.file = named->by;
      diagnostic.line = named->line;
    }
    // The rule lookup needs the file that reads the memory, so it is made only for a memory the
    // survey found. What is known then picks the ending: a rule with its command first, then a
    // build file that merely names the file, and last the advice to add it.
    const auto* made = memory && found && build ? madeMemory(*build, name, named->by) : nullptr;
    if (made) {
      message += ": " + buildFileText(made->by) + " makes it (\u201c" + made->command +
                 "\u201d), as Set Up's notes said. Make it first, then build again.";
    } else if (const auto by = build ? build->namedBy(name) : std::nullopt) {
      message += ": " + buildFileText(*by) + " names it, so the folder's own build makes it, as Set Up's notes said. "
                 "Make it first, then build again.";
    } else if (include) {
      message += std::string(found ? "," : "") +
                 " in any folder the tools look in: add it to the project folder, then build again.";
    } else {
      message += ": add it to the project folder, then build again.";
    }
    diagnostic.message = std::move(message);
  }
}

}  // namespace

// Both the local and the remote run take the build folder through here. The lock is handed to the
// caller, who must keep the returned object for as long as the folder is in use.
std::expected<BuildFolderLock, BuildControllerFailure> BuildController::lockBuildFolder(const fs::path& projectFolder) {
  // The tools open their outputs in place: a file there with another name
  // would carry their writes to wherever that name lies.
  const auto buildFolder = fs::path(lockPath).parent_path();
  if (auto unlinked = FolderBoundary(projectFolder).unlinkSharedFiles(buildFolder); !unlinked)
    return fileSystemFailure(unlinked.error().message());
  auto lock = BuildFolderLock::acquire(projectFolder, lockPath);
  if (lock) return std::move(*lock);
  // A file error is reported as such; any other reason acquire gives is reported as Busy.
  if (auto* error = std::get_if<FileError>(&lock.error())) return fileSystemFailure(error->message());
  return std::unexpected(BuildControllerFailure{BuildControllerFailure::Busy{}});
}

// Runs a build from preparation to the saved record. Checks that can refuse it, such as free space
// and missing tools, come before the last build's outputs are set aside, so a refusal there leaves
// those in place. Failures up to the phase loop come back as an error; from the loop on, the
// outcome is told by the run's reports.
std::expected<BuildRun, BuildController::Failure> BuildController::run(const Request& request,
                                                                      const EventHandler& events,
                                                                      std::stop_token stop) const {
  const auto& project = request.project.project;
  const auto folder = request.project.file.url.parent_path();
  const auto started = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());

  // A call whose agent is gone ends here, not after the tool's probe.
  auto prepared = prepare(request, stop);
  if (!prepared) return std::unexpected(prepared.error());
  // The steps are cut in a copy, so prepared->plan still holds them all. From here on only this
  // copy counts.
  auto plan = prepared->plan;
  plan.steps = cutSteps(plan.steps, request.through);
  // The check is skipped when no probe is set or the probe gives no figure. Free space exactly at
  // the limit still passes.
  if (const auto free = freeSpace ? freeSpace(folder) : std::nullopt; free && *free < ArtifactCheck::fullBelow)
    return std::unexpected(Failure{Failure::DiskFull{*free}});
  // Done before the vendor branch, so that remote and local builds alike start from fresh data
  // files.
  if (auto failed = refreshGeneratedContents(*this, project, folder)) return std::unexpected(*failed);

  if (plan.usesVendorTools()) {
    return runRemote(request, plan, started, events, stop);
  }

  // Reached only by plans without vendor tools, so a remote build never asks for its tools on this
  // machine.
  auto tools = resolveTools(*this, plan, project);
  if (!tools) return std::unexpected(tools.error());
  if (!tools->notes.empty() && events) events(tools->notes);

  // Held until the function returns, so the phase loop, the settling of old outputs and the saving
  // of the record all happen under the lock.
  auto lock = lockBuildFolder(folder);
  if (!lock) return std::unexpected(lock.error());
  const auto& artifacts = plan.artifacts;
  // The old outputs have to be aside before the new inputs are written and the tools start; a
  // netlist found in the folder after the loop is then not the last build's.
  auto previous = PreviousOutputs::setAside(folder, {artifacts.netlist, artifacts.placed, artifacts.bitstream, artifacts.report});
  if (!previous) return fileSystemFailure(previous.error());
  if (auto written = writeBuildFolder(folder, *prepared, plan); !written) return std::unexpected(written.error());

  // The values are matched to the loop's fields by position, so a field added or moved there must
  // be followed here. The run id is drawn now because the loop needs it before the record below
  // exists.
  Loop loop{plan, project, folder, tools->table, Uuid::random(), prepared->clockConstraints,
            request.sweep, prepared->sourceProblems, prepared->generatedInstances, prepared->boardClockPorts,
            prepared->placementNotes, WriteWall::around(folder, request.trusted),
            prepared->instrumented ? DesignClockNames(prepared->instrumented->analyzer, true) : DesignClockNames()};
  auto looped = runLoop(loop, events, stop);

  BuildRun run;
  run.id = loop.runId;
  run.started = started;
  run.project = project.name;
  run.target = project.target;
  run.toolchain = tools->toolchain;
  // The reports are moved, so everything below looks them up in run.reports. Each lookup may fail,
  // as a build that ended early or was cut short has no report for later phases.
  run.reports = std::move(looped.reports);
  if (auto synthesized = std::ranges::find(run.reports, BuildReport::Phase::synthesis, &BuildReport::phase);
      synthesized != run.reports.end())
    synthesized->diagnostics.insert(synthesized->diagnostics.end(), prepared->sourceNotes.begin(),
                                    prepared->sourceNotes.end());
  // The usage is moved into the report last, after its totals have been tested for an empty
  // design.
  if (looped.usage) {
    auto synthesis = std::ranges::find(run.reports, BuildReport::Phase::synthesis, &BuildReport::phase);
    if (synthesis != run.reports.end()) {
      // Placing and packing a design of no cells succeed, and prove nothing.
      if (looped.usage->totals.isEmpty())
        synthesis->diagnostics.push_back({.severity = BuildDiagnostic::Severity::warning,
                                          .message = std::string(noLogicLeftText),
                                          .tool = "yosys",
                                          .code = BuildDiagnostic::Code::noLogicLeft});
      synthesis->diagnostics.insert(synthesis->diagnostics.end(), looped.removedBlocks.begin(),
                                    looped.removedBlocks.end());
      synthesis->instances = std::move(looped.usage);
    }
  }
  if (auto placed = std::ranges::find(run.reports, BuildReport::Phase::placeAndRoute, &BuildReport::phase);
      placed != run.reports.end()) {
    // Run on the finished place and route report, because the placer's own message is what gets
    // rewritten.
    nameUnassignedPorts(placed->diagnostics, prepared->unassignedPorts);
  }
  if (auto synthesized = std::ranges::find(run.reports, BuildReport::Phase::synthesis, &BuildReport::phase);
      synthesized != run.reports.end()) {
    // These three rewrite what yosys reported, each picking its diagnostics by their code or
    // wording and leaving the others alone. They run before the record is saved, so the history
    // holds the explained messages too.
    placeMissingModules(synthesized->diagnostics, prepared->missingModules);
    markMacrosNoFileDefines(synthesized->diagnostics, project, folder);
    explainMissingFiles(synthesized->diagnostics, folder);
  }
  // Constant probes are looked for only after synthesis has succeeded, as the check reads the
  // netlist it wrote, and only when the build carries an analyzer.
  if (auto synthesized = std::ranges::find(run.reports, BuildReport::Phase::synthesis, &BuildReport::phase);
      synthesized != run.reports.end() && synthesized->status == BuildReport::Status::succeeded && prepared->instrumented &&
      prepared->instrumented->analyzer && !plan.usesVendorTools())
    for (auto& warning : constantProbeWarnings(folder, plan.artifacts.netlist, *prepared->instrumented->analyzer))
      synthesized->diagnostics.push_back(std::move(warning));
  run.through = request.through;
  if (prepared->instrumented) {
    run.logicAnalyzer = prepared->instrumented->analyzer;
    run.virtualInputs = prepared->instrumented->virtualInputs;
  }
  run.sweep = std::move(looped.sweep);
  // The old outputs are settled by the run's overall status, so this has to follow the last change
  // to the reports' content that comes from the tools.
  previous->settle(run.status());
  // The build stands as the tools left it, but a record that couldn't be
  // kept is said: the history, comparisons and the logs miss it.
  if (auto saved = RunHistory::forProject(folder).save(run); !saved && !run.reports.empty())
    run.reports.back().diagnostics.push_back(
        {.severity = BuildDiagnostic::Severity::warning,
         .message = "Quarnel couldn't save this build in the run history build/.reports: " + saved.error().message(),
         .tool = "Quarnel"});
  return run;
}

}  // namespace quarnel
