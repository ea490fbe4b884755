#include "simulation/SimulationController.hpp"

#include "generation/fonts/FontROMGenerator.hpp"
#include "generation/images/ImageROMGenerator.hpp"
#include "generation/memories/MemoryGenerator.hpp"

#include "support/QuotedName.hpp"
#include "support/RelativePath.hpp"
#include "flow/StepResults.hpp"
#include "flow/ToolLogParser.hpp"
#include "flow/WriteWallProblems.hpp"
#include "project/PathGlob.hpp"
#include "project/ProjectLayout.hpp"
#include "simulation/SimulationHistory.hpp"
#include "simulation/SimulationOutputs.hpp"
#include "simulation/TestbenchWrites.hpp"
#include "simulation/LintPlan.hpp"
#include "design/PrimitiveLibrary.hpp"
#include "devices/DeviceDatabase.hpp"
#include "support/FileContainment.hpp"
#include "support/Files.hpp"
#include "support/TextCompare.hpp"
#include "support/FolderBoundary.hpp"
#include "support/TextFile.hpp"
#include "support/Utf8.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <fmt/format.h>
#include <fmt/ranges.h>

namespace quarnel {

namespace fs = std::filesystem;
using Controller = SimulationController;

std::string Controller::Failure::ChooseTestbench::message() const {
  return fmt::format("Several testbenches: {}. Name the one to run.", fmt::join(testbenches, ", "));
}

std::string Controller::Failure::UnknownTestbench::message() const {
  return fmt::format("No testbench {}. The project has: {}.", quotedName(name), fmt::join(available, ", "));
}

std::string Controller::Failure::message() const { return messageOf(value); }

void SimulationOutputLog::append(const Runner::Line& line) {
  {
    std::lock_guard lock(mutex_);
    lines_.push_back(line.text);
  }
  if (onEvent_) onEvent_(Controller::Event{Controller::Event::Output{step_, line}});
}

void SimulationOutputLog::appendQuietly(std::string text) {
  std::lock_guard lock(mutex_);
  lines_.push_back(std::move(text));
}

std::string SimulationOutputLog::text() const {
  std::lock_guard lock(mutex_);
  std::string text;
  for (const auto& line : lines_) text += line + "\n";
  return text;
}

std::expected<std::string, Controller::Failure> Controller::selectTestbench(
    const std::optional<std::string>& requested, const std::vector<std::string>& testbenches) {
  if (testbenches.empty()) return std::unexpected(Failure{Failure::NoTestbench{}});
  if (requested && !requested->empty()) {
    for (const auto& path : testbenches) {
      const fs::path file(path);
      if (path == *requested || file.filename() == *requested || file.stem() == *requested) return path;
    }
    return std::unexpected(Failure{Failure::UnknownTestbench{*requested, testbenches}});
  }
  if (testbenches.size() == 1) return testbenches.front();
  return std::unexpected(Failure{Failure::ChooseTestbench{testbenches}});
}

std::vector<std::string> Controller::includeDirectories(const std::vector<std::string>& projectFolders,
                                                        const fs::path& testbench, const fs::path& projectFolder) {
  if (projectFolders.empty()) return {};
  const std::string relative = relativePathUnderRoot(testbench, projectFolder);
  const auto slash = relative.rfind('/');
  std::string folder = slash == std::string::npos ? "." : relative.substr(0, slash);
  if (folder.empty()) folder = "/";
  auto folders = projectFolders;
  if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  return folders;
}

std::optional<std::string> Controller::recordedDumpFile(const std::optional<std::string>& dumpFile,
                                                        const fs::path& projectFolder, Date started) {
  if (!dumpFile || dumpFile->empty()) return std::nullopt;
  const fs::path file = dumpFile->starts_with('/') ? fs::path(*dumpFile) : projectFolder / *dumpFile;
  const auto modified = TextFile::currentModificationDate(file);
  if (!modified || *modified < started - std::chrono::seconds(1)) return std::nullopt;
  return relativePathUnderRoot(file, projectFolder);
}

namespace {

// vvp opened the waveform file, yet it is missing or empty once the run
// ends: it was cut short (a full disk), and the run can't pass on it.
std::optional<BuildDiagnostic> cutShortDumpFile(const SimulationOutcome& outcome, const std::optional<std::string>& vcd,
                                                const fs::path& folder) {
  if (!outcome.dumpFile || outcome.dumpFile->empty()) return std::nullopt;
  std::error_code ec;
  const auto size = vcd ? fs::file_size(folder / *vcd, ec) : 0;
  if (vcd && !ec && size > 0) return std::nullopt;
  return BuildDiagnostic{.message = "The waveform " + *outcome.dumpFile +
                                    " is missing or empty after the run (is the disk full?); the run can't pass on it.",
                         .file = *outcome.dumpFile,
                         .tool = "vvp"};
}

struct StepRun {
  Runner::Result result;
  std::string chunk;  ///< "$ " + command line + output, for the run's log
  std::string output;
};

StepRun runStep(Controller::Step step, const Runner::Request& request, const Controller::EventHandler& onEvent,
                std::stop_token stop) {
  const std::string commandLine = request.commandLine();
  if (onEvent) onEvent(Controller::Event{Controller::Event::StepStarted{step, commandLine}});
  SimulationOutputLog log(step, onEvent);
  auto result = Runner::run(request, [&log](const Runner::Line& line) { log.append(line); }, stop);
  if (!result) {
    log.appendQuietly(request.executable.filename().string() + " couldn't be started: " + result.error().message());
    result = Runner::Result{commandLine, Runner::Exited{-1}, stop.stop_requested(), false, {}};
  }
  std::string output = log.text();
  return {std::move(*result), "$ " + commandLine + "\n" + output, output};
}

// The files the design's text writes to by name, and the memory images it
// loads, read as the compiler reads it: vvp opens a file it may not write
// without a word ($fopen gives 0), and opens the others in place.
struct NamedFiles {
  std::vector<TestbenchWrites::Write> writes;
  std::vector<fs::path> loaded;
};

// The images a design loads: those its text names literally (in a branch
// the simulation leaves out too), and every one the compiled program loads
// by a name its elaboration fixed, which a build also looks for beside the
// source that loads it.
std::expected<std::vector<fs::path>, FileError> loadedImages(std::string_view preprocessed, const fs::path& program) {
  const auto compiled = TestbenchWrites::loadedByProgram(program);
  if (!compiled) return std::unexpected(compiled.error());
  std::vector<fs::path> images;
  for (const auto& name : TestbenchWrites::loaded(preprocessed)) images.push_back(name);
  for (const auto& [name, source] : *compiled) {
    images.push_back(name);
    if (!source.empty() && fs::path(name).is_relative()) images.push_back(fs::path(source).parent_path() / name);
  }
  return images;
}

std::expected<NamedFiles, FileError> namedFiles(const Runner::Request& compile, const fs::path& iverilog,
                                                const SimulationPlan& plan, const fs::path& program,
                                                std::stop_token stop) {
  Runner::Request request = compile;
  request.executable = iverilog;
  request.arguments = plan.preprocess.arguments;
  Collector text;
  std::string preprocessed;
  if (const auto ran = Runner::run(request, text.handler(), stop); ran && ran->succeeded())
    preprocessed = text.text(Runner::Stream::standardOutput);
  auto loaded = loadedImages(preprocessed, program);
  if (!loaded) return std::unexpected(loaded.error());
  return NamedFiles{TestbenchWrites::named(preprocessed), std::move(*loaded)};
}

// The most texts read for the files they include: past it a project's
// includes are no longer followed.
constexpr std::size_t includeTextLimit = 4096;

// Every place where a compiler looks for what the design's texts include
// (beside the including file, in the project folder and in each include
// folder), a file there or not: one made at any of them may be read in
// place of the one meant. Those found are read for theirs in turn.
std::vector<fs::path> includePlaces(const ProjectLayout::Files& files, const fs::path& folder) {
  std::vector<fs::path> places, texts;
  for (const auto* list : {&files.sources, &files.testbenches, &files.simulationSources})
    for (const auto& path : *list) texts.push_back((path.is_absolute() ? path : folder / path).lexically_normal());
  std::set<fs::path> read(texts.begin(), texts.end());
  const auto includeFolders = ProjectLayout::includeFolders(files, folder);
  for (std::size_t next = 0; next < texts.size() && next < includeTextLimit; ++next) {
    const auto text = TextFile::readLimited(texts[next]);
    if (!text) continue;
    for (const auto& name : ProjectLayout::includedNames(*text)) {
      std::vector<fs::path> candidates{texts[next].parent_path() / name, folder / name};
      for (const auto& include : includeFolders) candidates.push_back(include / name);
      for (const auto& candidate : candidates) {
        const auto place = candidate.lexically_normal();
        places.push_back(place);
        std::error_code error;
        if (fs::is_regular_file(place, error) && read.insert(place).second) texts.push_back(place);
      }
    }
  }
  return places;
}

// The options of the tools that take a file of constraints, and the
// extensions of those files: the pins' formats and timing's SDC.
constexpr std::array<std::string_view, 6> constraintOptions{"--pcf", "--lpf", "--cst", "--xdc", "--sdc", "--ccf"};

bool namesConstraints(const std::string& word) {
  const auto extension = asciiLower(fs::path(word).extension().string());
  return extension.size() > 1 && (constraintFormatFromExtension(extension.substr(1)) || extension == ".sdc");
}

// The constraints a build's arguments name: the word after an option that
// takes them ("--pcf pins.txt"), and any word of a constraints format.
std::vector<std::string> namedConstraints(const Project& project) {
  std::vector<std::string> named;
  for (const auto* arguments : {&project.flow.yosys.extraArgs, &project.flow.nextpnr.extraArgs}) {
    bool taken = false;
    for (const auto& word : *arguments) {
      const auto equals = word.find('=');
      const auto value = equals == std::string::npos ? word : word.substr(equals + 1);
      if (taken || namesConstraints(value)) named.push_back(value);
      taken = std::ranges::find(constraintOptions, word) != constraintOptions.end();
    }
  }
  return named;
}

// What a testbench's data output never replaces, and what it may: the
// files the design, a build or a setting reads, missing or there (those
// the project's entries match, those the sources include, the constraints
// a build names), and those earlier simulations made.
WriteWall::KeptFiles keptFiles(const Project& project, const ProjectLayout::Files& files, const fs::path& folder,
                               const std::vector<fs::path>& loaded, const std::vector<std::string>& outputs,
                               std::vector<WriteWall::MadeOutput> made) {
  WriteWall::KeptFiles kept{{}, std::move(made)};
  const auto add = [&](const fs::path& path) {
    std::error_code error;
    const auto real = fs::weakly_canonical(path.is_absolute() ? path : folder / path, error);
    if (!error) kept.read.push_back(real);
  };
  for (const auto* list : {&files.sources, &files.constraints, &files.testbenches, &files.simulationSources})
    for (const auto& path : *list) add(path);
  for (const auto& place : includePlaces(files, folder)) add(place);
  for (const auto& constraint : namedConstraints(project)) add(constraint);
  // An output that an entry of the project matches is read at the next
  // build or simulation, there yet or not.
  std::vector<std::string> entries = project.sources;
  entries.insert(entries.end(), project.constraints.begin(), project.constraints.end());
  if (project.simulation)
    for (const auto* list : {&project.simulation->testbenches, &project.simulation->sources})
      entries.insert(entries.end(), list->begin(), list->end());
  std::error_code unknown;
  const auto real = fs::weakly_canonical(folder, unknown);
  for (const auto& output : outputs) {
    const auto path = fs::weakly_canonical(fs::path(output).is_absolute() ? fs::path(output) : folder / output, unknown);
    if (const auto relative = relativeInside(path, real); relative && PathGlob::matchesAny(entries, relative->generic_string()))
      add(path);
  }
  for (const auto& image : loaded) add(image);
  for (const auto& memory : project.memories.value_or(std::vector<MemoryRequest>{}))
    if (memory.hasInitFile()) add(*memory.initFile);
  for (const auto& image : project.images.value_or(std::vector<ImageROMRequest>{})) add(image.source);
  for (const auto& font : project.fonts.value_or(std::vector<FontROMRequest>{})) add(font.source);
  if (project.programmer)
    for (const auto& data : project.programmer->flashData) add(data.file);
  return kept;
}

// The testbench's writes that the wall stopped: those its text names, the
// refused ones with why, and vvp's own refusals ($dumpfile's).
std::vector<BuildDiagnostic> stoppedWrites(const WriteWall& wall, const fs::path& folder,
                                           const std::vector<TestbenchWrites::Write>& writes,
                                           const std::vector<WriteWall::RefusedOutput>& refused,
                                           const SimulationPlan& plan, const StepRun& run) {
  std::vector<BuildDiagnostic> problems;
  if (!WriteWall::enforced()) return problems;
  // A widened run writes in its layer: what Quarnel kept out of the project no wall stopped.
  const auto keptOut = WriteWallProblems::keptOut(run.output, folder);
  for (const auto& write : writes) {
    const auto who = "the testbench's " + write.task;
    const bool kept = WriteWallProblems::keptOutIn(keptOut, folder, write.path);
    if (const auto output = std::ranges::find(refused, write.path, &WriteWall::RefusedOutput::path);
        output != refused.end())
      appendUnique(problems, WriteWallProblems::refused(wall, *output, who, "vvp", kept));
    else if (auto stopped = wall.stopsWrite(write.path, folder, run.result.ownPaths)) {
      stopped->keptBack = stopped->keptBack || kept;
      appendUnique(problems, WriteWallProblems::stopped(wall, *stopped, who, "vvp"));
    }
  }
  WriteWallProblems::explain(problems, wall, folder, run.output, plan.run.arguments, "vvp", run.result.ownPaths);
  return problems;
}

std::int32_t exitStatus(const Runner::Result& result) {
  if (const auto* exited = std::get_if<Runner::Exited>(&result.termination)) return exited->status;
  return -1;
}

SimulationRun::Status statusOf(SimulationOutcome::Verdict verdict) {
  using V = SimulationOutcome::Verdict;
  using S = SimulationRun::Status;
  switch (verdict) {
    case V::passed: return S::passed;
    case V::failed: return S::failed;
    case V::noVerdict: return S::noVerdict;
    case V::timedOut: return S::timedOut;
    case V::cancelled: return S::cancelled;
  }
  return S::noVerdict;
}

// iverilog 11 names the line after an `include it cannot find; the
// directive's own line is the one to show, so the line is moved up when
// only the line before holds the directive.
void placeMissingIncludes(std::vector<BuildDiagnostic>& diagnostics, const fs::path& folder) {
  for (auto& diagnostic : diagnostics) {
    if (!diagnostic.file || !diagnostic.line || *diagnostic.line < 2) continue;
    const std::string_view message = diagnostic.message;
    if (!message.starts_with("Include file ") || !message.ends_with(" not found")) continue;
    const std::string name(message.substr(13, message.size() - 13 - 10));
    const fs::path file = diagnostic.file->starts_with('/') ? fs::path(*diagnostic.file) : folder / *diagnostic.file;
    const auto text = TextFile::readLimited(file);
    if (!text) continue;
    const auto lines = ToolLogParser::splitLines(*text, true);
    const auto names = [&](std::int64_t line) {
      if (line < 1 || line > std::int64_t(lines.size())) return false;
      const std::string_view l = lines[std::size_t(line - 1)];
      return l.find("`include") != std::string_view::npos && l.find(name) != std::string_view::npos;
    };
    if (!names(*diagnostic.line) && names(*diagnostic.line - 1)) --*diagnostic.line;
  }
}

template <class Request>
const Request* requestNamed(const std::optional<std::vector<Request>>& requests, const std::string& name) {
  const auto it = std::ranges::find_if(*requests, [&](const Request& r) { return r.name == name; });
  return it == requests->end() ? nullptr : &*it;
}

std::optional<Controller::Failure> rewriteROMs(const Controller::ROMGenerators& generators, const Project& project,
                                               const fs::path& folder) {
  using F = Controller::Failure;
  if (project.memories && generators.memories)
    if (auto failed = generators.memories(project, folder)) {
      const auto* request = requestNamed(project.memories, failed->request);
      return F{F::Memory{failed->request, request ? request->initFile : std::nullopt, failed->problem, failed->line}};
    }
  if (project.images && generators.images)
    if (auto failed = generators.images(project, folder)) {
      const auto* request = requestNamed(project.images, failed->request);
      return F{F::Image{failed->request, request ? request->source : "", failed->problem}};
    }
  if (project.fonts && generators.fonts)
    if (auto failed = generators.fonts(project, folder)) {
      const auto* request = requestNamed(project.fonts, failed->request);
      return F{F::Font{failed->request, request ? request->source : "", failed->problem}};
    }
  return std::nullopt;
}

}  // namespace

SimulationCellModels Controller::cellModels(const Project& project, std::vector<fs::path> simulated,
                                           const fs::path& testbench, const fs::path& folder) const {
  const auto& family = project.target.family;
  const auto& library = PrimitiveLibrary::shared();
  if (!library) return {};
  simulated.push_back(testbench);
  std::optional<fs::path> share;
  if (const auto yosys = resolver.resolve("yosys", project.toolchain); yosys.tool)
    share = LintPlan::yosysShareDirectory(yosys.tool->path);
  const auto& database = DeviceDatabase::shared();
  const auto* descriptor = database ? database->familyWithID(family) : nullptr;
  return SimulationCellModels::find(simulated, family, project.target.device,
                                    descriptor ? descriptor->displayName : family, library->primitiveNames(family),
                                    share, folder);
}

Controller::ROMGenerators Controller::ROMGenerators::standard() {
  ROMGenerators generators;
  generators.memories = [](const Project& project, const fs::path& folder) -> std::optional<Problem> {
    if (auto failed = MemoryGenerator::writeInitFile(project.memories.value_or(std::vector<MemoryRequest>{}), folder))
      return Problem{failed->name, failed->problem.message(), failed->problem.line()};
    return std::nullopt;
  };
  generators.images = [](const Project& project, const fs::path& folder) -> std::optional<Problem> {
    if (auto failed = ImageROMGenerator::writeFiles(project.images.value_or(std::vector<ImageROMRequest>{}), folder))
      return Problem{failed->name, failed->problem.message()};
    return std::nullopt;
  };
  generators.fonts = [](const Project& project, const fs::path& folder) -> std::optional<Problem> {
    if (auto failed = FontROMGenerator::writeFiles(project.fonts.value_or(std::vector<FontROMRequest>{}), folder))
      return Problem{failed->name, failed->problem.message()};
    return std::nullopt;
  };
  return generators;
}

std::expected<SimulationRun, Controller::Failure> Controller::run(const ProjectFile& projectFile,
                                                                  const std::optional<std::string>& requested,
                                                                  std::chrono::milliseconds timeLimit,
                                                                  const EventHandler& onEvent,
                                                                  std::stop_token stop) const {
  const fs::path folder = projectFile.file.url.parent_path();
  const Project& project = projectFile.project;
  const Date started = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());

