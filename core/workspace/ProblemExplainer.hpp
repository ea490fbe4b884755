#pragma once
// What a coded problem means on a board: a headline in plain words, advice
// and the one-click fixes, written out per diagnostic code. Keeps no state.

#include "flow/BuildDiagnostic.hpp"
#include "flow/BuildRun.hpp"
#include "devices/DeviceDatabase.hpp"
#include "project/Project.hpp"
#include "workspace/WorkspaceRecords.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quarnel {

struct ProblemExplanation {
  std::string headline;  ///< one line, no final full stop
  std::string advice;
  std::vector<ProblemFix> fixes;  ///< in the order of their buttons
  friend bool operator==(const ProblemExplanation&, const ProblemExplanation&) = default;
};

struct ProblemExplainer {
  /// Everything an explanation reads besides the problem itself.
  struct Context {
    const BuildRun* lastRun = nullptr;
    const Project* project = nullptr;
    const DeviceDatabase* devices = nullptr;
    /// Project-relative, in scan order.
    std::vector<std::string> constraintFiles;
    /// The text of each of `constraintFiles` that could be read, by its
    /// name there: the first is opened where a missing pin goes, and the
    /// board's line for a port is renamed in whichever holds it.
    std::map<std::string, std::string> constraintsTexts;
    /// The top module's ports, for the constraints' lines that name none
    /// of them; absent when the design isn't known.
    std::optional<std::set<std::string>> designPorts;
  };

  /// Nothing for a problem without a code, or a missing port whose
  /// message cannot be read.
  static std::optional<ProblemExplanation> explain(const BuildDiagnostic& problem, const Context& context);
  /// The fastest clock the advice offers for logic that reaches
  /// `achievedMHz`: a tenth below it, to the hundredth of a MHz.
  static double offeredMHz(double achievedMHz);
};

}  // namespace quarnel
