// la_configure, la_arm and la_read: the agent sets up the logic analyzer of
// the project (in its window or on disk), builds, and captures from the
// analyzer on the board through the window.

#include "agenthost/AgentHost.hpp"

#include "answers/AnswerEncoding.hpp"
#include "answers/LogicAnalyzerAnswer.hpp"
#include "flow/PinReport.hpp"
#include "flow/RunHistory.hpp"
#include "flow/instrumented/LogicAnalyzerChecks.hpp"
#include "flow/instrumented/LogicAnalyzerOverhead.hpp"
#include "instruments/InstrumentNames.hpp"
#include "workspace/LogicAnalyzerModel.hpp"
#include "workspace/WorkspaceCapabilities.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace quarnel {

namespace {

using AnalyzerTrigger = LogicAnalyzerSettings::Trigger;

MCPTool::Failure analyzerFailure(std::string text) { return toolFailure(std::move(text)); }

/// A condition's arguments: not given, removed, or the new condition.
struct ConditionArgument {
  // Not given and removed must stay apart: the first leaves a stored condition to the rule in
  // applyCondition, the second clears it.
  enum class Kind { notGiven, removed, set };
  Kind kind = Kind::notGiven;
  // Filled only for the kind set; for the other two kinds it stays at its defaults and isn't read.
  AnalyzerTrigger condition;
};

std::expected<ConditionArgument, std::string> readAnalyzerCondition(const std::string& prefix,
                                                                    const JSONValue& arguments) {
  // The prefix forms the argument names: "trigger" reads triggerProbe, triggerCondition and
  // triggerValue. Without a probe given as text the condition and value aren't looked at, so they
  // can't alter a stored condition by themselves.
  const auto probe = arguments.member(prefix + "Probe");
  const auto probeText = probe ? probe->stringValue() : std::nullopt;
  if (!probeText) return ConditionArgument{};
  // An empty probe name is how the agent asks for the condition to be removed.
  if (probeText->empty()) return ConditionArgument{ConditionArgument::Kind::removed, {}};
  AnalyzerTrigger condition{*probeText};
  const auto given = arguments.member(prefix + "Condition");
  // equals is used when no condition is named. A name that is given but unknown is refused instead
  // of falling back to it.
  const auto name = given && given->stringValue() ? *given->stringValue() : std::string("equals");
  const auto parsed = fromJsonName<AnalyzerTrigger::Condition>(name);
  if (!parsed)
    return std::unexpected("\"" + prefix + "Condition\" must be equals, notEquals, rising, falling or change.");
  condition.condition = *parsed;
  // The value may be text or a number: "0x12c" and 300 both give 300. Text that doesn't parse is
  // refused.
  if (const auto value = arguments.member(prefix + "Value")) {
    if (const auto text = value->stringValue()) {
      condition.value = LogicAnalyzerSettings::parseValue(*text);
      if (!condition.value)
        return std::unexpected("\"" + prefix + "Value\" must be a number (300, 0x12c or 0b100101100).");
    } else if (const auto number = value->intValue(); number && *number >= 0) {
      condition.value = std::uint64_t(*number);
    }
  }
  return ConditionArgument{ConditionArgument::Kind::set, std::move(condition)};
}

// Brings one stored condition in line with the arguments. The probes passed in must be the new
// list, because the first case compares against it.
void applyCondition(const ConditionArgument& argument, const std::vector<LogicAnalyzerSettings::Probe>& probes,
                    std::optional<AnalyzerTrigger>& stored) {
  switch (argument.kind) {
    case ConditionArgument::Kind::notGiven:
      // A condition the call doesn't mention survives only while its probe is still being
      // recorded. With a stored trigger on u_a.busy and new probes that name just u_b.count, the
      // trigger is dropped.
      if (stored && std::ranges::find(probes, stored->probe, &LogicAnalyzerSettings::Probe::path) == probes.end())
        stored.reset();
      return;
    case ConditionArgument::Kind::removed: stored.reset(); return;
    case ConditionArgument::Kind::set: stored = argument.condition; return;
  }
}

// An empty optional means that the value is absent or no array, while an empty vector means an
// array without text. Elements that aren't text are dropped, so a caller's count sees the texts
// alone: ["a", 1, "b"] has size 2.
std::optional<std::vector<std::string>> textElements(const JSONValue* value) {
  const auto elements = value ? value->arrayValue() : std::nullopt;
  if (!elements) return std::nullopt;
  std::vector<std::string> texts;
  for (const auto& element : *elements)
    if (const auto text = element.stringValue()) texts.push_back(*text);
  return texts;
}

/// The arguments merged into the stored settings, in the order they are read.
std::expected<LogicAnalyzerSettings, std::string> mergedSettings(LogicAnalyzerSettings settings,
                                                                 const JSONValue& arguments) {
  // Starts from the stored settings and changes what the call names; what it leaves out keeps its
  // stored value. The probes are the exception: they are required and replace the old list whole.
  // The first bad argument ends the merge, and the caller stores nothing then, because it works on
  // a copy.
  const auto given = [&](const char* key) { return arguments.member(key); };
  const auto probesValue = given("probes");
  // textElements takes a pointer so that an absent argument can be passed as null. The value it
  // points into lives in this function.
  auto probes = textElements(probesValue ? &*probesValue : nullptr).value_or(std::vector<std::string>{});
  std::erase(probes, std::string());
  if (probes.empty())
    return std::unexpected(
        "\"probes\" must name at least one signal (paths from the top, as design_hierarchy shows them: "
        "u_counter.count).");
  // Set here on trust of the request; runLAConfigureTool decides later, from the issues it finds,
  // whether the analyzer is stored on or off.
  settings.enabled = true;
  settings.probes.clear();
  for (auto& path : probes) settings.probes.push_back({std::move(path)});
  // No clock argument keeps the stored clock, and an empty one clears it, which leaves the choice
  // of clock to the checks.
  if (const auto clock = given("clock"); clock && clock->stringValue())
    settings.clock = clock->stringValue()->empty() ? std::nullopt : clock->stringValue();
  // Has to follow the probes, because a stored condition is kept or dropped by the new list. The
  // pairs hold pointers, so the same loop writes to both conditions in place.
  for (const auto& [prefix, stored] : {std::pair{"trigger", &settings.trigger}, std::pair{"storeWhen", &settings.storeWhen}}) {
    const auto condition = readAnalyzerCondition(prefix, arguments);
    if (!condition) return std::unexpected(condition.error());
    applyCondition(*condition, settings.probes, *stored);
  }
  const auto whole = [&](const char* key) {
    const auto value = given(key);
    return value ? value->intValue() : std::nullopt;
  };
  // Sampling at each clock is stored as no value: 1 clears the setting, 4 is stored as 4.
  if (const auto every = whole("sampleEvery")) settings.sampleEvery = *every == 1 ? std::nullopt : every;
  // The numbers are taken as they come. Their ranges are checked afterwards by rangeIssues, before
  // anything is stored.
  if (const auto samples = whole("samples")) settings.depth = *samples;
  if (const auto share = whole("preTrigger")) settings.preTrigger = *share;
  if (const auto readout = given("readout"); readout && readout->stringValue()) {
    const auto transport = fromJsonName<LogicAnalyzerSettings::Transport>(*readout->stringValue());
    if (!transport) return std::unexpected("\"readout\" must be auto, jtag, jtagPins, uart or uartPins.");
    settings.transport = *transport;
  }
  if (const auto pins = given("jtagPins")) {
    // Order gives the pins their meaning, so exactly four texts are needed. An element that isn't
    // text has been dropped by then and makes the count fall short.
    auto texts = textElements(&*pins);
    if (!texts || texts->size() != 4) return std::unexpected("\"jtagPins\" must be four board signals: TCK, TMS, TDI, TDO.");
    settings.jtagPins = std::move(*texts);
  }
  if (const auto pins = given("uartPins")) {
    // The same rule as for the JTAG pins, with two texts.
    auto texts = textElements(&*pins);
    if (!texts || texts->size() != 2) return std::unexpected("\"uartPins\" must be two board signals: the FPGA's TX, then RX.");
    settings.uartPins = std::move(*texts);
  }
  if (const auto baud = whole("baud")) settings.baud = *baud;
  return settings;
}

/// The board clock the analyzer samples with: the stored clock's, else the board's first.
std::optional<double> analyzerClockHz(const LogicAnalyzerSettings& settings, const BoardDefinition* board) {
  // The list must not be empty, because its first clock is the fallback for settings without one.
  // An unknown board or frequency gives no value.
  if (!board || board->clocks.empty()) return std::nullopt;
  const auto hz = LogicAnalyzerChecks::boardClockHz(settings.clock.value_or(board->clocks.front().name), board);
  return hz ? std::optional(double(*hz)) : std::nullopt;
}

/// The clock of the design named `name`, in hertz, when its frequency is known.
std::optional<double> analyzerClockHz(const std::optional<std::string>& name, const std::vector<DesignClock>& clocks) {
  // This overload looks among the clocks of the design, not of the board. The negated comparison
  // also turns away a frequency that is not a number. 27 MHz gives 27000000.
  const auto* clock = name ? DesignClocks::named(clocks, *name) : nullptr;
  if (!clock || !clock->mhz || !(*clock->mhz > 0)) return std::nullopt;
  return *clock->mhz * 1e6;
}

/// The capture file's path below the project folder, else whole.
std::string projectRelative(const std::filesystem::path& file, const std::filesystem::path& folder) {
  // Works on the text of the two paths: /p/demo/captures/a.vcd under /p/demo leaves
  // "/captures/a.vcd", and the leading slash is then removed. An empty folder, or a file
  // elsewhere, returns the path unchanged.
  const auto path = file.string();
  const auto root = folder.string();
  if (root.empty() || !path.starts_with(root)) return path;
  auto rest = path.substr(root.size());
  if (rest.starts_with('/')) rest.erase(0, 1);
  return rest;
}

}  // namespace

