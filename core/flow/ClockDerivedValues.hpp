#pragma once
// The values an instance holds that were worked out from its clock when it
// was added: a library core's parameters that follow the clock, whose
// comment names the clock and the rule, and a filter's clock budget. Where
// the clock the instance runs from is no longer the one they were worked
// out for, the build says so, with what each was worked out for and what
// the clock is now. A value the user changed is theirs, and left alone.

#include "boards/BoardClock.hpp"
#include "design/ModuleIndex.hpp"
#include "flow/BuildDiagnostic.hpp"
#include "project/Project.hpp"

#include <filesystem>
#include <vector>

namespace quarnel {

struct ClockDerivedValues {
  /// A warning for each such value of the instances below the top, whose
  /// clocks come from the board's (`boardClocks`, named after the top's
  /// ports on their pins) and the project's clock blocks, else from the
  /// project's Build ▸ Clock.
  static std::vector<BuildDiagnostic> problems(const Project& project, const ModuleIndex& index,
                                               const std::vector<BoardClock>& boardClocks,
                                               const std::filesystem::path& folder);
};

}  // namespace quarnel
