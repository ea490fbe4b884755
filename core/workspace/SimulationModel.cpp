// The Simulate command: one testbench at a time through the simulation
// controller, its steps and output in the console, its verdict recorded in
// the run state after the last line.

#include "workspace/SimulationModel.hpp"

#include "flow/BuildController.hpp"
#include "support/RelativePath.hpp"
#include "support/ByteCountText.hpp"
#include "support/FileContainment.hpp"
#include "workspace/ConsoleLine.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <algorithm>

namespace quarnel {

namespace {

using Style = ConsoleLine::Style;
using BottomTab = WorkspaceContext::BottomTab;
namespace fs = std::filesystem;

}  // namespace

SimulationModel::SimulationModel(WorkspaceContext& context) : context_(context) {}

// Paths relative to the project folder, in the order the project files list them; empty while no
// project files are known.
std::vector<std::string> SimulationModel::testbenches() const {
  if (!context_.projectFiles.get()) return {};
  // Links are resolved: a testbench that leads out of the project is none of its own.
  auto paths = relativePathsUnderRoot(context_.projectFiles->value().testbenches, context_.rootURL);
  // What still starts with a slash didn't become relative, and "." is the root itself. "sim/tb.v"
  // stays, "/tmp/tb.v" goes.
  std::erase_if(paths, [](const std::string& path) { return path.starts_with('/') || path == "."; });
  return paths;
}

// Picks in order: the open document if it is a testbench, the last one run, the first of the list.
// Each pick must be in the current list, so a stale name is never returned.
std::optional<std::string> SimulationModel::currentTestbench() const {
  const auto list = testbenches();
  const auto listed = [&](const std::string& path) { return std::ranges::find(list, path) != list.end(); };
  // Both paths are normalised by spelling alone, without reading the disk, so "/p/src/../tb.v"
  // under "/p" is looked up as "tb.v".
  if (context_.document.get())
    if (const auto open =
            relativeInside(context_.document->value().url.lexically_normal(), context_.rootURL.lexically_normal());
        open && listed(open->generic_string()))
      return open->generic_string();
  // A remembered testbench that has since left the project fails the lookup and falls through to
  // the first one.
  if (context_.lastTestbench.get() && listed(*context_.lastTestbench.get())) return context_.lastTestbench.get();
  if (list.empty()) return std::nullopt;
  return list.front();
}

// Only a forecast for the caller: simulate() asks for the restriction again itself before it
// starts anything.
bool SimulationModel::canSimulate() const {
  return isIdle() && !context_.refusalAsJudged(ProjectTrust::Action::simulation);
}

// Builds, simulations and programming exclude one another here, and without a project nothing can
// run.
bool SimulationModel::isIdle() const {
  return context_.project.get() && !context_.isBuilding.get() && !context_.isSimulating.get() &&
         !context_.isProgramming.get();
}

// Returns the handle of the started run, or none if nothing started. Being busy or having no
// project changes nothing; a refusal replaces the recorded outcome and is shown.
std::optional<TaskHandle> SimulationModel::simulate(std::optional<std::string> testbench,
                                                    std::chrono::milliseconds timeLimit, bool fromAgent) {
  if (!isIdle()) return std::nullopt;
  if (const auto refused = context_.restriction(ProjectTrust::Action::simulation, fromAgent)) {
    context_.setSimulationOutcome(std::nullopt, *refused, std::nullopt);
    context_.showRefusal(*refused);
    return std::nullopt;
  }
  // An agent's missing testbench is passed on as it is, so the agent's run doesn't depend on which
  // document the user has open.
  if (!fromAgent && !testbench) testbench = currentTestbench();
  // Copied, since the work below outlives this call and the observed project may change meanwhile.
  const ProjectFile projectFile = *context_.project.get();
  // Must come before the run starts, so that pending edits aren't left out of the files it reads.
  context_.flushAutosave();
  // Set before the work is handed over: from here isIdle() is false and a second call is turned
  // away. finishSimulation() clears it.
  context_.isSimulating.set(true);
  context_.setSimulationOutcome(std::nullopt, std::nullopt, std::nullopt);
  context_.isConsoleVisible.set(true);
  context_.bottomTab.set(BottomTab::console);
  context_.console.clear();

  SimulationController controller;
  controller.resolver = context_.makeResolver();
  controller.trusted = context_.runTrust(RunTrust::Run::simulation);
  controller.trustedInputs = context_.trustedBuildInputs();
  const TaskHandle task = TaskHandle::start();
  context_.simulationTask = task;
  const auto feed = RunFeed::make(context_.mainExecutor());
  const SimulationController::EventHandler events =
      context_.eventSink(feed, this, &SimulationModel::handleSimulationEvent);
  // The work owns its controller and copies of its inputs. It doesn't touch the recorded outcome
  // itself but returns a closure that calls finishSimulation(), with either a run or an error and
  // its fix.
  context_.startRun(task, feed,
                    [this, controller = std::move(controller), projectFile, testbench, timeLimit,
                     events](std::stop_token stop) -> std::function<void()> {
                      auto result = controller.run(projectFile, testbench, timeLimit, events, stop);
                      if (result)
                        return [this, run = std::move(*result)] { finishSimulation(run, std::nullopt, std::nullopt); };
                      return [this, failure = std::move(result.error())] {
                        finishSimulation(std::nullopt, failure.message(), simulationFailureFix(failure));
                      };
                    });
  return task;
}

// Answers once: at once when nothing starts, otherwise through the waiters when the run finishes
// or the window closes.
void SimulationModel::simulateForAgent(std::optional<std::string> testbench, std::chrono::milliseconds timeLimit,
                                       SimulationAnswer answer) {
  // Asked before simulate(), which returns none when busy without recording an error, so the agent
  // hears the real reason.
  if (context_.isBuilding.get() || context_.isSimulating.get() || context_.isProgramming.get())
    return answer(std::nullopt, std::string(WorkspaceContext::runBusyText));
  if (auto refused = context_.agentRestriction(ProjectTrust::Action::simulation)) {
    // Called for its refusal path, which records the refusal and shows it in the window; the agent
    // gets the text from the next line.
    simulate(std::move(testbench), timeLimit, true);
    return answer(std::nullopt, std::move(*refused));
  }
  if (!simulate(std::move(testbench), timeLimit, true))
    return answer(std::nullopt, context_.simulationError.get().value_or(std::string(noTestbenchText)));
  // Answered with what this run recorded, never an earlier run still shown.
  simulationWaiters_.push_back(std::move(answer));
}

void SimulationModel::simulateAndShowWaveform() {
  if (!simulate(std::nullopt)) return;
  simulationWaiters_.push_back([this](const std::optional<SimulationRun>&, const std::optional<std::string>&) {
    // The arguments are ignored because finishSimulation() records the outcome before it calls the
    // waiters. close() calls them too, hence the check for a closed window.
    if (!context_.isClosed() && context_.lastSimulation.get() && context_.lastSimulation->value().vcd &&
        !context_.simulationError.get())
      openLastWaveform();
  });
}

void SimulationModel::openLastWaveform() {
  if (const auto url = lastWaveformURL()) context_.select(*url);
}

void SimulationModel::handleSimulationEvent(const SimulationController::Event& event) {
  using E = SimulationController::Event;
  if (const auto* notes = std::get_if<E::Notes>(&event.value)) {
    for (const auto& note : notes->notes)
      context_.console.append(
          ConsoleLine::text(Style::note, BuildController::Note{BuildController::Note::Tool{note}}.message()));
  } else if (const auto* started = std::get_if<E::StepStarted>(&event.value)) {
    const bool compile = started->step == SimulationController::Step::compile;
    context_.console.append(ConsoleLine::text(Style::header, compile ? "Compile Testbench" : "Simulation") +
                            ConsoleLine::text(Style::command, "$ " + started->commandLine));
  } else {
    // Output is the only alternative left; std::get would throw for one not handled above.
    context_.console.appendLine(std::get<E::Output>(event.value).line.text);
  }
}

// Gets either a run or an error. The state is settled first and the waiters come last, so they see
// the new outcome and may start another run.
void SimulationModel::finishSimulation(std::optional<SimulationRun> run, std::optional<std::string> error,
                                       std::optional<ProblemFix> fix) {
  context_.isSimulating.set(false);
  context_.setSimulationOutcome(run, error, fix);
  context_.simulationTask.reset();
  // Set whatever the verdict, so a failed testbench is the next default unless another one is
  // open. An error leaves the earlier choice.
  if (run) context_.lastTestbench.set(run->testbench);
  if (error) {
    context_.console.append(ConsoleLine::text(Style::failed, *error));
    context_.bottomTab.set(BottomTab::problems);
  } else if (run) {
    // The escape sequence resets the summary's colour so that it doesn't run on into later lines.
    context_.console.append(simulationSummary(*run) + "\x1b[0m\n");
  }
  context_.console.flush();
  context_.refreshDesign();
  using S = SimulationRun::Status;
  // A pass, a missing verdict and a cancelled run leave the console in front.
  if (run && (run->status == S::failed || run->status == S::compileFailed || run->status == S::timedOut))
    context_.bottomTab.set(BottomTab::problems);
  context_.reloadTree();
  // The list is emptied before the calls, so a waiter that starts a run and queues another neither
  // disturbs this loop nor gets called by it.
  for (auto& waiter : std::exchange(simulationWaiters_, {})) waiter(run, error);
}

void SimulationModel::close() {
  // Taking the list here also means that a run finishing later finds no waiter to answer a second
  // time.
  for (auto& waiter : std::exchange(simulationWaiters_, {}))
    waiter(std::nullopt, std::string(WorkspaceContext::windowClosedText));
}

std::string SimulationModel::simulationTitle(SimulationRun::Status status) {
  using S = SimulationRun::Status;
  switch (status) {
    case S::passed: return "Simulation Passed";
    case S::failed: return "Simulation Failed";
    case S::noVerdict: return "No Verdict";
    case S::compileFailed: return "Testbench Didn't Compile";
    case S::timedOut: return "Simulation Timed Out";
    case S::cancelled: return "Simulation Cancelled";
  }
  // Reached only by a value outside the enumerators; having no default lets the compiler warn
  // about an unhandled status.
  return "Simulation";
}

std::string SimulationModel::simulationSummary(const SimulationRun& run) {
  using S = SimulationRun::Status;
  const std::size_t checks = run.outcome ? run.outcome->failures.size() : 0;
  switch (run.status) {
    case S::passed:
      return ConsoleLine::styled(Style::succeeded, run.module + " passed in " + localDecimal(run.duration, 1) + " s");
    case S::failed:
      // A known cause wins over the count; without one, three recorded failures read "failed: 3
      // failed checks".
      if (const auto cause = run.failureCause()) return ConsoleLine::styled(Style::failed, run.module + " failed: " + *cause);
      return ConsoleLine::styled(Style::failed, run.module + " failed: " + std::to_string(checks) + " failed checks");
    case S::noVerdict: return ConsoleLine::styled(Style::note, run.module + " finished without PASS or FAIL");
    case S::compileFailed: return ConsoleLine::styled(Style::failed, run.module + " didn't compile");
    case S::timedOut: return ConsoleLine::styled(Style::failed, run.module + " didn't finish in time");
    case S::cancelled: return ConsoleLine::styled(Style::cancelled, "Simulation cancelled");
  }
  return {};
}

std::optional<ProblemFix> SimulationModel::simulationFailureFix(const SimulationController::Failure& failure) {
  using F = SimulationController::Failure;
  if (std::holds_alternative<F::ToolNotFound>(failure.value)) return ProblemFix{ProblemFix::Toolchains{}};
  // An init file with a bad line opens at that line.
  if (const auto* memory = std::get_if<F::Memory>(&failure.value); memory && memory->initFile && memory->line)
    return ProblemFix{ProblemFix::Open{*memory->initFile, memory->line}};
  // Memory failures get here only when the init file or its line is unknown, so there is no place
  // to open.
  if (std::holds_alternative<F::Memory>(failure.value) || std::holds_alternative<F::Image>(failure.value) ||
      std::holds_alternative<F::Font>(failure.value))
    return ProblemFix{ProblemFix::Settings{ProjectSettingsTab::blocks}};  // where the generated blocks are
  return std::nullopt;
}

std::optional<SimulationModel::Path> SimulationModel::lastWaveformURL() const {
  if (!context_.lastSimulation.get() || !context_.lastSimulation->value().vcd) return std::nullopt;
  const Path url = context_.rootURL / *context_.lastSimulation->value().vcd;
  std::error_code error;
  // The error_code overload returns false instead of throwing, so a waveform deleted since the run
  // simply gives none.
  if (!fs::is_regular_file(url, error)) return std::nullopt;
  return url;
}

}  // namespace quarnel