// Runs in stages: merge and check the arguments, index the sources off to the side, store the
// settings through the window or straight to disk, then pass the saved project to
// answerLAConfigure. Failures up to the storing step leave the project as it was. The host and
// window are held weakly between stages and looked up anew in each.
void AgentHost::runLAConfigureTool(const Request& request, MCPTool::Completion done) {
  auto target = resolveProject(request.context.projectRoot);
  if (!target) return done(std::unexpected(MCPTool::Failure{target.error()}));
  // answerLAConfigure later reads the database without asking again, so this check has to stay
  // ahead of it.
  if (!services_.database) return done(std::unexpected(analyzerFailure(std::string(noDatabaseText))));
  const auto& file = target->projectFile();
  auto settings = mergedSettings(file.project.logicAnalyzer.value_or(LogicAnalyzerSettings{}), request.arguments);
  if (!settings) return done(std::unexpected(analyzerFailure(settings.error())));
  // Pairs the argument's name with the path it holds, so that a message can say which one is too
  // long, such as probes[0]. The paths are views into settings, which must not change while this
  // list is in use.
  std::vector<std::pair<std::string, std::string_view>> names;
  for (std::size_t i = 0; i < settings->probes.size(); ++i)
    names.emplace_back(fmt::format("probes[{}]", i), settings->probes[i].path);
  if (settings->clock) names.emplace_back("clock", *settings->clock);
  if (settings->trigger) names.emplace_back("triggerProbe", settings->trigger->probe);
  if (settings->storeWhen) names.emplace_back("storeWhenProbe", settings->storeWhen->probe);
  if (const auto tooLong = InstrumentNames::tooLong(names))
    return done(std::unexpected(analyzerFailure(*tooLong + " Nothing was stored.")));
  // A number out of range would be stored and then refuse every build; so
  // would a baud that the UART's clock can't be divided to.
  auto wrong = LogicAnalyzerChecks::rangeIssues(*settings);
  // The baud is checked only when the ranges are fine and the readout really uses a UART. The
  // transport is the effective one for the project's family, so a stored auto is resolved before
  // the comparison.
  if (const auto readout = settings->effectiveTransport(file.project.target.family);
      wrong.empty() && (readout == LogicAnalyzerSettings::Transport::uart ||
                        readout == LogicAnalyzerSettings::Transport::uartPins)) {
    const auto board = file.project.boardId && services_.board ? services_.board(*file.project.boardId) : std::nullopt;
    const auto hz = analyzerClockHz(*settings, board ? &board->board : nullptr);
    if (auto baud = LogicAnalyzerChecks::baudIssue(settings->baud, hz ? std::optional(std::llround(*hz)) : std::nullopt))
      wrong.push_back(std::move(*baud));
  }
  if (!wrong.empty()) {
    std::string text;
    // Joins the issues with single spaces, so one answer shows the agent everything to correct.
    for (const auto& issue : wrong) text += (text.empty() ? "" : " ") + AgentSummary::analyzerProblemText(issue);
    return done(std::unexpected(analyzerFailure(text + " Nothing was stored.")));
  }
  const auto buildFlag = request.arguments.member("build");
  // Building is the default. An absent flag or one that isn't a boolean compares unequal to false,
  // so only an explicit false turns the build off.
  const bool build = !(buildFlag && buildFlag->boolValue() == false);

  // The common last step of both ways of storing. It keeps its own copy of done, as do the
  // functions below, since which of them answers is known only at run time.
  auto next = [weak = weak_from_this(), build, stop = request.stop, done](
                  ProjectFile saved, std::shared_ptr<const ModuleIndex> index, std::shared_ptr<WorkspaceModel> window) {
    if (const auto host = weak.lock()) host->answerLAConfigure(build, saved, *index, window, stop, done);
    else done(std::unexpected(MCPTool::Failure{Cancelled{}}));
  };
  // Settings with problems are stored for the next call to mend, but off:
  // the analyzer would refuse every build of the project until then. They
  // are judged by the sources on disk, which the build reads, with the
  // editor's text saved first: the window's index may not have read an edit
  // made a moment ago, and would store the analyzer off for a build that
  // could have it.
  const auto window = target->workspace();
  if (window) contextOf(*window).flushAutosave();
  // A project whose files can't be listed is indexed as having no sources instead of ending the
  // call here.
  auto files = ProjectLayout::files(file.project, file.file.url.parent_path());
  const auto sources = files ? files->sources : std::vector<std::filesystem::path>{};
  // inWindow is noted now because an expired weak pointer can't tell a project that had no window
  // from one whose window was closed during the indexing. The first is written to disk, the second
  // is an error.
  runAside(request.stop, [weak = weak_from_this(), file, model = std::weak_ptr(window), inWindow = bool(window),
                          settings = *settings, sources, next, done](std::stop_token stop) -> std::function<void()> {
    // Shared, because the same index is needed by the check, by the save callback and by the final
    // answer, without copying it for each.
    auto index = std::make_shared<const ModuleIndex>(ModuleIndex::indexFile(sources, stop));
    return [weak, file, model, inWindow, settings, index, next, done] {
      const auto host = weak.lock();
      if (!host) return done(std::unexpected(MCPTool::Failure{Cancelled{}}));
      auto stored = settings;
      // Stored on only when nothing is wrong. The settings themselves are kept either way, so the
      // next call can build on them.
      stored.enabled = host->analyzerIssues(settings, file, *index).empty();
      // Without a window the project file is written directly, and the null window tells the build
      // that there is none.
      if (!inWindow) {
        auto changed = file.project;
        changed.logicAnalyzer = std::move(stored);
        auto updated = file.update(changed, false);
        if (!updated)
          return done(
              std::unexpected(analyzerFailure("The project file couldn't be written: " + updated.error().message())));
        return next(*updated, index, nullptr);
      }
      // A window that closed during the indexing ends the call before the settings are saved.
      const auto window = model.lock();
      if (!window || contextOf(*window).isClosed())
        return done(std::unexpected(analyzerFailure(std::string(projectClosedText))));
      capabilityOf<LogicAnalyzerModel>(*window).saveLogicAnalyzerSettings(
          std::move(stored), [model, index, next, done](std::optional<std::string> failure) {
            if (failure)
              return done(std::unexpected(analyzerFailure("The project file couldn't be written: " + *failure)));
            // Saving answers through a callback, so the window may have closed in the meantime and
            // is checked a second time. The project is then read from the window, not from the
            // copy made at the start.
            const auto window = model.lock();
            if (!window || contextOf(*window).isClosed() || !contextOf(*window).project.get())
              return done(std::unexpected(analyzerFailure(std::string(projectClosedText))));
            next(*contextOf(*window).project.get(), index, window);
          });
    };
  });
}

