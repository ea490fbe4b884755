#pragma once
// The Report tab: the last build's phases with their durations, its seed
// sweep, the changes against the earlier build, the utilisation and timing
// of its place and route, its usage by instance, and buttons for its
// netlist and bitstream; the simulation's report after a simulation and the
// programming's after a programming run, with a choice of the others kept
// from before; a placeholder before the first build. While the last build
// failed or was cancelled, the one before that succeeded comes first, as
// build/ still holds its files, with the newer one a click away.

#include "build/BuildLook.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <vector>

namespace quarnel {

class BuildModel;
class ProblemsModel;
class SimulationModel;
class BuildReportView final : public QScrollArea {
  Q_OBJECT
 public:
  BuildReportView(std::shared_ptr<WorkspaceContext> model, BuildModel& builds, ProblemsModel& problems,
                  SimulationModel& simulation, QWidget* parent = nullptr);
  void rebuild();
  using Activity = WorkspaceContext::Activity;
  /// Shows the last run of that kind's report, when there is one.
  void showReport(Activity activity);
  /// The report shown: the one chosen, else the last run's.
  std::optional<Activity> shownReport() const;

 private:
  /// The kinds of run with a report, in the order their choices show.
  std::vector<Activity> reports() const;
  static const char* activityName(Activity activity);
  QWidget* showPlaceholder();
  QWidget* showSimulation(const SimulationRun& run);
  QWidget* showBuild(const BuildRun& run);
  /// The build shown: the last build or, while that didn't succeed and the
  /// user didn't ask for it, the last that did. Needs a last build.
  const BuildRun& shownBuild() const;
  /// Over a build that isn't the last, what became of the last; over the
  /// last when it didn't succeed, which build's files build/ holds. None
  /// while the two are one.
  QWidget* laterBuildNotice(const BuildRun& shown, QWidget* content);
  /// A programming run's own record: its date and its program report.
  QWidget* showProgramming(const BuildRun& run);
  /// The title, the toolchain of a build and a line per phase shown: the
  /// build's phases, or a programming's.
  QVBoxLayout* reportHeader(const BuildRun& run, const QString& title, bool programming, QWidget* content);

  std::shared_ptr<WorkspaceContext> model_;
  BuildModel& builds_;
  ProblemsModel& problems_;
  SimulationModel& simulation_;
  std::vector<ObserverList::Subscription> subscriptions_;
  std::optional<Activity> chosen_;
  bool showsLastBuild_ = false;
  DeferredCall deferred_{this, [this] { rebuild(); }};
};

}  // namespace quarnel
