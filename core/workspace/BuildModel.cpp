// The Build command: starts one build of the project at a time, turns the
// build controller's events into console lines and run state on the main
// executor, and records the outcome after the last event; the seed sweep
// around it (starting one, which seed of the last sweep may be packed, and
// keeping a seed for later builds); and what the last build left.

#include "workspace/BuildModel.hpp"

#include "flow/InstrumentBuilders.hpp"
#include "flow/instrumented/VirtualInputChecks.hpp"
#include "flow/SeedSweepRun.hpp"
#include "library/CoreLibrary.hpp"
#include "devices/DeviceDatabase.hpp"
#include "packages/IndexSigningKey.hpp"
#include "packages/PackageIndexLoader.hpp"
#include "support/ByteCountText.hpp"
#include "support/Files.hpp"
#include "support/UserFolders.hpp"
#include "tools/ToolchainStores.hpp"
#include "workspace/BuildChangesSection.hpp"
#include "workspace/ConsoleLine.hpp"
#include "workspace/LogicAnalyzerModel.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/SeedSweepSection.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <algorithm>
#include <limits>

namespace quarnel {

namespace {

using Style = ConsoleLine::Style;
using BottomTab = WorkspaceContext::BottomTab;

}  // namespace

BuildModel::BuildModel(WorkspaceContext& context, ProjectBoardModel& projectBoard, const LogicAnalyzerModel& analyzer)
    : context_(context), projectBoard_(projectBoard), analyzer_(analyzer) {}

// Only answers whether a build may start. build() goes through refusedWhileRestricted() instead,
// which also records the refusal and shows it.
bool BuildModel::canBuild() const {
  return !cannotBuildReason() && !context_.refusalAsJudged(ProjectTrust::Action::build);
}

// The first obstacle found is the one told. No value also guarantees that a project is loaded and
// the device database was read, and the code behind it relies on that: buildRequest() and
// virtualInputsLeftOut() dereference the project unchecked.
std::optional<std::string> BuildModel::cannotBuildReason() const {
  const auto because = [](std::string_view reason) { return std::string(cannotBuildText) + " " + std::string(reason); };
  if (!context_.project.get()) return because("It has no readable project file.");
  if (context_.isBuilding.get()) return because("A build is already running.");
  if (context_.isSimulating.get()) return because("A simulation is running.");
  if (context_.isProgramming.get()) return because("A programming run is going on.");
  if (!DeviceDatabase::shared()) return because("The device database couldn't be read.");
  return std::nullopt;
}

// True means refused and already reported, so the caller only has to stop. The refusal is recorded
// as the build's error, with neither a run nor a fix.
bool BuildModel::refusedWhileRestricted(ProjectTrust::Action action, bool byAgent) {
  const auto refusal = context_.restriction(action, byAgent);
  if (!refusal) return false;
  context_.setBuildOutcome(std::nullopt, *refusal, std::nullopt);
  context_.showRefusal(*refusal);
  return true;
}

// No value means nothing was started. A handle doesn't promise a running build: when the
// controller can't be made, the build has already finished with an error by the time the handle is
// returned.
std::optional<TaskHandle> BuildModel::build(std::optional<BuildReport::Phase> through,
                                            std::optional<BuildController::Sweep> sweep) {
  // Asked while restricted all the same (an agent, a test), it says why.
  if (cannotBuildReason() || refusedWhileRestricted(sweep ? ProjectTrust::Action::seedSweep : ProjectTrust::Action::build))
    return std::nullopt;
  BuildController::Request request = buildRequest();
  request.through = through;
  request.sweep = sweep;
  const auto leftOut = virtualInputsLeftOut();
  auto task = startBuildTask(std::nullopt, std::nullopt,
                             [request = std::move(request)](const BuildController& controller, const auto& events,
                                                            std::stop_token stop) {
                               return controller.run(request, events, stop);
                             });
  // Appended after the start because startBuildTask() clears the console. If the start failed at
  // once, isBuilding is false again and the note is dropped, as nothing was built.
  if (leftOut && context_.isBuilding.get()) context_.console.append(ConsoleLine::text(Style::note, *leftOut));
  return task;
}

// Needs a loaded project. No value covers two cases, Virtual Inputs not enabled and a part that
// can have them; buildRequest() reads both as no reason to leave them out.
std::optional<std::string> BuildModel::virtualInputsLeftOut() const {
  const auto& loaded = context_.project.get()->project;
  if (!loaded.virtualInputs || !loaded.virtualInputs->enabled) return std::nullopt;
  const auto& database = DeviceDatabase::shared();
  const auto issue = VirtualInputChecks::partIssue(loaded, database ? &*database : nullptr);
  if (!issue) return std::nullopt;
  return "Built without Virtual Inputs: " + issue->message();
}

// The common start of a build and of packing a swept seed, which differ in the phase, the header
// and the work passed in. Pending edits are flushed first, before any tool runs on the project.
// The console is cleared before the header goes in, or the header would be lost.
TaskHandle BuildModel::startBuildTask(std::optional<BuildReport::Phase> phase, std::optional<std::string> header,
                                      BuildWork work) {
  context_.flushAutosave();
  context_.setBuilding(true, phase);
  context_.setBuildOutcome(std::nullopt, std::nullopt, std::nullopt);
  context_.isConsoleVisible.set(true);
  context_.bottomTab.set(BottomTab::console);
  context_.console.clear();
  if (header) context_.console.append(ConsoleLine::text(ConsoleLine::Style::header, *header));

  const TaskHandle task = TaskHandle::start();
  // Stored before anything can fail, so that cancelBuildTask() has a handle from the start and
  // finishBuild() clears it on either path.
  context_.buildTask = task;
  auto made = makeBuildController(context_.makeResolver());
  if (!made) {
    // Finishes within this call, so the caller finds isBuilding false when it gets the handle.
    finishBuild(std::nullopt, made.error(), std::nullopt);
    return task;
  }
  auto controller = std::move(*made);
  controller.remoteHost = context_.services().remoteHost();
  controller.ssh = context_.services().ssh;
  if (context_.services().openXC7) controller.openXC7 = context_.services().openXC7();
  // The event sink and startRun share this one feed, which lets the outcome follow the last event
  // instead of overtaking it.
  const auto feed = RunFeed::make(context_.mainExecutor());
  const BuildController::EventHandler events = context_.eventSink(feed, this, &BuildModel::handleBuildEvent);
  // The work gets its own controller, moved in, since this function returns long before it ends.
  // It hands back a closure and doesn't call finishBuild() itself, because finishBuild() changes
  // window state that belongs to the main executor.
  context_.startRun(task, feed,
                    [this, controller = std::move(controller), work = std::move(work),
                     events](std::stop_token stop) -> std::function<void()> {
                      auto result = work(controller, events, stop);
                      if (result)
                        return [this, run = std::move(*result)] { finishBuild(run, std::nullopt, std::nullopt); };
                      return [this, failure = std::move(result.error())] {
                        finishBuild(std::nullopt, failure.message(), buildFailureFix(failure));
                      };
                    });
  return task;
}

// Fails only when the device database couldn't be read, with the database's own message. The
// remote host and the openXC7 paths are set by startBuildTask() afterwards.
std::expected<BuildController, std::string> BuildModel::makeBuildController(ToolResolver resolver) {
  const auto& database = DeviceDatabase::shared();
  if (!database) return std::unexpected(database.error().message());
  BuildController controller;
  controller.resolver = std::move(resolver);
  controller.database = *database;
  controller.packagePins = PackagePins::shared();
  controller.openXC7Offered = openXC7Offered();
  return controller;
}

// The lambda runs once, at the first call, and its answer is kept either way: an index that can't
// be loaded, or one without a release for this host, means false until the application ends.
bool BuildModel::openXC7Offered() {
  // The shipped index doesn't change while Quarnel runs.
  static const bool offered = [] {
    const auto shipped = PackageIndexLoader::bundledIndex(resourcesFolder(), IndexSigningKey::builtInKeys());
    return shipped &&
           shipped->index.preferredToolchainRelease(ToolchainStores::hostTriple(), ToolchainStores::openXC7Package);
  }();
  return offered;
}

// Needs a loaded project. The request takes its own copy, so edits made during the build don't
// change what is being built.
BuildController::Request BuildModel::buildRequest() const {
  BuildController::Request request;
  request.project = *context_.project.get();
  request.trusted = context_.runTrust(RunTrust::Run::build);
  // The project's enabled instruments are built in with the board's pins.
  request.logicAnalyzer = true;
  // A part that can't have Virtual Inputs builds without them; the panel
  // says why.
  request.virtualInputs = !virtualInputsLeftOut();
  // Both the provider and the library it returns may be absent; the request then carries no core
  // manifests.
  if (const auto& cores = context_.services().coreLibrary)
    if (const auto library = cores()) request.coreManifests = library->projectManifests(request.project.project);
  if (const auto& database = DeviceDatabase::shared()) {
    // The project may have no known board. The board clocks are then left unset and the
    // instruments are bound without a board.
    const auto entry = projectBoard_.projectBoardEntry();
    if (entry) request.boardClocks = entry->board.clocks;
    request.instruments = InstrumentBuilders::bind(*context_.project.get(),
                                                   entry ? std::optional(entry->board) : std::nullopt, *database);
  }
  return request;
}

// Answers at once when the build can't start, otherwise after it ends through the waiter list.
// Building and programming are asked first to give the agent the busy text; a running simulation
// is left to cannotBuildReason().
void BuildModel::buildForAgent(std::optional<BuildReport::Phase> through, AgentAnswer answer) {
  if (context_.isBuilding.get() || context_.isProgramming.get())
    return answer(std::nullopt, std::string(buildBusyText));
  if (auto reason = cannotBuildReason()) return answer(std::nullopt, std::move(*reason));
  if (auto refused = context_.agentRestriction(ProjectTrust::Action::build)) {
    // Called for its effect of showing the refusal in the window; the agent gets the text from
    // agentRestriction().
    refusedWhileRestricted(ProjectTrust::Action::build, true);
    return answer(std::nullopt, std::move(*refused));
  }
  if (!build(through)) return answer(std::nullopt, std::string(cannotBuildText));
  claimForAgent();
  answerAfterBuild(std::move(answer));
}

// Has to follow a successful start, as it ties the claim to the task then in `buildTask`. A build
// that is already over is not claimed.
void BuildModel::claimForAgent() {
  if (!context_.buildTask || !context_.isBuilding.get()) return;
  agentClaim_ = TaskHandle::start();
  // Cancelling the claim cancels the build. The callback holds its own copy of the task handle, so
  // it can't hit a later build that has taken the place in the context.
  agentGone_ = std::make_unique<std::stop_callback<std::function<void()>>>(
      agentClaim_->token(), std::function<void()>([task = *context_.buildTask] { task.cancel(); }));
  isAgentBuild.set(true);
}

// Cuts the tie between agent and build and lets the build run on; false when there was no claim.
// finishBuild() uses it too, to drop a claim whose build is over.
bool BuildModel::takeOverBuild() {
  if (!agentClaim_) return false;
  // The callback goes before the claim, so nothing that happens to the claim from here on can
  // reach the build.
  agentGone_.reset();
  agentClaim_.reset();
  isAgentBuild.set(false);
  return true;
}

// Answered with what this build recorded: after a build that recorded no
// run, `lastRun` still shows an earlier one, which is no answer to the call.
void BuildModel::answerAfterBuild(AgentAnswer answer) { buildWaiters_.push_back(std::move(answer)); }

// Only asks the task to stop. The state is put back when the work returns and finishBuild() runs.
void BuildModel::cancelBuildTask() {
  if (context_.buildTask) context_.buildTask->cancel();
}

// std::visit needs an overload for each kind of event, so a new kind doesn't compile until it is
// handled here.
void BuildModel::handleBuildEvent(const BuildController::Event& event) {
  struct Visitor {
    BuildModel& model;
    WorkspaceContext& context;
    void operator()(const BuildController::Notes& notes) const {
      for (const auto& note : notes) context.console.append(ConsoleLine::text(Style::note, note.message()));
    }
    void operator()(const BuildController::PhaseStarted& started) const {
      // The build is already marked as running; this call moves the shown phase on.
      context.setBuilding(true, started.phase);
      context.console.append(ConsoleLine::text(Style::header, buildActionTitle(started.phase)) +
                             ConsoleLine::text(Style::command, "$ " + started.commandLine));
    }
    void operator()(const BuildController::Output& output) const { context.console.appendLine(output.line.text); }
    void operator()(const BuildController::PhaseFinished& finished) const {
      const auto& report = finished.report;
      const std::string title = buildActionTitle(report.phase);
      switch (report.status) {
        case BuildReport::Status::succeeded:
          return context.console.append(ConsoleLine::text(
              Style::succeeded, title + " succeeded in " + WorkspaceContext::secondsText(report.duration) + " s", "\n\n"));
        case BuildReport::Status::failed:
          return context.console.append(ConsoleLine::text(Style::failed, title + " failed", "\n\n"));
        case BuildReport::Status::cancelled:
          return context.console.append(ConsoleLine::text(Style::cancelled, title + " cancelled", "\n\n"));
      }
    }
    void operator()(const BuildController::SweepStarted& started) const {
      model.sweepProgress.set(SweepProgress{started.candidates, int(started.parallel), {}});
      context.console.append(ConsoleLine::text(Style::command, "Seed sweep: " + localDecimal(double(started.candidates.size()), 0) +
                                                                   " placements, " + localDecimal(double(started.parallel), 0) +
                                                                   " at a time"));
    }
    void operator()(const BuildController::SeedFinished& finished) const {
      // An outcome is added only while a sweep's progress is shown, but its console line is
      // printed in any case.
      if (model.sweepProgress.get())
        model.sweepProgress.modify([&](auto& progress) { progress->finished.push_back(finished.outcome); });
      context.console.append(seedOutcomeLine(finished.outcome) + "\n");
    }
  };
  std::visit(Visitor{*this, context_}, event);
}

// The one end of each started build, whether it ran, failed or never got a controller. The running
// state, the task and the claim are released first, so that the follow-up action and the waiters
// called at the end find the window free for another build.
void BuildModel::finishBuild(std::optional<BuildRun> run, std::optional<std::string> error,
                             std::optional<ProblemFix> fix) {
  context_.setBuilding(false, std::nullopt);
  sweepProgress.set(std::nullopt);
  context_.setBuildOutcome(run, error, fix);
  context_.buildTask.reset();
  takeOverBuild();
  // Taken out whatever the outcome, so an action meant for this build can't run after a later one.
  // It is called further down, and only after success.
  const auto after = std::exchange(afterSuccessfulBuild, nullptr);
  if (error) {
    context_.console.append(ConsoleLine::text(Style::failed, *error));
    // A refusal for pins the design uses comes with the move to free pins.
    if (const auto offer = fix && fix->refusesFor(ProblemFix::Instrument::Kind::logicAnalyzer)
                               ? analyzer_.laFreePinsFix()
                               : std::nullopt)
      context_.console.append(ConsoleLine::text(Style::note, offer->label() + ": Problems offers it as the fix."));
    context_.bottomTab.set(BottomTab::problems);
  }
  const auto status = run ? std::optional(run->status()) : std::nullopt;
  // The comparison in the context may still belong to an earlier build. Matching its later id with
  // this run keeps an old summary from being printed again.
  if (run && status != BuildReport::Status::cancelled && context_.lastComparison.get() &&
      context_.lastComparison->value().later.id == run->id)
    context_.console.append(ConsoleLine::text(Style::comparison, comparisonSummary(*context_.lastComparison.get())));
  context_.console.flush();
  context_.refreshDesign();
  if (status == BuildReport::Status::failed) {
    // A failed run can have no diagnostic of error severity. The console then stays in front,
    // since the Problems tab would have no error to explain the failure.
    const bool hasError = std::ranges::any_of(run->reports, [](const BuildReport& report) {
      return std::ranges::any_of(report.diagnostics, [](const BuildDiagnostic& problem) {
        return problem.severity == BuildDiagnostic::Severity::error;
      });
    });
    if (hasError) context_.bottomTab.set(BottomTab::problems);
  }
  context_.reloadTree();
  if (status == BuildReport::Status::succeeded && after) after();
  // The list is emptied before the first call, so a waiter that starts another build and queues a
  // new answer neither disturbs this loop nor gets this build's result.
  for (auto& waiter : std::exchange(buildWaiters_, {})) waiter(run, error);
}

// Answers the callers still waiting when the window goes, who would otherwise hear nothing. It
// doesn't stop the build.
void BuildModel::close() {
  for (auto& waiter : std::exchange(buildWaiters_, {}))
    waiter(std::nullopt, std::string(WorkspaceContext::windowClosedText));
}

std::string BuildModel::buildActionTitle(BuildReport::Phase phase) {
  switch (phase) {
    case BuildReport::Phase::synthesis: return "Synthesis";
    case BuildReport::Phase::placeAndRoute: return "Place and Route";
    case BuildReport::Phase::pack: return "Bitstream";
    case BuildReport::Phase::simulation: return "Simulation";
    case BuildReport::Phase::program: return "Programming";
  }
  return "Build";
}

// Returns the line without its line break, which handleBuildEvent() adds. A cancelled seed and one
// without a report read the same, as neither has a frequency to show.
std::string BuildModel::seedOutcomeLine(const SeedSweep::Outcome& outcome) {
  const std::string label = SeedSweepSection::seedLabel(outcome.candidate.seed);
  if (outcome.cancelled || !outcome.reported)
    return ConsoleLine::text(Style::seedFailed, label + ": didn't place and route", "");
  std::string clockText;
  if (const auto* clock = SeedSweepSection::limitingClock(outcome))
    clockText = clock->name + " " + localDecimal(clock->achievedMHz, 2) + " MHz";
  if (outcome.meetsTiming()) return ConsoleLine::text(Style::seedMet, label + ": " + clockText, "");
  return ConsoleLine::text(Style::seedMissed, label + ": " + clockText + ", misses timing", "");
}

// Leads each failure to the place where it can be solved: missing tools and remote hosts to the
// toolchains, a pin clash to its file and line, a plan without constraints to the pins. Types not
// listed end in the last branch, so a new failure compiles without a fix until it is given one.
std::optional<ProblemFix> BuildModel::buildFailureFix(const BuildController::Failure& failure) {
  using F = BuildController::Failure;
  return std::visit(
      [](const auto& value) -> std::optional<ProblemFix> {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, F::ToolNotFound> || std::is_same_v<T, F::OpenXC7NotInstalled> ||
                      std::is_same_v<T, F::OpenXC7CannotBuild> || std::is_same_v<T, F::MachXO2AddonNeeded> ||
                      std::is_same_v<T, F::NoRemoteHost> || std::is_same_v<T, F::RemoteHost>)
          return ProblemFix{ProblemFix::Toolchains{}};
        else if constexpr (std::is_same_v<T, F::Instruments>)
          return ProblemFix{ProblemFix::Instrument{
              std::holds_alternative<InstrumentedBuild::Failure::LogicAnalyzer>(value.failure.value)
                  ? ProblemFix::Instrument::Kind::logicAnalyzer
                  : ProblemFix::Instrument::Kind::virtualInputs}};
        else if constexpr (std::is_same_v<T, F::ReadoutPinClash>)
          return ProblemFix{ProblemFix::Open{value.file, value.line}};
        else if constexpr (std::is_same_v<T, F::Plan>)
          return std::holds_alternative<FlowBuilder::Failure::NoConstraints>(value.failure.value)
                     ? ProblemFix{ProblemFix::Pins{}}
                     : ProblemFix{ProblemFix::Settings{}};
        else
          return std::nullopt;
      },
      failure.value);
}

