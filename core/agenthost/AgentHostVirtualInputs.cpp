// vin_configure and vin_set: the agent sets up the Virtual Inputs of the
// project (in its window or on disk), builds, and drives the inputs of the
// design on the board through the window.

#include "agenthost/AgentHost.hpp"

#include "answers/AnswerEncoding.hpp"
#include "answers/BuildSummary.hpp"
#include "answers/VirtualInputAnswer.hpp"
#include "flow/InstrumentedBuild.hpp"
#include "flow/RunHistory.hpp"
#include "flow/instrumented/VirtualInputChecks.hpp"
#include "instruments/InstrumentNames.hpp"
#include "support/QuotedName.hpp"
#include "workspace/VirtualInputsModel.hpp"
#include "workspace/WorkspaceCapabilities.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <fmt/format.h>

#include <cmath>

namespace quarnel {

namespace {

using VinInput = VirtualInputSettings::Input;

// Wraps the text with toolFailure, so the sentence reaches the agent as it is written here.
// Problems that come with an error of their own, such as those of resolveProject, go into
// MCPTool::Failure directly instead.
MCPTool::Failure vinFailure(std::string text) { return toolFailure(std::move(text)); }

/// A whole number of 0 or more that JSON carries exactly.
std::optional<std::uint64_t> wholeNumber(const JSONValue& value) {
  // A negative integer gives nullopt, because the cast would otherwise turn -1 into the largest
  // 64-bit value.
  if (value.kind() == JSONValue::Kind::integer) {
    const auto integer = value.intValue();
    return integer && *integer >= 0 ? std::optional(std::uint64_t(*integer)) : std::nullopt;
  }
  if (value.kind() != JSONValue::Kind::number) return std::nullopt;
  const auto number = value.doubleValue();
  // 9e15 lies just below 2^53, up to which a double holds each whole number exactly. 3.0 passes as
  // 3 and 3.5 fails the floor test. The range is tested first because casting a double outside the
  // target's range is undefined.
  if (!number || *number < 0 || *number >= 9e15 || std::floor(*number) != *number) return std::nullopt;
  return std::uint64_t(*number);
}

/// A number, or a text in the forms the panel takes ("5", "0x1F", "8'hFF").
std::optional<std::uint64_t> strictValue(const JSONValue& value) {
  // A text is judged by parseValue alone; one that it can't read gives nullopt and isn't tried as
  // a JSON number.
  if (const auto text = value.stringValue()) return VirtualInputSettings::parseValue(*text);
  return wholeNumber(value);
}

// Takes each element as a plain path or as an object with "path" and an optional "default". A
// missing or non-array "inputs" is an error, while [] gives an empty list, which
// runVinConfigureTool stores as switched off.
std::expected<std::vector<VinInput>, std::string> configuredInputs(const JSONValue& arguments) {
  const auto member = arguments.member("inputs");
  const auto elements = member ? member->arrayValue() : std::nullopt;
  if (!elements) return std::unexpected("\"inputs\" must list the signals ([] turns Virtual Inputs off).");
  std::vector<VinInput> inputs;
  for (const auto& element : *elements) {
    const auto path = element.kind() == JSONValue::Kind::string
                          ? element.stringValue()
                          : (element.member("path") ? element.member("path")->stringValue() : std::nullopt);
    if (!path || path->empty()) return std::unexpected("Each input needs a path (u_counter.rst).");
    VinInput input{*path, std::nullopt};
    if (const auto given = element.kind() == JSONValue::Kind::object ? element.member("default") : std::nullopt) {
      if (const auto text = given->stringValue()) {
        // An empty text counts as no default, the same as leaving the member out; any other text
        // must parse, or the whole call is refused.
        if (!text->empty()) {
          input.defaultValue = VirtualInputSettings::parseValue(*text);
          if (!input.defaultValue)
            return std::unexpected("The default of " + shownName(*path) + " must be a number (5, 0x1F or 0b101).");
        }
      } else {
        input.defaultValue = wholeNumber(*given);
      }
    }
    inputs.push_back(std::move(input));
  }
  return inputs;
}

std::string layoutPaths(const std::vector<VirtualInputLayout::Input>& inputs) {
  std::string text;
  for (const auto& input : inputs) text += (text.empty() ? "" : ", ") + input.path;
  return text;
}

// Gives the signal's own name: "u_counter.rst" becomes "rst", and a path without a dot comes back
// whole.
std::string lastComponent(const std::string& path) {
  const auto dot = path.rfind('.');
  return dot == std::string::npos ? path : path.substr(dot + 1);
}

}  // namespace

// Stores the settings first and judges them afterwards, so settings with problems are saved too
// and reported in the answer. An open window saves them through its model and lends its module
// index; without one the project file is written here and the sources are indexed aside. Both
// routes end in `next`, which calls answerVinConfigure.
void AgentHost::runVinConfigureTool(const Request& request, MCPTool::Completion done) {
  auto target = resolveProject(request.context.projectRoot);
  if (!target) return done(std::unexpected(MCPTool::Failure{target.error()}));
  if (!services_.database) return done(std::unexpected(vinFailure(std::string(noDatabaseText))));
  auto inputs = configuredInputs(request.arguments);
  if (!inputs) return done(std::unexpected(vinFailure(inputs.error())));
  const auto& file = target->projectFile();
  const auto& stored = file.project.virtualInputs;
  // Without "clock" the stored clock stays, an empty text clears it and any other text replaces
  // it. The inputs have no such memory: each call replaces the whole list.
  auto clock = stored ? stored->clock : std::nullopt;
  if (const auto given = request.arguments.member("clock"); given && given->stringValue())
    clock = given->stringValue()->empty() ? std::nullopt : given->stringValue();
  const auto buildFlag = request.arguments.member("build");
  // The build is the default: only an explicit false turns it off.
  const bool build = !(buildFlag && buildFlag->boolValue() == false);
  // A braced list is evaluated from left to right, so empty() is read before the move takes the
  // vector's contents. Swapping the members' order would break that.
  const VirtualInputSettings settings{!inputs->empty(), std::move(*inputs), clock};
  // A name of megabytes would be stored, and come back in every answer and
  // every look at the project, while the check only reports it.
  std::vector<std::pair<std::string, std::string_view>> names;
  // The views point into `settings`, which must stay unchanged while `names` is in use. The first
  // part of each pair names the argument, such as inputs[0].
  if (settings.clock) names.emplace_back("clock", *settings.clock);
  for (std::size_t i = 0; i < settings.inputs.size(); ++i)
    names.emplace_back(fmt::format("inputs[{}]", i), settings.inputs[i].path);
  // This has to come before both ways of saving, or the sentence that nothing was stored would be
  // untrue.
  if (const auto tooLong = InstrumentNames::tooLong(names))
    return done(std::unexpected(vinFailure(*tooLong + " Nothing was stored.")));

  // Shared by both routes and run after the save, by which time this function has returned, so the
  // settings are held by value. The host is held weakly; if it has gone, the call is still
  // answered, as cancelled.
  auto next = [weak = weak_from_this(), settings, build, stop = request.stop, done](
                  ProjectFile saved, std::shared_ptr<const ModuleIndex> index, std::shared_ptr<WorkspaceModel> window) {
    if (const auto host = weak.lock()) host->answerVinConfigure(settings, build, saved, *index, window, stop, done);
    else done(std::unexpected(MCPTool::Failure{Cancelled{}}));
  };

  if (const auto window = target->workspace()) {
    capabilityOf<VirtualInputsModel>(*window).setVirtualInputSettings(
        settings.enabled, settings.inputs, settings.clock,
        [model = std::weak_ptr(window), next, done](std::optional<std::string> failure) {
          if (failure) return done(std::unexpected(vinFailure("The project file couldn't be written: " + *failure)));
          // The project may be closed while the save is under way, so the window is looked up
          // again and its project tested before either is dereferenced.
          const auto window = model.lock();
          if (!window || contextOf(*window).isClosed() || !contextOf(*window).project.get())
            return done(std::unexpected(vinFailure(std::string(projectClosedText))));
          // The index is copied, so the check and the answer don't depend on what the window does
          // with its own index later.
          next(*contextOf(*window).project.get(), std::make_shared<ModuleIndex>(*contextOf(*window).moduleIndex.get()),
               window);
        });
    return;
  }
  auto changed = file.project;
  changed.virtualInputs = settings;
  // The result of update, not the old `file`, is passed on from here, so the check and the build
  // see the settings just stored.
  auto updated = file.update(changed, false);
  if (!updated)
    return done(std::unexpected(vinFailure("The project file couldn't be written: " + updated.error().message())));
  auto files = ProjectLayout::files(updated->project, updated->file.url.parent_path());
  // If the project's files can't be listed, the index is made from no sources and the call still
  // goes on to its answer.
  const auto sources = files ? files->sources : std::vector<std::filesystem::path>{};
  // The outer function does the slow indexing and the one it returns does the answering. The null
  // window tells the later steps that the project is worked on from disk.
  runAside(request.stop, [saved = *updated, sources, next](std::stop_token stop) -> std::function<void()> {
    auto index = std::make_shared<const ModuleIndex>(ModuleIndex::indexFile(sources, stop));
    return [saved, index, next] { next(saved, index, nullptr); };
  });
}

// Describes each input, adds the clock candidates and the problems, then either answers at once or
// starts a build. In the second case the half-filled answer travels with the build and gets its
// summary at the end.
void AgentHost::answerVinConfigure(const VirtualInputSettings& settings, bool build, const ProjectFile& saved,
                                   const ModuleIndex& index, const std::shared_ptr<WorkspaceModel>& window,
                                   std::stop_token stop, MCPTool::Completion done) {
  const auto& project = saved.project;
  const auto board = designBoard(saved, index);
  // Points into `board`, which must outlive it; null means that no board definition was found.
  const auto* definition = board ? &*board : nullptr;
  const auto issues = VirtualInputChecks::projectIssues(settings, project, index, definition, services_.database);
  AgentSummary::VirtualInputConfiguration answer;
  for (const auto& pair : VirtualInputSettings::signalIndex(index, project.top, settings.inputs)) {
    // The value reported is the configured default, else the one found in the source, else 0. An
    // input with default 5 reads 5 and "set" whatever its source line holds. The width stays empty
    // when the path matched no signal.
    AgentSummary::VirtualInputSetting setting{pair.input.path, std::nullopt, 0, "zero"};
    if (pair.signal) setting.width = pair.signal->width;
    std::optional<std::uint64_t> source;
    if (pair.signal && pair.signal->line >= 1)
      if (const auto line = InstrumentedBuild::sourceLine(pair.signal->file, pair.signal->line))
        source = VirtualInputSettings::findSignal(*line, lastComponent(pair.input.path));
    if (pair.input.defaultValue) setting = {setting.path, setting.width, *pair.input.defaultValue, "set"};
    else if (source) setting = {setting.path, setting.width, *source, "source"};
    answer.inputs.push_back(std::move(setting));
  }
  const auto declarations = index.declarationsByModule();
  const auto top = declarations.find(project.top);
  // With several declarations of the top module the first one is used; with none the pointer stays
  // null. It points into `declarations`, which has to live until the clocks are read.
  const auto* declaration = top != declarations.end() && !top->second.empty() ? &top->second.front() : nullptr;
  answer.clock = VirtualInputChecks::clockCandidates(
      DesignClocks::of(project, definition, declaration ? &declaration->module : nullptr), settings.clock);
  for (const auto& issue : issues) answer.problems.push_back(AgentSummary::virtualInputProblemText(issue));

  // Any problem keeps the build from starting, even when the call asked for one. An empty list and
  // "build": false end here as well.
  if (!issues.empty() || settings.inputs.empty() || !build) {
    answer.next = !issues.empty() ? "Fix the problems with vin_configure."
                                  : "Build (build), program the board, then drive the signals with vin_set.";
    return done(checkedResult(AgentSummary::answerJson(answer)));
  }
  const auto folder = saved.file.url.parent_path();
  // The callback may run after `saved` is gone, so the folder is copied and the answer moved into
  // it.
  startBuild(saved, window, std::nullopt, stop,
             [answer = std::move(answer), folder, done](std::expected<BuildRun, MCPToolError> run) mutable {
               // Only a run that produced no result is a tool failure. A design that failed to
               // build still arrives as a run and is answered normally, with its problems in the
               // summary.
               if (!run) return done(std::unexpected(MCPTool::Failure{run.error()}));
               const auto runs = RunHistory::forProject(folder).loadRuns();
               answer.build = AgentSummary::buildSummary(*run, run->previousComparable(runs));
               // The pack report stands for the whole build; if there is none, the build counts as
               // failed.
               const auto overall = run->reportForPhase(BuildReport::Phase::pack);
               const bool succeeded = overall && overall->status == BuildReport::Status::succeeded;
               answer.next = !succeeded ? "The build failed: see its problems."
                             : run->virtualInputs
                                 ? "Program the board (program_device), then drive the signals with vin_set."
                                 : std::string(virtualInputsLeftOutText);
               done(checkedResult(AgentSummary::answerJson(answer)));
             });
}

// Checks every path and value before the board is accessed, so a refused call has driven nothing.
// Without values and pulses the call only reads the inputs.
void AgentHost::runVinSetTool(const Request& request, MCPTool::Completion done) {
  auto target = resolveProject(request.context.projectRoot);
  if (!target) return done(std::unexpected(MCPTool::Failure{target.error()}));
  const auto window = target->workspace();
  if (!window || contextOf(*window).isClosed())
    return done(std::unexpected(
        vinFailure("Open the project in Quarnel first: the board is reached through its window.")));
  // Paths and widths are checked against the layout of the last build, not against the stored
  // settings: an input configured since then is refused until it has been built.
  const auto layout = capabilityOf<VirtualInputsModel>(*window).lastVirtualInputLayout();
  if (!layout)
    return done(std::unexpected(
        vinFailure("The newest build has no Virtual Inputs: build with them and program the board first.")));
  const auto inputOf = [&](const std::string& path) { return VirtualInputLayout::input(layout->inputs, path); };
  const auto notAnInput = [&](const std::string& path) {
    return vinFailure(shownName(path) + " isn't a Virtual Input of the build on the board (it has " + layoutPaths(layout->inputs) +
                      ").");
  };

  VirtualInputsModel::VirtualInputValues values;
  const auto given = request.arguments.member("values");
  using Members = std::vector<std::pair<std::string, JSONValue>>;
  const auto members = given ? given->objectValue().value_or(Members{}) : Members{};
  for (const auto& [path, value] : members) {
    if (!inputOf(path)) return done(std::unexpected(notAnInput(path)));
    const auto number = strictValue(value);
    if (!number) return done(std::unexpected(vinFailure("The value of " + shownName(path) + " must be a number (5, 0x1F or 0b101).")));
    values[path] = *number;
  }
  std::set<std::string> pulses;
  const auto pulse = request.arguments.member("pulse");
  for (const auto& element : pulse ? pulse->arrayValue().value_or(std::vector<JSONValue>{}) : std::vector<JSONValue>{}) {
    const auto path = element.stringValue();
    if (!path) continue;
    const auto input = inputOf(*path);
    if (!input) return done(std::unexpected(notAnInput(*path)));
    // A value given under "values" is kept as the pulse's value. Without one only a 1-bit input
    // can be pulsed, since a wider one has no single opposite of its default.
    if (!values.contains(*path)) {
      if (input->width != 1)
        return done(std::unexpected(vinFailure(fmt::format("Give a value for {} to pulse it (it has {} bits).", *path,
                                                           input->width))));
      // The opposite of the default bit: default 0 gives 1, and default 1 gives 0.
      values[*path] = ~input->defaultValue & 1;
    }
    pulses.insert(*path);
  }
  // Runs after the pulses have added their values, so those are covered too. Each path was found
  // in the layout above, which makes the dereference valid.
  for (const auto& [path, value] : values) {
    const auto width = inputOf(path)->width;
    // A 4-bit input takes 15 and refuses 16. From 64 bits on any value fits, and shifting by 64
    // would be undefined, hence the bound of 63.
    if (width <= 63 && value >= (std::uint64_t{1} << width))
      return done(std::unexpected(vinFailure(fmt::format("{} doesn't fit {}'s {} bits.", value, path, width))));
  }

  // Each accepted pulse also has an entry in `values`, so empty values mean that there are no
  // pulses either, and both arguments are left out.
  const bool reads = values.empty();
  capabilityOf<VirtualInputsModel>(*window).accessVirtualInputs(
      reads ? std::nullopt : std::optional(values), reads ? std::nullopt : std::optional(pulses),
      [inputs = layout->inputs, pulses, done](VirtualInputsModel::VirtualInputResult result) {
        if (!result) return done(std::unexpected(vinFailure(result.error().agentMessage)));
        done(checkedResult(AgentSummary::answerJson(
            AgentSummary::virtualInputValues(result->writes, result->values, inputs, pulses))));
      });
}

}  // namespace quarnel
