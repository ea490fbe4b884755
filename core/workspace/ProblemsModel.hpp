#pragma once
// The window's problems and its requests to the agent: what the last build
// or simulation and the typing lint found, the explanation of one and its
// fixes, opening the file a tool named, and the messages that hand the
// design, its problems or a testbench to write to the agent panel.
//
// Everything runs on the main executor.

#include "design/DesignHierarchy.hpp"
#include "devices/ConstraintFormat.hpp"
#include "flow/BuildDiagnostic.hpp"
#include "instruments/LogicAnalyzerSettings.hpp"
#include "instruments/VirtualInputSettings.hpp"
#include "support/Observed.hpp"
#include "workspace/ProblemExplainer.hpp"
#include "workspace/WorkspaceContext.hpp"
#include "workspace/WorkspaceRecords.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

class LogicAnalyzerModel;
class ProgrammingModel;

class ProblemsModel {
 public:
  using Path = std::filesystem::path;
  using BottomTab = WorkspaceContext::BottomTab;

  /// Follows the project's instrument settings: a build refused for an
  /// instrument's settings stops being a problem once they change (the
  /// next build says what is still wrong). `programming` runs the fix
  /// that programs again, `analyzer` the one that reads it through free pins.
  ProblemsModel(WorkspaceContext& context, ProgrammingModel& programming, LogicAnalyzerModel& analyzer);
  ProblemsModel(const ProblemsModel&) = delete;
  ProblemsModel& operator=(const ProblemsModel&) = delete;

  /// The problems of the last activity, errors first, then warnings, then
  /// notes, each severity in the order the tools reported them.
  std::vector<BuildDiagnostic> sortedProblems() const;
  /// The problems found while typing, in the same order.
  std::vector<BuildDiagnostic> lintProblems() const;
  /// The error message and suggested fix of the last activity.
  std::optional<std::string> lastRunError() const;
  std::optional<ProblemFix> lastRunErrorFix() const;
  /// The explanation of a problem with this window's run, project, the
  /// built-in devices and the project's constraint files.
  std::optional<ProblemExplanation> explainProblem(const BuildDiagnostic& problem) const;
  /// The project's constraint files inside the folder, relative to it.
  std::vector<std::string> constraintFileNames() const;
  /// Opens a problem's file at its line. Paths from tool output are taken
  /// back into the project when they name it; a file that stays outside
  /// opens read-only, so autosave never writes it.
  void openRunFile(const BuildDiagnostic& problem);
  void openProblemFile(const std::string& path, std::optional<std::int64_t> line);
  /// Shows the agent panel with a request to explain the design in its
  /// composer, unless the user has typed something there.
  void explainDesign();
  static constexpr std::string_view explainDesignText =
      "Explain briefly how this design works, then suggest a small change I could try first.";
  /// Shows the agent panel and sends it a request to fix the problems.
  void fixProblemsWithAgent(const std::vector<BuildDiagnostic>& problems);
  /// What the panel says when a request arrives while the agent works.
  static constexpr std::string_view agentBusyText =
      "Claude is still working on the last message. Stop it or wait, then try again.";
  /// Shows the agent panel and sends it a request for a testbench of a
  /// module node.
  void writeTestbenchWithAgent(const DesignHierarchy::Node& node);
  /// The hierarchy's top node when it is a module.
  std::optional<DesignHierarchy::Node> hierarchyTestbenchTarget() const;
  /// Shows the build panel on `tab`; answers true.
  bool showTab(BottomTab tab);
  /// Applies a fix; false when it needs the application's settings window.
  bool performFix(const ProblemFix& fix);
  /// Renames the port in the constraints file and opens it at the line.
  void renameInConstraints(const ProblemFix::Rename& rename);
  /// Drops the clock settings a design on the part's own oscillators
  /// doesn't use: the constraints' lines and Build ▸ Clock.
  void dropClockSettings(const ProblemFix::DropClockSettings& drop);

 private:
  void instrumentSettingsChanged();
  /// Rewrites a constraints file of the project through `edit`, when it
  /// reads and its format is known; the file stays when nothing changes.
  void editConstraints(const std::string& path,
                       const std::function<std::string(std::string_view, ConstraintFormat)>& edit);

  WorkspaceContext& context_;
  ProgrammingModel& programming_;
  LogicAnalyzerModel& analyzer_;
  std::optional<LogicAnalyzerSettings> analyzerSeen_;
  std::optional<VirtualInputSettings> inputsSeen_;
  ObserverList::Subscription projectFollowed_;
};

}  // namespace quarnel