std::string BuildModel::comparisonSummary(const BuildComparison& comparison) {
  return BuildChangesSection::summary(comparison);
}

// ---- Seed sweep ----------------------------------------------------------

std::optional<TaskHandle> BuildModel::startSeedSweep(std::int64_t seeds) {
  // Projects that go through a vendor tool get no sweep, even when an ordinary build could start.
  if (!canBuild() || projectBoard_.vendorToolName()) return std::nullopt;
  return build(std::nullopt, BuildController::Sweep{seeds, std::nullopt});
}

std::int64_t BuildModel::sweepParallelism(std::int64_t count) const {
  if (!context_.project.get()) return 1;
  const auto& target = context_.project.get()->project.target;
  // The seeds are counted from the candidates a sweep would make, not taken from `count` directly,
  // so the figure fits the placements that would be run.
  return SeedSweepRun::parallelCountHere(SeedSweep::candidates({}, count).size(), target.family, target.device);
}

// No value means the seed may be packed. The lasting reasons come before the passing one of a
// running build, so the user isn't told to wait for something that would be refused anyway.
std::optional<std::string> BuildModel::seedPackProblem(std::optional<std::int64_t> seed) const {
  const auto& sweep = context_.lastRun.get() ? context_.lastRun.get()->sweep : std::nullopt;
  const SeedSweep::Candidate candidate{seed};
  // Without a sweep this is an empty iterator that must not be compared or read; the test of
  // `sweep` in the next condition short-circuits before it is touched.
  const auto outcome = sweep ? std::ranges::find(sweep->outcomes, candidate, &SeedSweep::Outcome::candidate)
                             : std::vector<SeedSweep::Outcome>::const_iterator{};
  if (!sweep || outcome == sweep->outcomes.end()) return "This build wasn't a seed sweep.";
  if (sweep->chosen == candidate) return "This placement is the one packed.";
  if (outcome->cancelled || !outcome->reported) return "This seed didn't place and route.";
  // With failing timing allowed in the project, a seed that misses it may be packed as well.
  const bool mayFailTiming = context_.project.get() && context_.project.get()->project.flow.nextpnr.timingAllowFail;
  if (!outcome->meetsTiming() && !mayFailTiming) return "This seed misses timing, so it wouldn't be packed.";
  if (context_.isBuilding.get() || context_.isSimulating.get() || context_.isProgramming.get())
    return "Wait for the running build to finish.";
  return context_.refusalAsJudged(ProjectTrust::Action::packSeed);
}

