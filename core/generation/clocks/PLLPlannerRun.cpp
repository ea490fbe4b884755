// A plan run: the calculator's steps carried out in a scratch folder of
// their own, which goes away whatever happens.

#include "generation/clocks/PLLPlanner.hpp"
#include "devices/XilinxClockSites.hpp"
#include "support/Files.hpp"
#include "support/ScratchFolder.hpp"
#include "tools/Runner.hpp"

#include <chrono>

namespace quarnel {

namespace {

using PLLPlannerFailure = PLLPlanner::Failure;

// What the loop in run gets from a tool that was started and not cancelled. A tool that ran and
// failed still yields one, with succeeded false; a runner error or a cancellation travels as
// runStep's error instead.
struct StepOutcome {
  std::string output;  ///< standard output, then standard error
  std::int32_t status = 0;
  bool succeeded = false;
};

std::expected<StepOutcome, PLLPlannerFailure> runStep(const PLLPlanner::Step& step, const std::filesystem::path& executable,
                                            const std::filesystem::path& folder, std::stop_token stop) {
  Runner::Request request;
  request.executable = executable;
  request.arguments = step.arguments;
  request.workingDirectory = folder;
  // The limit holds for one step, so a plan of two steps may take up to two minutes.
  request.timeout = std::chrono::seconds(60);
  request.writeWall = WriteWall::within(folder);
  Collector collector;
  const auto run = Runner::run(request, collector.handler(), stop);
  if (!run) return std::unexpected(PLLPlannerFailure{PLLPlannerFailure::Failed{step.tool + ": " + run.error().message()}});
  // Asked before the outcome is filled in, so that a cancelled run is reported as such and not as
  // a failing tool.
  if (run->wasCancelled) return std::unexpected(PLLPlannerFailure{Cancelled{}});
  StepOutcome outcome;
  outcome.output = collector.text(Runner::Stream::standardOutput) + collector.text(Runner::Stream::standardError);
  // A tool that did not end by exiting has no status of its own; -1 keeps it apart from the 0 of a
  // normal exit.
  if (const auto* exited = std::get_if<Runner::Exited>(&run->termination)) outcome.status = exited->status;
  else outcome.status = -1;
  outcome.succeeded = run->succeeded();
  return outcome;
}

}  // namespace

std::expected<PLLPlanner::Result, PLLPlanner::Failure> PLLPlanner::run(const ClockRequest& request,
                                                                      const DeviceTarget& target, bool pad,
                                                                      const ToolLookup& tools, std::stop_token stop) {
  // This family is planned without a tool, so neither the scratch folder nor the tool lookup comes
  // into play.
  if (target.family == "xilinx7") {
    auto plan = planXilinx(request, target);
    if (plan && !XilinxClockSites::shared()) plan->notes.push_back({Note::NoClockSites{}});
    return plan;
  }
  auto plan = toolSteps(request, target, pad);
  if (!plan) return std::unexpected(plan.error());

  auto folder = ScratchFolder::make("quarnel-pll-");
  if (!folder) return std::unexpected(PLLPlannerFailure{PLLPlannerFailure::Failed{folder.error().message()}});
  for (const auto& [name, text] : plan->files)
    if (auto written = folder->writeFile(name, text); !written)
      return std::unexpected(PLLPlannerFailure{PLLPlannerFailure::Failed{written.error().message()}});

  StepOutcome last;
  // The steps share one folder and run in order, as a later one may read what an earlier one
  // wrote.
  for (std::size_t i = 0; i < plan->steps.size(); ++i) {
    const auto& step = plan->steps[i];
    const auto executable = tools(step.tool);
    if (!executable) return std::unexpected(PLLPlannerFailure{PLLPlannerFailure::ToolMissing{step.tool}});
    auto outcome = runStep(step, *executable, folder->path(), stop);
    if (!outcome) return std::unexpected(outcome.error());
    // Only a step before the last ends the plan here, with its last line of output as the message,
    // or the tool's name if it printed nothing. With two steps, i = 0 gives 1 < 2 and stops; i = 1
    // gives 2 < 2, so a failing last step goes on to readToolResult with its output and status.
    if (!outcome->succeeded && i + 1 < plan->steps.size()) {
      const auto shown = lines(outcome->output);
      return std::unexpected(PLLPlannerFailure{PLLPlannerFailure::Failed{shown.empty() ? step.tool : shown.back()}});
    }
    last = std::move(*outcome);
  }
  // Stays empty both when the plan names no file and when the file can't be read; readToolResult
  // gets either case alike.
  std::optional<std::string> file;
  if (plan->outputFile)
    if (auto text = readFile(folder->path() / *plan->outputFile)) file = std::move(*text);
  return readToolResult(request, target.family, last.output, last.status, file, pad);
}

std::expected<PLLPlanner::Result, PLLPlanner::Failure> PLLPlanner::run(const ClockRequest& request,
                                                                      const DeviceTarget& target,
                                                                      const ToolLookup& tools, std::stop_token stop) {
  // No choice counts as no pad. The choice is moved into the result only after pad() has been read
  // from it, and a failed run drops it.
  auto choice = padChoice(request, target);
  auto result = run(request, target, choice && choice->pad(), tools, stop);
  if (result) result->padChoice = std::move(choice);
  return result;
}

}  // namespace quarnel