// Used twice in a configure call: before storing, to decide whether the analyzer may be on, and
// again in answerLAConfigure to word the problems for the agent.
std::vector<LogicAnalyzerSettings::Issue> AgentHost::analyzerIssues(LogicAnalyzerSettings settings,
                                                                    const ProjectFile& file,
                                                                    const ModuleIndex& index) const {
  // settings is a private copy, switched on so that an analyzer stored as off is judged as if it
  // were to be built.
  settings.enabled = true;
  const auto& project = file.project;
  const auto board = designBoard(file, index);
  const auto folder = file.file.url.parent_path();
  const auto files = ProjectLayout::files(project, folder);
  // Pins that the constraint files already use, which the checks compare against. If the files
  // can't be listed, no pin counts as taken.
  const auto taken = files ? PinReport::constrainedPins(files->constraints, folder, index, project.top)
                           : std::set<std::string>{};
  return LogicAnalyzerChecks::projectIssues(settings, project, index, board ? &*board : nullptr, services_.database,
                                            taken);
}

// Gives the board a view of its clocks that fits this design, by running them through the
// constraint files. No board id, no board service or an unknown id gives an empty result, which
// callers pass on as a null board.
std::optional<BoardDefinition> AgentHost::designBoard(const ProjectFile& file, const ModuleIndex& index) const {
  const auto& project = file.project;
  auto entry = project.boardId && services_.board ? services_.board(*project.boardId) : std::nullopt;
  if (!entry) return std::nullopt;
  const auto folder = file.file.url.parent_path();
  // The clocks are moved out and replaced by the result in the same statement. When the files
  // can't be listed, the board keeps its own clocks.
  if (const auto files = ProjectLayout::files(project, folder))
    entry->board.clocks =
        PinReport::designClocks(std::move(entry->board.clocks), files->constraints, folder, index, project.top);
  // The move is written out because a member of a local object isn't moved by a plain return.
  return std::move(entry->board);
}