// Asks seedPackProblem() again, since things may have changed since the button was drawn. Its
// empty answer also proves that lastRun holds a sweep, which the dereference below depends on.
std::optional<TaskHandle> BuildModel::packSweepSeed(std::optional<std::int64_t> seed) {
  if (!context_.project.get() || seedPackProblem(seed) || !DeviceDatabase::shared() ||
      refusedWhileRestricted(ProjectTrust::Action::packSeed))
    return std::nullopt;
  // A copy, because the work reads it later on its own, when the context may hold another run.
  const BuildRun sweepRun = *context_.lastRun.get();
  BuildController::Request request = buildRequest();
  // Instruments follow the sweep and not the project's present settings: the placement was made
  // with or without them, and packing has to match it.
  request.logicAnalyzer = sweepRun.logicAnalyzer.has_value();
  request.virtualInputs = sweepRun.virtualInputs.has_value();
  return startBuildTask(BuildReport::Phase::pack,
                        "Pack " + SeedSweepSection::seedLabel(seed) + "'s placement from the seed sweep",
                        [request = std::move(request), sweepRun, seed](const BuildController& controller,
                                                                        const auto& events, std::stop_token stop) {
                          return controller.packSeed(request, sweepRun, {seed}, events, stop);
                        });
}

// Saves a changed copy of the project and reports through `done`: no value when saved, the
// failure's message when not. An empty seed puts the project back to the default one.
void BuildModel::keepSeed(std::optional<std::int64_t> seed, std::function<void(std::optional<std::string>)> done) {
  if (!context_.project.get()) return done(std::nullopt);
  Project changed = context_.project.get()->project;
  changed.flow.nextpnr.seed = seed;
  context_.saveProject(changed, [done = std::move(done)](std::expected<void, ProjectFile::Failure> saved) {
    done(saved ? std::nullopt : std::optional(saved.error().message()));
  });
}