  const auto files = ProjectLayout::files(project, folder);
  if (!files) return std::unexpected(Failure{Failure::Files{files.error().message()}});
  using Role = ProjectLayout::RefusedFile::Role;
  if (const auto refused = files->refusal({Role::source, Role::header}))
    return std::unexpected(Failure{Failure::Files{*refused}});
  // A testbench left out is none to choose, but asked for by name it says why.
  if (requested)
    for (const auto& refused : files->refusedFiles)
      if (const fs::path path = refused.path;
          refused.role == Role::testbench && (path == *requested || path.filename() == *requested || path.stem() == *requested))
        return std::unexpected(Failure{Failure::Files{refused.message()}});
  auto testbenches = relativePathsUnderRoot(files->testbenches, folder);
  // A testbench whose links lead out of the project is none of its own.
  std::erase_if(testbenches, [](const std::string& path) { return path.starts_with('/'); });
  auto chosen = selectTestbench(requested, testbenches);
  if (!chosen) return std::unexpected(chosen.error());

  const auto location = safeJoin(folder, *chosen);
  const fs::path testbench = location ? *location : fs::path(*chosen);
  const auto source = TextFile::readLimited(testbench);
  if (!source) return std::unexpected(Failure{Failure::Files{source.error().message()}});
  if (!Utf8::isValid(*source))
    return std::unexpected(Failure{Failure::Files{shownPath(testbench.string()) + " isn't UTF-8 text."}});

