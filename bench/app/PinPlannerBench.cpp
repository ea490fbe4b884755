// The pin planner's speed goal, on the offscreen platform: scrolling the
// rows of a 500-port design repaints within one frame (p99 16 ms).
#include "pins/PinPlannerView.hpp"
#include "common/ScratchFolder.hpp"
#include "support/QtMainExecutor.hpp"
#include "workspace/LivePinsModel.hpp"
#include "workspace/PinsModel.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QMessageBox>
#include <QScrollArea>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// A top module of `ports` one-bit outputs, every `placedEvery`-th of them
// placed in a PCF.
void writeDesign(const fs::path& folder, int ports = 500, int placedEvery = 2) {
  fs::create_directories(folder / "src");
  fs::create_directories(folder / "constraints");
  std::ofstream(folder / "p.quarnel")
      << R"({"schema":1,"name":"p","target":{"family":"ice40","device":"hx8k","package":"ct256"},"top":"top",)"
         R"("sources":["src/*.v"],"constraints":["constraints/*.pcf"]})";
  // Both streams are flushed when the function returns, so the files are complete before a
  // caller's model reads the folder.
  std::ofstream top(folder / "src/top.v");
  std::ofstream pcf(folder / "constraints/top.pcf");
  top << "module top(";
  for (int i = 0; i < ports; ++i) {
    top << (i ? ", " : "") << "output p" << i;
    // With 500 ports and a step of 2, p0, p2, p4 and so on are placed, 250 in all; a step of 1
    // places every port. A step of 0 would divide by zero.
    if (i % placedEvery == 0) pcf << "set_io p" << i << " P" << i << "\n";
  }
  top << ");\nendmodule\n";
}

// Steps the scroll bar from top to bottom and times each step with its repaint. The view is built
// only after both the tree and the pin report have come in, so its rows exist before the first
// sample.
void ScrollThe500PortPlanner(benchmark::State& state) {
  const fs::path folder = bench::scratchFolder();
  writeDesign(folder);
  auto model = WorkspaceModel::create(folder, QtMainExecutor::shared());
  bool loaded = false;
  model->reloadTree([&] { loaded = true; });
  while (!loaded || !model->pins().pinReport.get()) QApplication::processEvents(QEventLoop::AllEvents, 5);
  PinPlannerView view(*model, model->pins(), model->livePins(), model->virtualInputs(), model->projectBoard());
  view.resize(1000, 700);
  view.show();
  QApplication::processEvents();
  // Fetched after the events of show() are handled, so that the layout has set the bar's range.
  auto* bar = view.findChild<QScrollArea*>()->verticalScrollBar();
  std::vector<double> samples;
  for (auto _ : state) {
    // Value 0 is sampled even when the maximum is 0, so `samples` is never empty; `at` relies on
    // that, as size() - 1 would wrap round on an empty vector.
    for (int value = 0; value <= bar->maximum(); value += 3) {
      QElapsedTimer timer;
      timer.start();
      bar->setValue(value);
      // repaint() paints before it returns, where update() would only queue a paint that the timer
      // misses.
      view.repaint();
      samples.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // Back to the top outside the timer; otherwise the first sample of the next iteration would
    // include the jump from the bottom.
    bar->setValue(0);
  }
  std::ranges::sort(samples);
  const auto at = [&](double q) { return samples[std::size_t(q * double(samples.size() - 1))]; };
  state.counters["rows"] = double(view.rows().size());
  state.counters["p50_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
  model->close();
  fs::remove_all(folder);
}
BENCHMARK(ScrollThe500PortPlanner)->Unit(benchmark::kMillisecond)->Iterations(5);

// The live pin view's goal: 300 rows whose live cells follow every
// publication of the pin monitor repaint within one frame (p99 16 ms).
void RepaintThe300RowPlannerAtEachPublication(benchmark::State& state) {
  const fs::path folder = bench::scratchFolder();
  // All 300 ports are placed, so each one has a pin.
  writeDesign(folder, 300, 1);
  auto model = WorkspaceModel::create(folder, QtMainExecutor::shared());
  bool loaded = false;
  model->reloadTree([&] { loaded = true; });
  while (!loaded || !model->pins().pinReport.get()) QApplication::processEvents(QEventLoop::AllEvents, 5);
  PinPlannerView view(*model, model->pins(), model->livePins(), model->virtualInputs(), model->projectBoard());
  view.resize(1100, 900);
  view.show();
  QApplication::processEvents();
  BoundaryRegister reg;
  // The same length as `bits` below. The highest input cell used is 299 * 6 = 1794, inside the
  // register.
  reg.length = 1888;
  std::vector<PinMonitor::Signal> signals;
  for (int i = 0; i < 300; ++i)
    signals.push_back({.name = "p" + std::to_string(i), .pin = "P" + std::to_string(i), .activeLow = i % 5 == 0,
                       .inputCell = i * 6});
  // Lives outside the loop, so the state carries on from one publication to the next instead of
  // starting afresh.
  auto pins = PinMonitor::State::fresh(signals, reg);
  std::vector<bool> bits(1888, false);
  std::vector<double> samples;
  double t = 0;
  for (auto _ : state) {
    for (int publication = 0; publication < 100; ++publication) {
      // Flips bits 0, 7, 14 and so on. Signal i has cell i * 6, which is a multiple of 7 only when
      // i is, so 43 of the 300 signals (p0, p7 up to p294) sit on a flipped bit.
      for (std::size_t i = 0; i < bits.size(); i += 7) bits[i] = !bits[i];
      // Fifty scans of the same bits, with a time that keeps rising by 0.001 each, 0.05 per
      // publication. They run before the timer starts and don't count in the sample.
      for (int scan = 0; scan < 50; ++scan) pins.apply(bits, 1, t += 0.001);
      QElapsedTimer timer;
      timer.start();
      // Publishes a const copy, so the scans applied to `pins` later can't change the state
      // already handed out. Making the copy is part of the timed work.
      model->livePins().pinMonitor->state.set(std::make_shared<const PinMonitor::State>(pins));
      view.repaint();
      samples.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
  }
  std::ranges::sort(samples);
  // Three iterations of 100 publications give 300 samples: at(0.99) reads index 296, the fourth
  // slowest.
  const auto at = [&](double q) { return samples[std::size_t(q * double(samples.size() - 1))]; };
  state.counters["rows"] = double(view.rows().size());
  state.counters["p50_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
  model->close();
  fs::remove_all(folder);
}
BENCHMARK(RepaintThe300RowPlannerAtEachPublication)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace quarnel

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("QUARNEL_TESTING", "1", 1);
  // Has to exist before a benchmark builds a widget, and takes Qt's own options out of argv before
  // the benchmark library reads the rest.
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
