// The build views' speed goals, on the offscreen platform:
// - a phase event sent from a build's thread reaches the toolbar's activity
//   text, painted, within one frame (goal: 16 ms);
// - the Report of a build whose synthesis counted 5,000 instances opens,
//   laid out and painted, within 100 ms;
// - the Problems tab with 10,000 lint problems opens, laid out and painted,
//   within 100 ms, explaining only the rows it makes.
#include "build/BuildReportView.hpp"
#include "common/ScratchFolder.hpp"
#include "build/BuildToolbar.hpp"
#include "build/ProblemsView.hpp"
#include "support/QtMainExecutor.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/RunFeed.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Phase = BuildReport::Phase;

using bench::scratchFolder;

// A shown toolbar of a model whose build runs, in a folder of its own.
struct BuildingToolbar {
  fs::path folder = scratchFolder();
  std::shared_ptr<WorkspaceModel> model = WorkspaceModel::create(folder, QtMainExecutor::shared());
  BuildToolbar toolbar{model,           model->builds(),     model->problems(), model->programming(),
                       model->simulation(), model->projectBoard(), model->livePins()};
  BuildingToolbar() {
    toolbar.resize(700, 32);
    toolbar.show();
    model->isBuilding.set(true);
  }
  ~BuildingToolbar() {
    model->close();
    fs::remove_all(folder);
  }
};

void PhaseEventToToolbar(benchmark::State& state) {
  BuildingToolbar building;
  auto& model = building.model;
  auto& toolbar = building.toolbar;
  const auto feed = RunFeed::make(QtMainExecutor::shared());
  double worstMs = 0;
  int round = 0;
  for (auto _ : state) {
    const Phase phase = round++ % 2 ? Phase::placeAndRoute : Phase::pack;
    const QString title = QString::fromStdString(BuildModel::buildActionTitle(phase));
    const auto sent = std::chrono::steady_clock::now();
    std::thread build([&] {  // as the build's thread reports a phase
      feed->push([&] { model->builds().handleBuildEvent(BuildController::PhaseStarted{phase, "nextpnr-ice40"}); });
    });
    while (toolbar.activityLabel()->text() != title) QApplication::processEvents(QEventLoop::AllEvents, 1);
    toolbar.repaint();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
    worstMs = std::max(worstMs, ms);
    build.join();
    state.SetIterationTime(ms / 1000);
  }
  state.counters["worstMs"] = worstMs;
}
BENCHMARK(PhaseEventToToolbar)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// The main thread's own share of the path above: the model takes the event
// and the toolbar is painted, with no thread to wait for. Under load the
// path's worst case is the build thread waiting for a processor; this part
// is what the application itself spends.
void PhaseEventOnTheMainThread(benchmark::State& state) {
  BuildingToolbar building;
  auto& model = building.model;
  auto& toolbar = building.toolbar;
  double worstMs = 0;
  int round = 0;
  for (auto _ : state) {
    const Phase phase = round++ % 2 ? Phase::placeAndRoute : Phase::pack;
    QElapsedTimer timer;
    timer.start();
    model->builds().handleBuildEvent(BuildController::PhaseStarted{phase, "nextpnr-ice40"});
    toolbar.repaint();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (toolbar.activityLabel()->text() != QString::fromStdString(BuildModel::buildActionTitle(phase))) {
      state.SkipWithError("the toolbar did not follow the phase");
      break;
    }
    worstMs = std::max(worstMs, ms);
    state.SetIterationTime(ms / 1000);
  }
  state.counters["worstMs"] = worstMs;
}
BENCHMARK(PhaseEventOnTheMainThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// A synthesis report with `count` instances in a tree three levels deep.
BuildRun runWithInstances(int count) {
  BuildRun run;
  run.started = std::chrono::system_clock::now();
  BuildReport synthesis;
  synthesis.phase = Phase::synthesis;
  InstanceUsage usage;
  usage.instances.push_back({"", {}, {}});
  for (int i = 1; i < count; ++i) {
    InstanceUsage::Instance instance;
    instance.path = fmt::format("u{}.v{}.w{}", i / 100, (i / 10) % 10, i % 10);
    instance.own.lut = i % 17;
    instance.own.ff = i % 5;
    instance.total = instance.own;
    usage.totals.merge(instance.own);
    usage.instances.push_back(std::move(instance));
  }
  std::ranges::sort(usage.instances, {}, &InstanceUsage::Instance::path);
  usage.instances.front().total = usage.totals;
  synthesis.instances = std::move(usage);
  run.reports.push_back(std::move(synthesis));
  return run;
}

void ReportWith5000Instances(benchmark::State& state) {
  const auto folder = scratchFolder();
  auto model = WorkspaceModel::create(folder, QtMainExecutor::shared());
  const BuildRun run = runWithInstances(5000);
  BuildReportView view(model, model->builds(), model->problems(), model->simulation());
  view.resize(900, 600);
  view.show();
  for (auto _ : state) {
    model->lastRun.set(std::nullopt);
    view.rebuild();
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    model->lastRun.set(run);
    view.rebuild();
    view.repaint();
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
  }
  model->close();
  fs::remove_all(folder);
}
BENCHMARK(ReportWith5000Instances)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void ProblemsTabWith10000LintProblems(benchmark::State& state) {
  const auto folder = scratchFolder();
  auto model = WorkspaceModel::create(folder, QtMainExecutor::shared());
  std::vector<BuildDiagnostic> problems;
  for (int i = 0; i < 10'000; ++i)
    problems.push_back({i % 3 ? BuildDiagnostic::Severity::warning : BuildDiagnostic::Severity::error,
                        fmt::format("Latch inferred for signal 'top.u{}.q'", i), "src/top.v", i + 1, std::nullopt,
                        "verilator", BuildDiagnostic::Code::latch});
  ProblemsView view(model, model->problems(), model->simulation(), {});
  view.resize(900, 400);
  view.show();
  for (auto _ : state) {
    model->lintDiagnostics.set({});
    view.rebuild();
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    model->lintDiagnostics.set(problems);
    view.rebuild();
    view.repaint();
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    state.counters["rowsMade"] = view.madeRows();
  }
  model->close();
  fs::remove_all(folder);
}
BENCHMARK(ProblemsTabWith10000LintProblems)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace quarnel

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("QUARNEL_TESTING", "1", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
