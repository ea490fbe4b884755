// The Build command: starts one build of the project at a time, turns the
// build controller's events into console lines and run state on the main
// executor, and records the outcome after the last event.

#include "workspace/WorkspaceModel.hpp"

#include "flow/InstrumentBuilders.hpp"
#include "devices/DeviceDatabase.hpp"
#include "support/ByteCountText.hpp"
#include "workspace/ConsoleLine.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/SeedSweepSection.hpp"

#include <algorithm>
#include <limits>

namespace quarnel {

namespace {

using Style = ConsoleLine::Style;

}  // namespace


// Splits a run in two: `work` runs on the worker thread and gets just a stop token, and the
// function it returns is applied to the model later. `finish` dereferences `this` without a check
// of its own, because the base startRun calls it only after it has seen that the window is still
// alive and not closed.
void WorkspaceModel::startRun(const TaskHandle& task, const std::shared_ptr<RunFeed>& feed,
                              std::function<std::function<void(WorkspaceModel&)>(std::stop_token)> work) {
  WorkspaceContext::startRun(task, feed, [this, work = std::move(work)](std::stop_token stop) -> std::function<void()> {
    return [this, finish = work(stop)] { finish(*this); };
  });
}

bool WorkspaceModel::canBuild() const { return !cannotBuildReason(); }

// Gives the first reason that applies, or nullopt when a build may start. canBuild is defined
// through this, so the two can't disagree. A new condition belongs here, and both the Build
// command and buildForAgent then follow it.
std::optional<std::string> WorkspaceModel::cannotBuildReason() const {
  const auto because = [](std::string_view reason) { return std::string(cannotBuildText) + " " + std::string(reason); };
  if (!project.get()) return because("It has no readable project file.");
  if (isBuilding.get()) return because("A build is already running.");
  if (isSimulating.get()) return because("A simulation is running.");
  if (isProgramming.get()) return because("A programming run is going on.");
  if (!DeviceDatabase::shared()) return because("The device database couldn't be read.");
  return std::nullopt;
}

// Returns nullopt without touching any state when a build can't start. The request is put together
// here and moved into the work, so the worker doesn't read the model. Phase and header are left
// empty, since the first PhaseStarted event brings both.
std::optional<TaskHandle> WorkspaceModel::build(std::optional<BuildReport::Phase> through,
                                                std::optional<BuildController::Sweep> sweep) {
  if (!canBuild()) return std::nullopt;
  BuildController::Request request = buildRequest();
  request.through = through;
  request.sweep = sweep;
  return startBuildTask(std::nullopt, std::nullopt,
                        [request = std::move(request)](const BuildController& controller, const auto& events,
                                                       std::stop_token stop) {
                          return controller.run(request, events, stop);
                        });
}

// Doesn't ask cannotBuildReason itself, so a caller has to do that first, as build does. The run
// state is set before the worker exists, and each way out from here goes through finishBuild,
// which sets it back.
TaskHandle WorkspaceModel::startBuildTask(std::optional<BuildReport::Phase> phase, std::optional<std::string> header,
                                          BuildWork work) {
  flushAutosave();
  setBuilding(true, phase);
  // With no run given, this clears the previous error and its fix and sets lastRunIsLastBuild to
  // false, but leaves lastRun as it was until this build records its own.
  setBuildOutcome(std::nullopt, std::nullopt, std::nullopt);
  isConsoleVisible.set(true);
  bottomTab.set(BottomTab::console);
  console.clear();
  if (header) console.append(ConsoleLine::text(ConsoleLine::Style::header, *header));

  const TaskHandle task = TaskHandle::start();
  // Stored before anything can fail, so that cancelBuildTask has a handle and finishBuild resets
  // the same one on both paths.
  buildTask = task;
  auto made = makeBuildController(makeResolver());
  if (!made) {
    // Ends the build on the spot, without a worker: by the time the handle is returned, isBuilding
    // is false again and the error is shown.
    finishBuild(std::nullopt, made.error(), std::nullopt);
    return task;
  }
  auto controller = std::move(*made);
  // Read anew for each build, here and not on the worker, so a changed host or toolchain counts
  // from the next build on.
  controller.remoteHost = services_.remoteHost();
  controller.ssh = services_.ssh;
  if (services_.openXC7) controller.openXC7 = services_.openXC7();
  // The events and the final result travel through this one feed, which keeps finishBuild behind
  // the last event.
  const auto feed = RunFeed::make(main_);
  startRun(task, feed,
           [controller = std::move(controller), work = std::move(work), feed,
            weak = weak_from_this()](std::stop_token stop) -> std::function<void(WorkspaceModel&)> {
             const BuildController::EventHandler events = eventSink(feed, weak, &WorkspaceModel::handleBuildEvent);
             // From here on the worker only chooses which closure to hand back. Both closures call
             // finishBuild, one with the run alone and one with the message and fix, so run and
             // error are never both set.
             auto result = work(controller, events, stop);
             if (result)
               return [run = std::move(*result)](WorkspaceModel& model) {
                 model.finishBuild(run, std::nullopt, std::nullopt);
               };
             return [failure = std::move(result.error())](WorkspaceModel& model) {
               model.finishBuild(std::nullopt, failure.message(), buildFailureFix(failure));
             };
           });
  return task;
}

// An unreadable database is the only failure here, passed on as its message. The host, ssh and
// openXC7 settings are left for startBuildTask to fill in.
std::expected<BuildController, std::string> WorkspaceModel::makeBuildController(ToolResolver resolver) {
  const auto& database = DeviceDatabase::shared();
  if (!database) return std::unexpected(database.error().message());
  BuildController controller;
  controller.resolver = std::move(resolver);
  controller.database = *database;
  controller.packagePins = PackagePins::shared();
  return controller;
}

// Needs a loaded project, which is dereferenced unchecked; build makes sure of it through
// canBuild.
BuildController::Request WorkspaceModel::buildRequest() const {
  BuildController::Request request;
  request.project = *project.get();
  // The project's enabled instruments are built in with the board's pins.
  request.logicAnalyzer = request.virtualInputs = true;
  if (const auto& database = DeviceDatabase::shared()) {
    // A project without a known board still gets its instruments bound, with nullopt in place of
    // the board. Without a database, request.instruments keeps its default.
    const auto entry = projectBoard().projectBoardEntry();
    request.instruments = InstrumentBuilders::bind(*project.get(), entry ? std::optional(entry->board) : std::nullopt, *database);
  }
  return request;
}

// Refusals are answered at once, while an accepted build is answered from finishBuild. Building
// and programming are tested first so that the agent gets buildBusyText for them; a running
// simulation falls through to the sentence from cannotBuildReason.
void WorkspaceModel::buildForAgent(std::optional<BuildReport::Phase> through, AgentAnswer answer) {
  if (isBuilding.get() || isProgramming.get()) return answer(std::nullopt, std::string(buildBusyText));
  if (auto reason = cannotBuildReason()) return answer(std::nullopt, std::move(*reason));
  if (!build(through)) return answer(std::nullopt, std::string(cannotBuildText));
  answerAfterBuild(std::move(answer));
}

// Answered with what this build recorded: after a build that recorded no
// run, `lastRun` still shows an earlier one, which is no answer to the call.
void WorkspaceModel::answerAfterBuild(AgentAnswer answer) { buildWaiters_.push_back(std::move(answer)); }

// Only asks the work to stop. isBuilding stays true and buildTask stays set until the worker's
// result arrives and finishBuild runs, so no second build can start in between.
void WorkspaceModel::cancelBuildTask() {
  if (buildTask) buildTask->cancel();
}

// Has one overload per kind of event and no catch-all, so a new kind in the variant fails to
// compile until it is handled here.
void WorkspaceModel::handleBuildEvent(const BuildController::Event& event) {
  struct Visitor {
    WorkspaceModel& model;
    void operator()(const BuildController::Notes& notes) const {
      for (const auto& note : notes) model.console.append(ConsoleLine::text(Style::note, note.message()));
    }
    void operator()(const BuildController::PhaseStarted& started) const {
      // isBuilding is already true by now; the call is made for the phase.
      model.setBuilding(true, started.phase);
      model.console.append(ConsoleLine::text(Style::header, buildActionTitle(started.phase)) +
                           ConsoleLine::text(Style::command, "$ " + started.commandLine));
    }
    void operator()(const BuildController::Output& output) const { model.console.appendLine(output.line.text); }
    // Writes a line but leaves the run state alone, because another phase may follow; finishBuild
    // is what ends the build. The two newlines leave a blank line before the next phase's header.
    void operator()(const BuildController::PhaseFinished& finished) const {
      const auto& report = finished.report;
      const std::string title = buildActionTitle(report.phase);
      switch (report.status) {
        case BuildReport::Status::succeeded:
          return model.console.append(ConsoleLine::text(
              Style::succeeded, title + " succeeded in " + secondsText(report.duration) + " s", "\n\n"));
        case BuildReport::Status::failed:
          return model.console.append(ConsoleLine::text(Style::failed, title + " failed", "\n\n"));
        case BuildReport::Status::cancelled:
          return model.console.append(ConsoleLine::text(Style::cancelled, title + " cancelled", "\n\n"));
      }
    }
    void operator()(const BuildController::SweepStarted& started) const {
      model.sweepProgress.set(SweepProgress{started.candidates, int(started.parallel), {}});
      model.console.append(ConsoleLine::text(Style::command, "Seed sweep: " + localDecimal(double(started.candidates.size()), 0) +
                                                                 " placements, " + localDecimal(double(started.parallel), 0) +
                                                                 " at a time"));
    }
    void operator()(const BuildController::SeedFinished& finished) const {
      // The progress is dereferenced inside modify, so it has to exist. The console line is
      // written either way.
      if (model.sweepProgress.get())
        model.sweepProgress.modify([&](auto& progress) { progress->finished.push_back(finished.outcome); });
      model.console.append(seedOutcomeLine(finished.outcome) + "\n");
    }
  };
  std::visit(Visitor{*this}, event);
}

// The single end of a build, whether it succeeded, failed, was cancelled or never got a
// controller. The run state is cleared first, so that the follow-up and the waiters called at the
// end find the window ready for another build.
void WorkspaceModel::finishBuild(std::optional<BuildRun> run, std::optional<std::string> error,
                                 std::optional<ProblemFix> fix) {
  setBuilding(false, std::nullopt);
  sweepProgress.set(std::nullopt);
  // Has to come before the comparison is printed below, since this call is what refreshes
  // lastComparison.
  setBuildOutcome(run, error, fix);
  buildTask.reset();
  // Taken out whatever the outcome, so a follow-up meant for a build that failed can't fire after
  // a later one. It is called below only on success.
  const auto after = std::exchange(afterSuccessfulBuild, nullptr);
  if (error) {
    console.append(ConsoleLine::text(Style::failed, *error));
    bottomTab.set(BottomTab::problems);
  }
  // Empty when there is no run, and an empty status equals none of the values tested below. It
  // also differs from cancelled, which is why the next condition tests `run` as well.
  const auto status = run ? std::optional(run->status()) : std::nullopt;
  if (run && status != BuildReport::Status::cancelled && lastComparison.get() &&
      lastComparison->value().later.id == run->id)
    console.append(ConsoleLine::text(Style::comparison, comparisonSummary(*lastComparison.get())));
  console.flush();
  refreshDesign();
  if (status == BuildReport::Status::failed) {
    // A failed run moves to the problems tab only if some report holds a diagnostic of error
    // severity. With two warnings and no error, for example, the console stays in front with the
    // tool's own output.
    const bool hasError = std::ranges::any_of(run->reports, [](const BuildReport& report) {
      return std::ranges::any_of(report.diagnostics, [](const BuildDiagnostic& problem) {
        return problem.severity == BuildDiagnostic::Severity::error;
      });
    });
    if (hasError) bottomTab.set(BottomTab::problems);
  }
  reloadTree();
  if (status == BuildReport::Status::succeeded && after) after();
  // The list is swapped out before the loop, so a waiter that starts another build can add a new
  // waiter without disturbing the iteration.
  for (auto& waiter : std::exchange(buildWaiters_, {})) waiter(run, error);
}

// The switch has no default, which lets the compiler warn about a phase without a title. The last
// return covers a value outside the enumeration.
std::string WorkspaceModel::buildActionTitle(BuildReport::Phase phase) {
  switch (phase) {
    case BuildReport::Phase::synthesis: return "Synthesis";
    case BuildReport::Phase::placeAndRoute: return "Place and Route";
    case BuildReport::Phase::pack: return "Bitstream";
    case BuildReport::Phase::simulation: return "Simulation";
    case BuildReport::Phase::program: return "Programming";
  }
  return "Build";
}

// Returns the line without its newline, which handleBuildEvent adds. A cancelled or unreported
// seed is sorted out first, as it has no timing to show. A clock `clk` at 48.25 MHz that misses
// its target reads `clk 48.25 MHz, misses timing` after the seed's label.
std::string WorkspaceModel::seedOutcomeLine(const SeedSweep::Outcome& outcome) {
  const std::string label = SeedSweepSection::seedLabel(outcome.candidate.seed);
  if (outcome.cancelled || !outcome.reported)
    return ConsoleLine::text(Style::seedFailed, label + ": didn't place and route", "");
  std::string clockText;
  if (const auto* clock = SeedSweepSection::limitingClock(outcome))
    clockText = clock->name + " " + localDecimal(clock->achievedMHz, 2) + " MHz";
  if (outcome.meetsTiming()) return ConsoleLine::text(Style::seedMet, label + ": " + clockText, "");
  return ConsoleLine::text(Style::seedMissed, label + ": " + clockText + ", misses timing", "");
}

// The branch is picked at compile time from the failure's type: tool and host failures lead to the
// toolchain settings, plan and instrument failures to the project settings. A newly added failure
// type compiles without an entry here and simply offers no fix.
std::optional<ProblemFix> WorkspaceModel::buildFailureFix(const BuildController::Failure& failure) {
  using F = BuildController::Failure;
  return std::visit(
      [](const auto& value) -> std::optional<ProblemFix> {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, F::ToolNotFound> || std::is_same_v<T, F::OpenXC7NotInstalled> ||
                      std::is_same_v<T, F::OpenXC7CannotBuild> || std::is_same_v<T, F::MachXO2AddonNeeded> ||
                      std::is_same_v<T, F::NoRemoteHost> || std::is_same_v<T, F::RemoteHost>)
          return ProblemFix{ProblemFix::Toolchains{}};
        else if constexpr (std::is_same_v<T, F::Plan> || std::is_same_v<T, F::Instruments>)
          return ProblemFix{ProblemFix::Settings{}};
        else
          return std::nullopt;
      },
      failure.value);
}

}  // namespace quarnel
