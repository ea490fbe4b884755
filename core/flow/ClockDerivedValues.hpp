#pragma once
// The values an instance holds that were worked out from a clock: a
// parameter its module works out from its clock-frequency parameter
// (CLKS_PER_BIT = CLK_FREQ / BAUD), a library core's parameter whose rule
// its manifest or the comment beside it gives, and a filter's clock
// budget. Where the clock the instance runs from gives another value, the
// build says so, with what each was worked out from and what the clock is
// now, whatever clock a comment names. A value that is neither what its
// comment says nor the module's default is the user's own, and left alone.

#include "boards/BoardClock.hpp"
#include "design/ModuleIndex.hpp"
#include "flow/BuildDiagnostic.hpp"
#include "library/CoreManifest.hpp"
#include "project/Project.hpp"

#include <filesystem>
#include <vector>

namespace quarnel {

struct ClockDerivedValues {
  /// A warning for each such value of the instances below the top, whose
  /// clocks come from the board's (`boardClocks`, named after the top's
  /// ports on their pins) and the project's clock blocks, else from the
  /// project's Build ▸ Clock. A core's rules come from its manifest among
  /// `cores`, where it is there.
  static std::vector<BuildDiagnostic> problems(const Project& project, const ModuleIndex& index,
                                               const std::vector<BoardClock>& boardClocks,
                                               const std::vector<CoreManifest>& cores,
                                               const std::filesystem::path& folder);
};

}  // namespace quarnel
