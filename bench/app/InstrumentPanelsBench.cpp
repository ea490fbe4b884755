// The Logic Analyzer panel's speed goal, on the offscreen platform: after a
// settings change, the panel of 256 probes draws itself again within one
// frame (p99 16 ms): every section, the probe rows, the trigger and store
// choices over all probes, the settings checks and the cost figures.
#include "instruments/LogicAnalyzerView.hpp"
#include "common/ScratchFolder.hpp"
#include "support/QtMainExecutor.hpp"
#include "workspace/LogicAnalyzerModel.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// Measures how long a settings panel takes to redraw. A small project is written to disk and
// loaded by a workspace model, each of its registers becomes a probe, and the view is rebuilt and
// repainted after each save. Loading and saving end in callbacks, so the event loop is pumped
// until a flag turns true. The design and the probe list both take their size from this constant
// and must agree on the names r0 to r255.
constexpr int probeCount = 256;

// A top with one instance of a core holding `probeCount` registers of
// assorted widths.
void writeDesign(const fs::path& folder) {
  fs::create_directories(folder / "src");
  std::ofstream(folder / "p.quarnel")
      << R"({"schema":1,"name":"p","target":{"family":"ice40","device":"hx8k","package":"ct256"},"top":"top",)"
         R"("sources":["src/*.v"]})";
  std::ofstream(folder / "src/top.v") << "module top(input clk, output led);\n  core u_core(.clk(clk));\nendmodule\n";
  std::ofstream core(folder / "src/core.v");
  core << "module core(input clk);\n";
  // Widths go round from 1 to 8 bits: r0 is [0:0], r7 is [7:0], r8 is [0:0] again. The trigger on
  // r7 compares with 3, which fits.
  for (int i = 0; i < probeCount; ++i) core << "  reg [" << (i % 8) << ":0] r" << i << ";\n";
  core << "endmodule\n";
}

void RebuildThe256ProbePanelAfterAChange(benchmark::State& state) {
  const fs::path folder = bench::scratchFolder();
  writeDesign(folder);
  auto model = WorkspaceModel::create(folder, QtMainExecutor::shared());
  bool loaded = false;
  model->reloadTree([&] { loaded = true; });
  while (!loaded) QApplication::processEvents(QEventLoop::AllEvents, 5);
  LogicAnalyzerSettings settings;
  settings.enabled = true;
  for (int i = 0; i < probeCount; ++i) settings.probes.push_back({"u_core.r" + std::to_string(i)});
  settings.trigger = LogicAnalyzerSettings::Trigger{"u_core.r7", LogicAnalyzerSettings::Trigger::Condition::equals, 3};
  // Takes its own copy to move from, so the caller's settings can be changed and stored again. The
  // callback sets a local flag by reference, so the lambda must not return before it has run.
  const auto store = [&](LogicAnalyzerSettings value) {
    bool saved = false;
    model->logicAnalyzer().saveLogicAnalyzerSettings(std::move(value), [&](auto) { saved = true; });
    while (!saved) QApplication::processEvents(QEventLoop::AllEvents, 5);
  };
  store(settings);
  LogicAnalyzerView view(*model, model->logicAnalyzer(), model->virtualInputs(), model->projectBoard(),
                         model->programming());
  view.resize(1000, 800);
  view.show();
  QApplication::processEvents();
  std::vector<double> samples;
  for (auto _ : state) {
    for (int change = 0; change < 20; ++change) {
      // The depth goes 1024, 2048, 1024 and so on, also across iterations, so no save in this loop
      // repeats the depth before it.
      settings.depth = change % 2 ? 2048 : 1024;
      store(settings);
      // Started once the save is done, so a sample holds only the rebuild and the paint.
      QElapsedTimer timer;
      timer.start();
      view.rebuild();
      view.repaint();
      samples.push_back(double(timer.nsecsElapsed()) / 1e6);
      QApplication::processEvents();
    }
  }
  std::ranges::sort(samples);
  // Five iterations of 20 changes give 100 samples: at(0.99) reads index 98, the second slowest,
  // and at(0.5) index 49.
  const auto at = [&](double q) { return samples[std::size_t(q * double(samples.size() - 1))]; };
  state.counters["probes"] = probeCount;
  state.counters["p50_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
  model->close();
  fs::remove_all(folder);
}
BENCHMARK(RebuildThe256ProbePanelAfterAChange)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace quarnel

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("QUARNEL_TESTING", "1", 1);
  // Qt picks its platform plugin here, so the environment has to be set before this line.
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