// Describes the settings as they were stored and, when asked and free of problems, builds with
// them. The record is filled from the design first; the build callback then adds its own results
// to the same record. Expects a non-null device database.
void AgentHost::answerLAConfigure(bool build, const ProjectFile& saved, const ModuleIndex& index,
                                  const std::shared_ptr<WorkspaceModel>& window, std::stop_token stop,
                                  MCPTool::Completion done) {
  const auto& project = saved.project;
  const auto settings = project.logicAnalyzer.value_or(LogicAnalyzerSettings{});
  const auto board = designBoard(saved, index);
  const auto* definition = board ? &*board : nullptr;
  // Judged again on the saved project: the stored flag says that the analyzer is off, but not why.
  const auto issues = analyzerIssues(settings, saved, index);
  AgentSummary::AnalyzerConfiguration answer;
  for (const auto& resolved : settings.resolvedProbes(index, project.top)) {
    const auto& signal = resolved.signal;
    // The width is left empty for a path that doesn't resolve and for a memory, so the answer
    // still lists the probe as it was named.
    answer.probes.push_back({resolved.path, signal && !signal->isMemory ? signal->width : std::nullopt});
  }
  const auto declarations = index.declarationsByModule();
  const auto top = declarations.find(project.top);
  // The first declaration of the top is used, and null stands for a top that the index doesn't
  // know. The pointer leads into declarations, which has to stay alive for the calls below.
  const auto* module = top != declarations.end() && !top->second.empty() ? &top->second.front().module : nullptr;
  const auto clocks = DesignClocks::choices(project.clocks.value_or(std::vector<ClockRequest>{}), project.target,
                                            definition, module);
  answer.clock = LogicAnalyzerChecks::clockSignal(settings, DesignClocks::of(project, definition, module), module);
  for (const auto& clock : clocks) answer.clocks.push_back(clock.signal);
  answer.trigger = settings.trigger ? AgentSummary::triggerText(*settings.trigger) : "at once";
  answer.samples = settings.depth;
  answer.preTriggerPercent = settings.preTrigger;
  answer.sampleEvery = settings.sampleEvery;
  if (settings.storeWhen) answer.storeWhen = AgentSummary::triggerText(*settings.storeWhen);
  // The frequency is looked up under the clock just chosen. If it isn't known, the text is made
  // without one.
  answer.window = AgentSummary::analyzerWindowText(settings, analyzerClockHz(answer.clock, clocks));
  if (const auto slow = LogicAnalyzerChecks::slowSampling(settings, project.clocks.value_or(std::vector<ClockRequest>{}),
                                                          project.target, definition, module))
    answer.slowSampling = slow->message();
  const auto readout = settings.effectiveTransport(project.target.family);
  answer.readout = std::string(jsonName(readout));
  // Pins appear only for the two transports that use them. The project's own pins come first;
  // without them a choice from the board is shown, four for JTAG and two for the UART, both
  // through jtagPinsChoice.
  if (readout == LogicAnalyzerSettings::Transport::jtagPins)
    answer.jtagPins = settings.jtagPins ? settings.jtagPins : LogicAnalyzerChecks::jtagPinsChoice(4, definition);
  if (readout == LogicAnalyzerSettings::Transport::uartPins)
    answer.uartPins = settings.uartPins ? settings.uartPins : LogicAnalyzerChecks::jtagPinsChoice(2, definition);
  for (const auto& issue : issues) answer.problems.push_back(AgentSummary::analyzerProblemText(issue));
  // The cost is given only when the number of probed bits is known and at least 1, the device is
  // in the database and a memory figure exists. If one of these is lacking the field stays empty
  // and the answer goes out without it.
  if (const auto bits = settings.probedBits(index, project.top); bits && *bits >= 1)
    if (const auto* device = services_.database->deviceWithID(project.target.family, project.target.device))
      if (const auto memory = settings.memoryFigure(*bits, *device))
        answer.cost = AgentSummary::analyzerCostText(*bits, settings.depth, *memory);
  const auto folder = saved.file.url.parent_path();
  // Reads the run history at the moment it is called, so it has to come after the build to take
  // that build's record into account. The folder is captured by value because the build callback
  // may run after this method has returned.
  const auto measure = [folder](AgentSummary::AnalyzerConfiguration& record) {
    if (const auto differences = LogicAnalyzerOverhead::compare(RunHistory::forProject(folder).loadRuns()))
      record.measuredCost = AgentSummary::measuredCostTexts(*differences);
  };

  // Problems end the call here even when a build was asked for, because the analyzer is stored off
  // and the build would leave it out. The two texts tell the agent which of the two reasons
  // applies.
  if (!issues.empty() || !build) {
    answer.next = !issues.empty() ? "Fix the problems with la_configure; until then the analyzer stays off and builds "
                                    "leave it out."
                                  : "Build with the analyzer (build), program the board, then capture with la_arm.";
    measure(answer);
    return done(checkedResult(AgentSummary::answerJson(answer)));
  }
  startBuild(saved, window, std::nullopt, stop,
             [answer = std::move(answer), folder, measure, done](std::expected<BuildRun, MCPToolError> run) mutable {
               if (!run) return done(std::unexpected(MCPTool::Failure{run.error()}));
               const auto runs = RunHistory::forProject(folder).loadRuns();
               // The history is loaded again so that the summary can set this run against an
               // earlier comparable one.
               answer.build = AgentSummary::buildSummary(*run, run->previousComparable(runs));
               for (const auto& report : run->reports)
                 for (const auto& problem : report.diagnostics)
                   if (problem.code == BuildDiagnostic::Code::constantProbe) {
                     if (!answer.notes) answer.notes.emplace();
                     answer.notes->push_back(problem.message);
                   }
               // The build counts as successful only when its pack phase did. A missing pack
               // report, as when an earlier phase failed, therefore counts as a failed build.
               const auto packed = run->reportForPhase(BuildReport::Phase::pack);
               const bool succeeded = packed && packed->status == BuildReport::Status::succeeded;
               // A successful build may still lack the analyzer, so the advice to program and
               // capture is given only when the run records one.
               answer.next = !succeeded ? "The build failed: see its problems."
                             : run->logicAnalyzer
                                 ? "Program the board (program_device), then capture with la_arm."
                                 : std::string(analyzerLeftOutText);
               measure(answer);
               done(checkedResult(AgentSummary::answerJson(answer)));
             });
}

