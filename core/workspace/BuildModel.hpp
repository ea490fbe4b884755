#pragma once
// The window's builds: one build of the project at a time (the Build
// command, the agent's build, a seed sweep and the pack of one of its
// placements), its events as console lines and run state, its outcome, and
// what the last build left: its usage by instance and its artifacts.
//
// Everything runs on the main executor; a build's work runs on a worker of
// the window and hands its end back there (WorkspaceContext).

#include "design/DesignHierarchy.hpp"
#include "flow/BuildController.hpp"
#include "flow/InstanceUsage.hpp"
#include "flow/StepResult.hpp"
#include "project/ProjectTrust.hpp"
#include "support/Observed.hpp"
#include "workspace/TaskHandle.hpp"
#include "workspace/WorkspaceRecords.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

class ProjectBoardModel;
class WorkspaceContext;

class LogicAnalyzerModel;

class BuildModel {
 public:
  using Path = std::filesystem::path;

  /// `analyzer` offers the fix of a build its settings refused.
  BuildModel(WorkspaceContext& context, ProjectBoardModel& projectBoard, const LogicAnalyzerModel& analyzer);
  BuildModel(const BuildModel&) = delete;
  BuildModel& operator=(const BuildModel&) = delete;

  // ---- Build ---------------------------------------------------------------
  /// A project is loaded, the built-in devices are there, and nothing else
  /// runs: no build, simulation or programming run (a build would rewrite
  /// the bitstream a programmer is reading); and the project isn't
  /// restricted, as last judged.
  bool canBuild() const;
  /// A build's controller over the shipped device data: the database and,
  /// where they ship, the package pins; the database's load failure as a
  /// sentence when it is missing.
  static std::expected<BuildController, std::string> makeBuildController(ToolResolver resolver);
  /// Whether the index shipped with Quarnel lists an openXC7 release for
  /// this computer, which Settings ▸ Toolchains can then install.
  static bool openXC7Offered();
  /// Why a build can't start now, as "This folder can't be built." and
  /// the reason; none when it can.
  std::optional<std::string> cannotBuildReason() const;
  /// Starts a build and returns its task, or nothing (changing nothing)
  /// when one can't start. Its events reach the console and the run state
  /// on the main executor; finishBuild records the outcome after the last.
  std::optional<TaskHandle> build(std::optional<BuildReport::Phase> through = std::nullopt,
                                  std::optional<BuildController::Sweep> sweep = std::nullopt);
  using AgentAnswer = std::function<void(std::optional<BuildRun>, std::optional<std::string>)>;
  /// The agent's build: refuses while a build or programming run goes on,
  /// else builds and answers with the run this build recorded (none when
  /// it recorded none) and its error text after the end.
  /// The build belongs to the agent's call: cancelling agentClaim() (the
  /// call's connection is gone) stops it until the window takes it over.
  void buildForAgent(std::optional<BuildReport::Phase> through, AgentAnswer answer);
  /// The claim of the agent whose call started the running build or sweep;
  /// none for the window's own builds and once the window took it over.
  const std::optional<TaskHandle>& agentClaim() const { return agentClaim_; }
  /// Whether agentClaim() holds a claim: the running build is an agent's
  /// and ends with its connection, so the window offers to keep it.
  Observed<bool> isAgentBuild{false};
  /// The user acted on the agent's running build (the window's Build on
  /// it): it goes on when the agent goes away. Whether there was one.
  bool takeOverBuild();
  void cancelBuildTask();
  void handleBuildEvent(const BuildController::Event& event);
  void finishBuild(std::optional<BuildRun> run, std::optional<std::string> error, std::optional<ProblemFix> fix);
  /// Runs once after the next build that succeeds (Build & Program).
  std::function<void()> afterSuccessfulBuild;
  /// The window closes: the agents waiting on a build get their answer.
  void close();
  static std::string buildActionTitle(BuildReport::Phase phase);
  static std::string seedOutcomeLine(const SeedSweep::Outcome& outcome);
  static std::optional<ProblemFix> buildFailureFix(const BuildController::Failure& failure);
  /// The Δ line's text: what changed from the earlier run to the later.
  static std::string comparisonSummary(const BuildComparison& comparison);
  static constexpr std::string_view buildBusyText = "A build or programming run is already in progress.";
  static constexpr std::string_view cannotBuildText = "This folder can't be built.";

