// The phase runner: the steps of one phase in order, each line relayed as
// it arrives, one log block per step, and the report of the step that
// ended the phase.

#include "flow/BuildController.hpp"
#include "flow/FinishedBuildStep.hpp"
#include "flow/PlanFiles.hpp"
#include "flow/StepResults.hpp"
#include "support/Files.hpp"

namespace quarnel {

namespace {

// A cancelled or timed-out step counts as failed even if its process exited with 0.
bool stepFailed(const Runner::Result& result) {
  return !result.succeeded() || result.wasCancelled || result.timedOut;
}

}  // namespace

// Needs at least one step and one request, with requests[i] belonging to steps[i]: the first step
// names the phase, and the report reads both lists at the last index reached.
BuildReport BuildController::runPhase(const std::vector<BuildPlan::Step>& steps,
                                      const std::vector<Runner::Request>& requests, const BuildPlan& plan,
                                      const std::filesystem::path& folder, const std::string& logPath,
                                      const EventHandler& emit, std::stop_token stop) {
  const auto phase = reportPhase(steps.front().phase);
  OutputLog phaseLog;
  std::string combined;
  std::optional<WriteWall::Hold> toldHold;
  // The log says first where the phase's tools could write and what held
  // them, and again before a step that something else held.
  const auto tellWall = [&](const Runner::Request& request, const std::optional<WriteWall::Hold>& held) {
    if (!request.writeWall || !WriteWall::enforced()) return;
    const auto hold = held.value_or(WriteWall::Hold::now());
    // toldHold starts empty, so the first hold is always written. After that only a change is:
    // holds A, A, B give two lines.
    if (toldHold == hold) return;
    toldHold = hold;
    combined += request.writeWall->logLine(hold) + "\n";
  };
  // Index of the step the report describes: if the second of three fails, it stays at 1.
  std::size_t last = 0;
  Runner::Result result;
  std::optional<std::string> startFailure;
  for (std::size_t i = 0; i < steps.size() && i < requests.size(); ++i) {
    last = i;
    OutputLog stepLog;
    const auto relay = [&](const Runner::Line& line) {
      phaseLog.append(line.text);
      stepLog.append(line.text);
      if (emit) emit(Output{phase, line});
    };
    auto run = Runner::run(requests[i], relay, stop);
    // What held the step is known only after it ran, but its block is appended later, so the
    // wall's line still stands above the step's "$ " line.
    tellWall(requests[i], run ? run->held : std::nullopt);
    if (!run) {
      const auto* launch = std::get_if<Runner::Failure::LaunchFailed>(&run.error().value);
      startFailure = launch ? launch->reason() : run.error().message();
      const auto message = steps[i].tool + " couldn't be started: " + run.error().message();
      phaseLog.append(message);
      stepLog.append(message);
      // No process ran, so the result is filled in by hand with exit code -1, which keeps a failed
      // start from reading as success.
      result = {requests[i].commandLine(), Runner::Exited{-1}, stop.stop_requested(), false, {}};
      combined += "$ " + requests[i].commandLine() + "\n" + stepLog.text();
      break;
    }
    result = *run;
    combined += "$ " + requests[i].commandLine() + "\n" + stepLog.text();
    // Later steps are skipped after a failure, as "&&" would do in a shell.
    if (stepFailed(result)) break;
  }
  (void)PlanFiles::write(folder, logPath, combined);

  FinishedBuildStep finished;
  finished.phase = phase;
  finished.tool = steps[last].tool;
  finished.arguments = steps[last].arguments;
  finished.executable = requests[last].executable.string();
  finished.result = stepResultOf(result);
  finished.startFailure = std::move(startFailure);
  // Holds the lines of every step that ran, without the "$ " headers and wall lines, which go only
  // to the log file.
  finished.output = phaseLog.text();
  finished.plan = plan;
  // Other phases leave the report bytes unset, so a report still on disk from placement isn't
  // credited to them.
  if (phase == BuildReport::Phase::placeAndRoute) finished.reportBytes = PlanFiles::readBytes(folder, plan.artifacts.report);
  finished.logPath = logPath;
  finished.writeWall = requests[last].writeWall;
  finished.workingFolder = folder;
  return BuildReport::summary(finished);
}

}  // namespace quarnel
