#pragma once
// One stored testbench run: what ran, how it ended and where its log lies.

#include "flow/BuildDiagnostic.hpp"
#include "simulation/SimulationOutcome.hpp"
#include "support/Date.hpp"
#include "support/Json.hpp"
#include "support/Uuid.hpp"
#include "tools/WriteWall.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

struct SimulationRun {
  enum class Status { passed, failed, noVerdict, compileFailed, timedOut, cancelled };

  Uuid id;
  Date started;  ///< whole seconds
  std::string testbench;
  std::string module;
  Status status = Status::compileFailed;
  std::vector<BuildDiagnostic> diagnostics;  ///< from the compile step
  std::optional<SimulationOutcome> outcome;  ///< absent when the run step did not run
  std::optional<std::string> vcd;
  std::optional<std::string> toolchain;
  std::vector<std::string> commandLines;
  std::string logPath;
  double duration = 0;  ///< seconds
  /// Where the testbench could write ("outputs" or "projectFolders");
  /// absent when the kernel kept no wall.
  std::optional<WriteWall::Trusted> writeWall;

  /// The run's log file relative to the project folder.
  static std::string logPathFor(const Uuid& id);

  /// Compile diagnostics, then the run's failures and warnings, then a
  /// word on a run that timed out or gave no verdict.
  std::vector<BuildDiagnostic> problems() const;
  /// Why a run failed that no check of its own failed: the first error
  /// among its problems (its program's ending, a waveform cut short).
  std::optional<std::string> failureCause() const;

  friend bool operator==(const SimulationRun&, const SimulationRun&) = default;
};

constexpr auto jsonNames(SimulationRun::Status) {
  using S = SimulationRun::Status;
  using P = std::pair<S, std::string_view>;
  return std::array{P{S::passed, "passed"},   P{S::failed, "failed"},     P{S::noVerdict, "noVerdict"},
                    P{S::compileFailed, "compileFailed"}, P{S::timedOut, "timedOut"}, P{S::cancelled, "cancelled"}};
}

void readJson(JsonIn& in, SimulationRun& run);
void writeJson(JsonOut& out, const SimulationRun& run);

}  // namespace quarnel
