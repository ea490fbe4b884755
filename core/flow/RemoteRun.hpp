#pragma once
// The progress of one remote vendor build. Its output arrives as one stream
// from a single ssh process; the phase markers that the generated scripts
// print turn it back into phases with their own events, logs and reports.

#include "flow/BuildPlan.hpp"
#include "flow/BuildReport.hpp"
#include "flow/FinishedBuildStep.hpp"
#include "support/Uuid.hpp"
#include "tools/Runner.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

class RemoteRun {
 public:
  using Clock = std::chrono::steady_clock;

  struct PhaseStarted {
    BuildReport::Phase phase = BuildReport::Phase::synthesis;
    std::string commandLine;
    friend bool operator==(const PhaseStarted&, const PhaseStarted&) = default;
  };
  struct Output {
    BuildReport::Phase phase = BuildReport::Phase::synthesis;
    Runner::Line line;
    friend bool operator==(const Output&, const Output&) = default;
  };
  struct PhaseFinished {
    BuildReport report;
    friend bool operator==(const PhaseFinished&, const PhaseFinished&) = default;
  };
  /// What the run reports; called from the runner's reader threads.
  using Event = std::variant<PhaseStarted, Output, PhaseFinished>;
  using EventHandler = std::function<void(const Event&)>;

  struct Phase {
    BuildPlan::Phase phase = BuildPlan::Phase::synthesis;
    std::vector<std::string> lines;  ///< both streams, without a trailing carriage return
    Clock::time_point start;
    std::optional<Clock::time_point> end;
  };

  struct Settings {
    BuildPlan plan;
    Runner::Request request;      ///< the ssh build command
    std::filesystem::path root;   ///< the project folder
    Uuid runID;
    std::string folder;           ///< the project's folder on the host
    EventHandler events;
    FinishedBuildStep::VendorLogReader vendorLogReader;  ///< may be empty
  };

  explicit RemoteRun(Settings settings);

  void beginPhase(BuildPlan::Phase phase);
  /// The line handler of the build command; also takes the remote build's
  /// own messages.
  void handleLine(Runner::Stream stream, std::string text);
  /// Writes the phase's log and makes its report.
  BuildReport phaseReport(const Phase& phase, const std::optional<Runner::Result>& result,
                          const std::optional<std::string>& reportData) const;
  /// The reports of all phases once the build command has ended.
  std::vector<BuildReport> finalReports(const Runner::Result& result, const std::optional<std::string>& reportData);

  std::vector<Phase> phases() const;

 private:
  // Callers hold mutex_.
  void appendLine(std::string text);
  std::optional<Phase> closeCurrentPhase();
  void closeAndAnnounce();
  void emit(const Event& event) const;

  Settings settings_;
  mutable std::mutex mutex_;
  std::vector<Phase> phases_;
};

}  // namespace quarnel
