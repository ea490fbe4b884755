// The Simulate command: one testbench at a time through the simulation
// controller, its steps and output in the console, its verdict recorded in
// the run state after the last line.

#include "workspace/WorkspaceModel.hpp"

#include "support/RelativePath.hpp"
#include "support/ByteCountText.hpp"
#include "support/FileContainment.hpp"
#include "workspace/ConsoleLine.hpp"
#include "workspace/ProgrammingModel.hpp"

#include <algorithm>

namespace quarnel {

namespace {

using Style = ConsoleLine::Style;
namespace fs = std::filesystem;

}  // namespace

std::vector<std::string> WorkspaceModel::testbenches() const {
  if (!projectFiles.get()) return {};
  // Links are resolved: a testbench that leads out of the project is none of its own.
  auto paths = relativePathsUnderRoot(projectFiles->value().testbenches, rootURL);
  // What is still absolute after the conversion lies outside the root, and "." is the root itself;
  // neither can be offered as a testbench.
  std::erase_if(paths, [](const std::string& path) { return path.starts_with('/') || path == "."; });
  return paths;
}

// Picks the open document if it is a testbench, then the last one run, then the first listed. With
// a_tb.v and b_tb.v listed, top.v open and b_tb.v run last, the result is b_tb.v. A remembered
// testbench that is no longer listed is passed over.
std::optional<std::string> WorkspaceModel::currentTestbench() const {
  const auto list = testbenches();
  const auto listed = [&](const std::string& path) { return std::ranges::find(list, path) != list.end(); };
  if (document.get())
    if (const auto open = relativeInside(document->value().url.lexically_normal(), rootURL.lexically_normal());
        open && listed(open->generic_string()))
      return open->generic_string();
  if (lastTestbench.get() && listed(*lastTestbench.get())) return lastTestbench.get();
  if (list.empty()) return std::nullopt;
  return list.front();
}

bool WorkspaceModel::canSimulate() const {
  return project.get() && !isBuilding.get() && !isSimulating.get() && !isProgramming.get();
}

std::optional<TaskHandle> WorkspaceModel::simulate(std::optional<std::string> testbench,
                                                   std::chrono::milliseconds timeLimit, bool fromAgent) {
  if (!canSimulate()) return std::nullopt;
  // An agent that names no testbench leaves nullopt for the controller, so its run doesn't depend
  // on which file the user has open.
  if (!fromAgent && !testbench) testbench = currentTestbench();
  // The run works on this copy, so later changes to the project don't reach it.
  const ProjectFile projectFile = *project.get();
  // Pending edits are flushed before the controller is started, as the run should see the text in
  // the editor.
  flushAutosave();
  // From here until finishSimulation() clears the flag, canSimulate() refuses a second run.
  isSimulating.set(true);
  setSimulationOutcome(std::nullopt, std::nullopt, std::nullopt);
  isConsoleVisible.set(true);
  bottomTab.set(BottomTab::console);
  console.clear();

  SimulationController controller;
  controller.resolver = makeResolver();
  const TaskHandle task = TaskHandle::start();
  simulationTask = task;
  const auto feed = RunFeed::make(main_);
  // The work gets copies and a weak pointer for its events. It doesn't change the model itself but
  // returns a function that does, which startRun() calls with the model as the finish.
  startRun(task, feed,
           [controller = std::move(controller), projectFile, testbench, timeLimit, feed,
            weak = weak_from_this()](std::stop_token stop) -> std::function<void(WorkspaceModel&)> {
             const auto events = eventSink(feed, weak, &WorkspaceModel::handleSimulationEvent);
             // Exactly one of run and error reaches finishSimulation(): a testbench that fails is
             // still a run, while an error means the controller gave no run at all.
             auto result = controller.run(projectFile, testbench, timeLimit, events, stop);
             if (result)
               return [run = std::move(*result)](WorkspaceModel& model) {
                 model.finishSimulation(run, std::nullopt, std::nullopt);
               };
             return [failure = std::move(result.error())](WorkspaceModel& model) {
               model.finishSimulation(std::nullopt, failure.message(), simulationFailureFix(failure));
             };
           });
  return task;
}

void WorkspaceModel::simulateForAgent(std::optional<std::string> testbench, std::chrono::milliseconds timeLimit,
                                      SimulationAnswer answer) {
  if (isBuilding.get() || isSimulating.get() || isProgramming.get())
    return answer(std::nullopt, std::string(runBusyText));
  // The waiter is queued only after simulate() has returned, so the finish must not run inside
  // that call, or this answer would stay queued until the next run.
  if (!simulate(std::move(testbench), timeLimit, true))
    return answer(std::nullopt, simulationError.get().value_or(std::string(noTestbenchText)));
  // Answered with what this run recorded, never an earlier run still shown.
  simulationWaiters_.push_back(std::move(answer));
}

void WorkspaceModel::simulateAndShowWaveform() {
  if (!simulate(std::nullopt)) return;
  // The arguments are ignored in favour of the recorded outcome, which is set before waiters are
  // called. Nothing opens in a closed window, after an error or when the run left no dump.
  simulationWaiters_.push_back([this](const std::optional<SimulationRun>&, const std::optional<std::string>&) {
    if (!closed_ && lastSimulation.get() && lastSimulation->value().vcd && !simulationError.get()) openLastWaveform();
  });
}

void WorkspaceModel::openLastWaveform() {
  if (const auto url = lastWaveformURL()) select(*url);
}

void WorkspaceModel::stopRun() {
  if (isProgramming.get()) {
    programming().stopProgramming();
  } else if (isSimulating.get()) {
    if (simulationTask) simulationTask->cancel();
  } else if (buildTask) {
    buildTask->cancel();
  }
}

void WorkspaceModel::handleSimulationEvent(const SimulationController::Event& event) {
  using E = SimulationController::Event;
  if (const auto* notes = std::get_if<E::Notes>(&event.value)) {
    for (const auto& note : notes->notes)
      console.append(ConsoleLine::text(Style::note, BuildController::Note{BuildController::Note::Tool{note}}.message()));
  } else if (const auto* started = std::get_if<E::StepStarted>(&event.value)) {
    const bool compile = started->step == SimulationController::Step::compile;
    console.append(ConsoleLine::text(Style::header, compile ? "Compile Testbench" : "Simulation") +
                   ConsoleLine::text(Style::command, "$ " + started->commandLine));
  } else {
    // Output is the one alternative left here. A new kind of event needs its own branch above,
    // since std::get throws on any other.
    console.appendLine(std::get<E::Output>(event.value).line.text);
  }
}

// Ends a run in a fixed order: the flag and the outcome first, then the console and the tree, and
// the waiters last, so that they find the new state and may start another run.
void WorkspaceModel::finishSimulation(std::optional<SimulationRun> run, std::optional<std::string> error,
                                      std::optional<ProblemFix> fix) {
  isSimulating.set(false);
  setSimulationOutcome(run, error, fix);
  simulationTask.reset();
  // Failed runs are remembered too; an error without a run keeps the earlier testbench.
  if (run) lastTestbench.set(run->testbench);
  if (error) {
    console.append(ConsoleLine::text(Style::failed, *error));
    bottomTab.set(BottomTab::problems);
  } else if (run) {
    // The escape sequence resets the text style, so the summary's colour doesn't run into later
    // lines.
    console.append(simulationSummary(*run) + "\x1b[0m\n");
  }
  console.flush();
  refreshDesign();
  using S = SimulationRun::Status;
  // Passed, cancelled and verdictless runs stay on the console tab; these three switch to the
  // problems.
  if (run && (run->status == S::failed || run->status == S::compileFailed || run->status == S::timedOut))
    bottomTab.set(BottomTab::problems);
  reloadTree();
  // The list is emptied before the calls, so a waiter that starts a run and queues another adds to
  // a fresh list, not to the one being walked.
  for (auto& waiter : std::exchange(simulationWaiters_, {})) waiter(run, error);
}

std::string WorkspaceModel::simulationTitle(SimulationRun::Status status) {
  using S = SimulationRun::Status;
  switch (status) {
    case S::passed: return "Simulation Passed";
    case S::failed: return "Simulation Failed";
    case S::noVerdict: return "No Verdict";
    case S::compileFailed: return "Testbench Didn't Compile";
    case S::timedOut: return "Simulation Timed Out";
    case S::cancelled: return "Simulation Cancelled";
  }
  // Reached only by a value outside the enumerators. With no default case, compilers can warn when
  // a new status isn't handled.
  return "Simulation";
}

std::string WorkspaceModel::simulationSummary(const SimulationRun& run) {
  using S = SimulationRun::Status;
  // A run without an outcome counts as zero failed checks; the number is shown only for the failed
  // status.
  const std::size_t checks = run.outcome ? run.outcome->failures.size() : 0;
  switch (run.status) {
    case S::passed:
      return ConsoleLine::styled(Style::succeeded, run.module + " passed in " + localDecimal(run.duration, 1) + " s");
    case S::failed:
      return ConsoleLine::styled(Style::failed, run.module + " failed: " + std::to_string(checks) + " failed checks");
    case S::noVerdict: return ConsoleLine::styled(Style::note, run.module + " finished without PASS or FAIL");
    case S::compileFailed: return ConsoleLine::styled(Style::failed, run.module + " didn't compile");
    case S::timedOut: return ConsoleLine::styled(Style::failed, run.module + " didn't finish in time");
    case S::cancelled: return ConsoleLine::styled(Style::cancelled, "Simulation cancelled");
  }
  return {};
}

std::optional<ProblemFix> WorkspaceModel::simulationFailureFix(const SimulationController::Failure& failure) {
  using F = SimulationController::Failure;
  if (std::holds_alternative<F::ToolNotFound>(failure.value)) return ProblemFix{ProblemFix::Toolchains{}};
  // An init file with a bad line opens at that line.
  if (const auto* memory = std::get_if<F::Memory>(&failure.value); memory && memory->initFile && memory->line)
    return ProblemFix{ProblemFix::Open{*memory->initFile, memory->line}};
  if (std::holds_alternative<F::Memory>(failure.value) || std::holds_alternative<F::Image>(failure.value) ||
      std::holds_alternative<F::Font>(failure.value))
    return ProblemFix{ProblemFix::Settings{}};
  return std::nullopt;
}

std::optional<WorkspaceModel::Path> WorkspaceModel::lastWaveformURL() const {
  if (!lastSimulation.get() || !lastSimulation->value().vcd) return std::nullopt;
  // A relative dump path is joined to the project folder; an absolute one would replace it, as `/`
  // does for paths.
  const Path url = rootURL / *lastSimulation->value().vcd;
  std::error_code error;
  // Checked at each call, as the dump may have been deleted since the run. The error_code overload
  // makes an unreadable path count as no waveform instead of throwing.
  if (!fs::is_regular_file(url, error)) return std::nullopt;
  return url;
}

}  // namespace quarnel
