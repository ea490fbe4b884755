/*
 * Converts a runner's result into a build step's result, carrying over the exit status or signal
 * unchanged.
 */
#include "flow/StepResults.hpp"

#include <chrono>

namespace quarnel {

StepResult stepResultOf(const Runner::Result& result) {
  StepResult step;
  step.commandLine = result.commandLine;
  if (const auto* s = std::get_if<Runner::Signaled>(&result.termination))
    step.termination = StepResult::Signaled{s->signal};
  else
    step.termination = StepResult::Exited{std::get<Runner::Exited>(result.termination).status};
  step.wasCancelled = result.wasCancelled;
  step.timedOut = result.timedOut;
  // Widened before multiplying: 10 s is 10^19 attoseconds, more than a signed 64-bit integer
  // holds.
  step.duration = static_cast<Attoseconds>(std::chrono::duration_cast<std::chrono::nanoseconds>(result.duration).count()) *
                  1'000'000'000;
  return step;
}

}  // namespace quarnel