// Gives the busy and the trust refusals their own texts; whatever else stops startSeedSweep(), a
// vendor tool for example, is answered with the one general sentence.
void BuildModel::sweepForAgent(std::int64_t seeds, AgentAnswer answer) {
  if (context_.isBuilding.get() || context_.isProgramming.get())
    return answer(std::nullopt, std::string(buildBusyText));
  if (auto refused = context_.agentRestriction(ProjectTrust::Action::seedSweep)) {
    refusedWhileRestricted(ProjectTrust::Action::seedSweep, true);
    return answer(std::nullopt, std::move(*refused));
  }
  if (!startSeedSweep(seeds)) return answer(std::nullopt, std::string(cannotSweepText));
  claimForAgent();
  answerAfterBuild(std::move(answer));
}

// Makes no claim, unlike the agent's build and sweep: isAgentBuild stays false and no callback
// ties the packing to the agent.
void BuildModel::packSeedForAgent(std::optional<std::int64_t> seed, AgentAnswer answer) {
  if (context_.isBuilding.get() || context_.isProgramming.get())
    return answer(std::nullopt, std::string(buildBusyText));
  if (auto refused = context_.agentRestriction(ProjectTrust::Action::packSeed)) {
    refusedWhileRestricted(ProjectTrust::Action::packSeed, true);
    return answer(std::nullopt, std::move(*refused));
  }
  if (!packSweepSeed(seed)) return answer(std::nullopt, std::string(cannotPackText));
  answerAfterBuild(std::move(answer));
}