  const auto includes = includeDirectories(files->includeDirectories, testbench, folder);
  const std::string simulator = project.simulation ? project.simulation->tool : "iverilog";
  const auto read = SimulationPlan::simulatedFiles(files->sources, files->simulationSources);
  auto plan = SimulationPlan::make(testbench, *source, read, folder, includes, simulator);
  if (!plan) return std::unexpected(Failure{Failure::Plan{plan.error()}});
  const auto models = cellModels(project, read, testbench, folder);
  const auto modelArguments = models.compileArguments();
  plan->compile.arguments.insert(plan->compile.arguments.begin() + 1, modelArguments.begin(), modelArguments.end());

  if (auto failure = rewriteROMs(generators, project, folder)) return std::unexpected(std::move(*failure));

  std::vector<ToolResolver::Note> notes;
  std::map<std::string, fs::path> executables;
  std::optional<std::string> toolchain;
  for (const auto* step : {&plan->compile, &plan->run}) {
    auto resolution = resolver.resolve(step->tool, project.toolchain);
    for (auto& note : resolution.notes)
      if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(std::move(note));
    if (!resolution.tool) return std::unexpected(Failure{Failure::ToolNotFound{step->tool}});
    executables[step->tool] = resolution.tool->path;
    if (const auto* managed = std::get_if<ToolResolver::Source::Managed>(&resolution.tool->source.value); managed && !toolchain)
      toolchain = managed->version;
  }
  if (!notes.empty() && onEvent) onEvent(Event{Event::Notes{notes}});