  // ---- Seed sweep ----------------------------------------------------------
  Observed<std::optional<SweepProgress>> sweepProgress;
  /// The seed-sweep command: a build that places with `seeds` seeds;
  /// nothing when a build can't start or a vendor tool places the design.
  std::optional<TaskHandle> startSeedSweep(std::int64_t seeds);
  /// How many of `count` placements would run at once here: 1 without a
  /// project, else as many as the cores (two left free) and memory allow.
  std::int64_t sweepParallelism(std::int64_t count) const;
  /// Why the last sweep's placement of `seed` (none: the default seed)
  /// can't be packed now (a restricted project's refusal among them); none when it can.
  std::optional<std::string> seedPackProblem(std::optional<std::int64_t> seed) const;
  /// Packs the last sweep's placement of `seed` without a new place and
  /// route, as a build of the window; nothing while seedPackProblem has a
  /// sentence for it.
  std::optional<TaskHandle> packSweepSeed(std::optional<std::int64_t> seed);
  /// Makes later builds place with `seed`: writes it into the project;
  /// `done` gets why the write failed, if it did.
  void keepSeed(std::optional<std::int64_t> seed, std::function<void(std::optional<std::string>)> done);
  /// The agent's sweep: answers with the run it recorded and its error after the
  /// sweep, or why none started; owned by the agent as buildForAgent's build is.
  void sweepForAgent(std::int64_t seeds, AgentAnswer answer);
  /// The agent's pack of a seed of the last sweep: answers with the run the
  /// pack recorded, or why none started. The agent's going away doesn't
  /// stop the pack.
  void packSeedForAgent(std::optional<std::int64_t> seed, AgentAnswer answer);
  static constexpr std::string_view cannotSweepText = "This project can't be swept now.";
  static constexpr std::string_view cannotPackText = "The window can't pack that seed now.";

  // ---- The last build ------------------------------------------------------
  /// The per-instance usage of the last build's synthesis, if it has one.
  std::optional<InstanceUsage> lastInstanceUsage() const;
  static std::optional<InstanceUsage> instanceUsage(const BuildRun& run);
  /// The chip's figures for the last build's usage shares; none without a
  /// last build or when the built-in devices lack its device.
  std::optional<InstanceUsage::Capacity> usageCapacity() const;
  static std::optional<InstanceUsage::Capacity> usageCapacity(const BuildRun& run);
  /// The build the Report tab shows first: the last one, or while that one
  /// failed or was cancelled, the last that succeeded, whose outputs build/
  /// still holds; none before a build.
  const BuildRun* reportedRun() const;
  /// The phase at which a build that didn't succeed stopped.
  static std::optional<BuildReport::Phase> stoppedPhase(const BuildRun& run);
  /// Of lut, ff, carry, ram and dsp, in that order, those the usage counts.
  static std::vector<CellKind> usageKinds(const InstanceUsage& usage);
  /// A module node the last build's usage knows nothing of (switched off by
  /// a parameter or removed by synthesis).
  bool isNotInLastBuild(const DesignHierarchy::Node& node) const;
  /// The synthesis netlist and the bitstream of the last build that
  /// succeeded, when on disk: a later one that didn't leaves them.
  std::optional<Path> lastNetlistURL() const;
  std::optional<Path> lastBitstreamURL() const;
  /// The first artifact of a kind in a phase's report of the last build
  /// that succeeded, when on disk.
  std::optional<Path> lastArtifactURL(BuildReport::Phase phase, BuildReport::Artifact::Kind kind) const;

 private:
  /// A build of the project with its instruments bound to the board.
  BuildController::Request buildRequest() const;
  /// The console's note when the project's Virtual Inputs are on but its
  /// part can't have them; none otherwise. Needs a project.
  std::optional<std::string> virtualInputsLeftOut() const;
  /// In a restricted project: shows why `action` won't run where a
  /// build's failure shows, and says so.
  bool refusedWhileRestricted(ProjectTrust::Action action, bool byAgent = false);
  using BuildWork = std::function<std::expected<BuildRun, BuildController::Failure>(
      const BuildController&, const BuildController::EventHandler&, std::stop_token)>;
  /// Clears the console for a build that starts in `phase` (absent: the
  /// first), heads it with `header` when given, and runs `work` on a build
  /// controller of the current toolchain off the main thread.
  TaskHandle startBuildTask(std::optional<BuildReport::Phase> phase, std::optional<std::string> header, BuildWork work);
  /// Answers the agent with `lastRun` and `buildError` once the running build ends.
  void answerAfterBuild(AgentAnswer answer);
  /// Makes the running build the agent's: the claim's cancel stops it.
  void claimForAgent();

  std::optional<TaskHandle> agentClaim_;
  // Runs on the thread that cancels the claim; dropped on the main thread.
  std::unique_ptr<std::stop_callback<std::function<void()>>> agentGone_;

  WorkspaceContext& context_;
  ProjectBoardModel& projectBoard_;
  const LogicAnalyzerModel& analyzer_;
  std::vector<AgentAnswer> buildWaiters_;
};

}  // namespace quarnel