// ---- The last build ------------------------------------------------------

std::optional<InstanceUsage> BuildModel::lastInstanceUsage() const {
  return context_.lastRun.get() ? instanceUsage(*context_.lastRun.get()) : std::nullopt;
}

std::optional<InstanceUsage> BuildModel::instanceUsage(const BuildRun& run) {
  auto report = run.reportForPhase(BuildReport::Phase::synthesis);
  if (!report || !report->instances) return std::nullopt;
  // The report is this function's own copy, so moving the instances out leaves the run untouched.
  return std::move(report->instances);
}

std::optional<InstanceUsage::Capacity> BuildModel::usageCapacity() const {
  return context_.lastRun.get() ? usageCapacity(*context_.lastRun.get()) : std::nullopt;
}

std::optional<InstanceUsage::Capacity> BuildModel::usageCapacity(const BuildRun& run) {
  const auto& database = DeviceDatabase::shared();
  if (!database) return std::nullopt;
  return run.usageCapacity(*database);
}

// After a failed or cancelled build the last successful run is shown, so the report keeps its
// figures; with no success yet, the last run itself is. The pointer leads into the context's
// values and must not be kept past their next change.
const BuildRun* BuildModel::reportedRun() const {
  const auto& last = context_.lastRun.get();
  if (!last) return nullptr;
  const auto& succeeded = context_.lastSucceededRun.get();
  return last->status() != BuildReport::Status::succeeded && succeeded ? &*succeeded : &*last;
}