  const FolderBoundary boundary(folder);
  if (auto made = boundary.createFolders("build/sim"); !made)
    return std::unexpected(Failure{Failure::FileSystem{made.error().message()}});
  if (auto removed = boundary.remove(folder / plan->executable); !removed)
    return std::unexpected(Failure{Failure::FileSystem{removed.error().message()}});
  std::error_code ec;

  SimulationRun record;
  record.id = Uuid::random();
  const auto clockStart = std::chrono::steady_clock::now();
  auto wall = WriteWall::around(folder, trusted);
  wall.run = WriteWall::Run::testbench;
  wall.trustedInputs = trustedInputs;
  const auto request = [&](const SimulationPlan::Step& step) {
    Runner::Request r;
    r.executable = executables[step.tool];
    r.arguments = step.arguments;
    r.workingDirectory = folder;
    r.timeout = timeLimit;
    r.writeWall = wall;
    return r;
  };

  const auto compile = runStep(Step::compile, request(plan->compile), onEvent, stop);
  // The log says first where the tools could write.
  std::string logText = WriteWall::enforced() ? wall.logLine(compile.result.held) + "\n" + compile.chunk : compile.chunk;
  record.started = started;
  record.testbench = plan->testbench;
  record.module = plan->module;
  record.status = SimulationRun::Status::compileFailed;
  record.diagnostics = SimulationOutcome::parseCompile(compile.output);
  placeMissingIncludes(record.diagnostics, folder);
  WriteWallProblems::explain(record.diagnostics, wall, folder, compile.output, plan->compile.arguments, "iverilog");
  if (!WriteWall::enforced())
    record.diagnostics.push_back({BuildDiagnostic::Severity::warning, std::string(WriteWall::missingNote)});
  models.explain(record.diagnostics);
  record.toolchain = toolchain;
  if (WriteWall::enforced()) record.writeWall = wall.trusted;
  record.commandLines = {compile.result.commandLine};
  record.logPath = SimulationRun::logPathFor(record.id);