// Missing or not a whole number waits 30 s. A given number is kept within 1 to 600, so 0 becomes 1
// and 900 becomes 600.
std::chrono::seconds AgentHost::laCaptureTimeout(const JSONValue& arguments) {
  const auto given = arguments.member("timeoutS");
  const auto seconds = given ? given->intValue() : std::nullopt;
  return std::chrono::seconds(seconds ? std::clamp<std::int64_t>(*seconds, 1, 600) : 30);
}

// An unknown name is not refused: it falls back to unsigned, as a missing one does.
ValueFormat::Radix AgentHost::laCaptureRadix(const JSONValue& arguments) {
  const auto given = arguments.member("radix");
  const auto name = given ? given->stringValue() : std::nullopt;
  return (name ? fromJsonName<ValueFormat::Radix>(*name) : std::nullopt).value_or(ValueFormat::Radix::unsigned_);
}

// Serves arming and reading alike; arm is handed to the model, which does the rest. A capture
// needs the window, so a project that is closed or known only on disk is refused.
void AgentHost::runLACaptureTool(const Request& request, bool arm, MCPTool::Completion done) {
  auto target = resolveProject(request.context.projectRoot);
  if (!target) return done(std::unexpected(MCPTool::Failure{target.error()}));
  const auto window = target->workspace();
  if (!window || contextOf(*window).isClosed())
    return done(std::unexpected(analyzerFailure(std::string(captureNeedsWindowText))));
  const auto timeout = laCaptureTimeout(request.arguments);
  const auto radix = laCaptureRadix(request.arguments);
  // The folder is copied into the callback, since the context it comes from may be gone when the
  // capture ends. It is used to show the capture file relative to the project, and the radix sets
  // how values are written.
  capabilityOf<LogicAnalyzerModel>(*window).captureLogicAnalyzer(
      arm, timeout, true,
      [folder = contextOf(*window).rootURL, radix, done](LogicAnalyzerModel::LACaptureOutcome outcome) {
        if (!outcome) return done(std::unexpected(analyzerFailure(outcome.error().agentMessage)));
        done(checkedResult(AgentSummary::answerJson(
            AgentSummary::captureSummary(outcome->capture, projectRelative(outcome->url, folder), 4, radix))));
      });
}

}  // namespace quarnel