// No value when each report succeeded, and also for a run without reports.
std::optional<BuildReport::Phase> BuildModel::stoppedPhase(const BuildRun& run) {
  const auto stopped = std::ranges::find_if(run.reports, [](const BuildReport& report) {
    return report.status != BuildReport::Status::succeeded;
  });
  return stopped == run.reports.end() ? std::nullopt : std::optional(stopped->phase);
}

// The list's order is the order shown. A kind counts as present once it has an entry in the
// totals, even one of zero.
std::vector<CellKind> BuildModel::usageKinds(const InstanceUsage& usage) {
  std::vector<CellKind> kinds;
  for (CellKind kind : {CellKind::lut, CellKind::ff, CellKind::carry, CellKind::ram, CellKind::dsp})
    if (usage.totals.count(kind) > 0) kinds.push_back(kind);
  return kinds;
}

// True only on evidence: there must be usage from the last build, a module node and a path that
// isn't empty, and no row for that path. Without usage the answer is false, so modules aren't
// marked before a synthesis has reported instances.
bool BuildModel::isNotInLastBuild(const DesignHierarchy::Node& node) const {
  if (!std::holds_alternative<DesignHierarchy::Node::Module>(node.kind)) return false;
  const auto usage = lastInstanceUsage();
  const auto path = DesignHierarchy::displayName(node);
  return usage && path && !path->empty() && !InstanceUsage::rowForPath(*path, *usage);
}

// Looks in the last successful run, so a failed build since then doesn't hide an older file. An
// artifact whose path can't be joined to the project folder, or whose file is gone, is passed over
// and the search goes on. The error code keeps the file test from throwing.
std::optional<BuildModel::Path> BuildModel::lastArtifactURL(BuildReport::Phase phase,
                                                            BuildReport::Artifact::Kind kind) const {
  const auto& run = context_.lastSucceededRun.get();
  const auto report = run ? run->reportForPhase(phase) : std::nullopt;
  if (!report) return std::nullopt;
  std::error_code error;
  for (const auto& artifact : report->artifacts)
    if (artifact.kind == kind)
      if (const auto url = safeJoin(context_.rootURL, artifact.path);
          url && std::filesystem::is_regular_file(*url, error))
        return *url;
  return std::nullopt;
}

std::optional<BuildModel::Path> BuildModel::lastNetlistURL() const {
  return lastArtifactURL(BuildReport::Phase::synthesis, BuildReport::Artifact::Kind::netlist);
}

std::optional<BuildModel::Path> BuildModel::lastBitstreamURL() const {
  return lastArtifactURL(BuildReport::Phase::pack, BuildReport::Artifact::Kind::bitstream);
}

}  // namespace quarnel