  // A stop that came while the compiler finished ends the run before vvp starts.
  if (compile.result.wasCancelled || compile.result.timedOut || stop.stop_requested()) {
    record.status = compile.result.timedOut ? SimulationRun::Status::timedOut : SimulationRun::Status::cancelled;
  } else if (exitStatus(compile.result) == 0 && fs::exists(folder / plan->executable, ec)) {
    const auto named = namedFiles(request(plan->compile), executables["iverilog"], *plan, folder / plan->executable, stop);
    if (!named) return std::unexpected(Failure{Failure::FileSystem{named.error().message()}});
    const auto& writes = named->writes;
    std::vector<std::string> outputs;
    for (const auto& write : writes) outputs.push_back(write.path);
    const auto refused =
        wall.prepareOutputs(outputs, keptFiles(project, *files, folder, named->loaded, outputs,
                                               SimulationOutputs::load(dataFolder, folder)));
    if (!refused) return std::unexpected(Failure{Failure::FileSystem{refused.error().message()}});
    // Recorded before the run: a file made for it is the simulation's, however the run ends.
    if (auto recorded = SimulationOutputs::record(dataFolder, folder, wall.grantedOutputs()); !recorded)
      return std::unexpected(Failure{Failure::FileSystem{recorded.error().message()}});
    // A write through vvp's own entries (/proc/self/fd/6) leads where it leads in vvp.
    auto vvp = request(plan->run);
    for (const auto& write : writes)
      if (WriteWall::throughOwnProcess(write.path)) vvp.ownPaths.push_back(write.path);
    const auto run = runStep(Step::run, vvp, onEvent, stop);
    // Something else held the testbench than its compiler: a sandbox found since.
    if (WriteWall::enforced() && run.result.held && run.result.held != compile.result.held)
      logText += wall.logLine(run.result.held) + "\n";
    logText += run.chunk;
    record.commandLines.push_back(run.result.commandLine);
    const auto stopKind = run.result.timedOut       ? SimulationOutcome::Stop::timedOut
                          : run.result.wasCancelled ? SimulationOutcome::Stop::cancelled
                                                    : SimulationOutcome::Stop::notStopped;
    record.outcome = SimulationOutcome::parseRun(run.output, exitStatus(run.result), stopKind);
    record.status = statusOf(record.outcome->verdict);
    // Failed by how its program ended alone (a sanitizer's exit status, a
    // crash after PASS): the run says how, and which program it was.
    if (record.status == SimulationRun::Status::failed && record.outcome->failures.empty())
      record.diagnostics.push_back({BuildDiagnostic::Severity::error,
                                    StepResult::endingText(plan->run.tool, stepResultOf(run.result).termination),
                                    record.testbench, std::nullopt, std::nullopt, plan->run.tool,
                                    BuildDiagnostic::Code::toolFailed});
    record.vcd = recordedDumpFile(record.outcome->dumpFile, folder, started);
    if (auto cut = cutShortDumpFile(*record.outcome, record.vcd, folder); cut && record.status == SimulationRun::Status::passed) {
      record.status = SimulationRun::Status::failed;
      record.diagnostics.push_back(std::move(*cut));
    }
    // A testbench whose files the wall kept out wrote less than it meant
    // to: whatever it printed, the run can't pass on it.
    const auto stopped = stoppedWrites(wall, folder, writes, *refused, *plan, run);
    for (const auto& problem : stopped) appendUnique(record.diagnostics, problem);
    // A file changed on both sides is a warning: the run itself went as it should.
    const bool wallStopped = std::ranges::any_of(
        stopped, [](const BuildDiagnostic& problem) { return problem.severity == BuildDiagnostic::Severity::error; });
    if (wallStopped && record.status == SimulationRun::Status::passed) record.status = SimulationRun::Status::failed;
  } else if (record.diagnostics.empty()) {
    record.diagnostics.push_back({BuildDiagnostic::Severity::error, "iverilog failed; see the log", std::nullopt,
                                  std::nullopt, std::nullopt, "iverilog", BuildDiagnostic::Code::toolFailed});
  }

  record.duration = std::chrono::duration<double>(std::chrono::steady_clock::now() - clockStart).count();
  // A run whose log or record couldn't be written is no result to trust.
  if (auto written = boundary.writeFile(folder / record.logPath, logText); !written)
    return std::unexpected(Failure{Failure::FileSystem{written.error().message()}});
  if (auto saved = SimulationHistory::forProject(folder).save(record); !saved)
    return std::unexpected(Failure{Failure::FileSystem{saved.error().message()}});
  return record;
}

}  // namespace quarnel
