// The pin planner's speed goal, on the offscreen platform: scrolling the
// rows of a 500-port design repaints within one frame (p99 16 ms).
#include "pins/PinPlannerView.hpp"
#include "common/ScratchFolder.hpp"
#include "support/QtMainExecutor.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// A top module of 500 one-bit outputs, half of them placed in a PCF.
void writeDesign(const fs::path& folder) {
  fs::create_directories(folder / "src");
  fs::create_directories(folder / "constraints");
  std::ofstream(folder / "p.quarnel")
      << R"({"schema":1,"name":"p","target":{"family":"ice40","device":"hx8k","package":"ct256"},"top":"top",)"
         R"("sources":["src/*.v"],"constraints":["constraints/*.pcf"]})";
  std::ofstream top(folder / "src/top.v");
  std::ofstream pcf(folder / "constraints/top.pcf");
  top << "module top(";
  for (int i = 0; i < 500; ++i) {
    top << (i ? ", " : "") << "output p" << i;
    if (i % 2 == 0) pcf << "set_io p" << i << " P" << i << "\n";
  }
  top << ");\nendmodule\n";
}

void ScrollThe500PortPlanner(benchmark::State& state) {
  const fs::path folder = bench::scratchFolder();
  writeDesign(folder);
  auto model = WorkspaceModel::create(folder, QtMainExecutor::shared());
  bool loaded = false;
  model->reloadTree([&] { loaded = true; });
  while (!loaded || !model->pinReport.get()) QApplication::processEvents(QEventLoop::AllEvents, 5);
  PinPlannerView view(*model);
  view.resize(1000, 700);
  view.show();
  QApplication::processEvents();
  auto* bar = view.table()->verticalScrollBar();
  std::vector<double> samples;
  for (auto _ : state) {
    for (int value = 0; value <= bar->maximum(); value += 3) {
      QElapsedTimer timer;
      timer.start();
      bar->setValue(value);
      view.repaint();
      samples.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    bar->setValue(0);
  }
  std::ranges::sort(samples);
  const auto at = [&](double q) { return samples[std::size_t(q * double(samples.size() - 1))]; };
  state.counters["rows"] = view.table()->rowCount();
  state.counters["p50_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
  model->close();
  fs::remove_all(folder);
}
BENCHMARK(ScrollThe500PortPlanner)->Unit(benchmark::kMillisecond)->Iterations(5);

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
