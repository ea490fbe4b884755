#pragma once

#include "flow/StepResult.hpp"
#include "tools/Runner.hpp"

namespace quarnel {

/// A finished child process as a build step's result.
StepResult stepResultOf(const Runner::Result& result);

}  // namespace quarnel
