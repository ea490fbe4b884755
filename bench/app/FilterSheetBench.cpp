// The filter form's speed goal on the offscreen platform: an edit of the
// design reaches the redrawn response plot within one frame (p99 16 ms)
// while yosys estimates an earlier request in the background.
#include "common/ScratchFolder.hpp"
#include "common/ThreadTime.hpp"
#include "generators/FilterSheet.hpp"
#include "generators/NumberField.hpp"
#include "support/QtMainExecutor.hpp"
#include "workspace/FiltersModel.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>
#include <thread>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

void EditToReplotWhileYosysEstimates(benchmark::State& state) {
  const fs::path folder = bench::scratchFolder();
  fs::create_directories(folder / "src");
  std::ofstream(folder / "p.quarnel")
      << R"({"schema":1,"name":"p","target":{"family":"ice40","device":"hx8k","package":"ct256"},"top":"top"})";
  std::ofstream(folder / "src/top.v") << "module top(input clk); endmodule\n";
  // The installed yosys, as a user's Debian has it.
  WorkspaceModel::Services services;
  services.makeResolver = [] {
    ToolResolver resolver;
    resolver.pathFolders = {"/usr/bin"};
    return resolver;
  };
  auto model = WorkspaceModel::create(folder, QtMainExecutor::shared(), services);
  bool loaded = false;
  model->reloadTree([&] { loaded = true; });
  while (!loaded || !model->project.get()) QApplication::processEvents(QEventLoop::AllEvents, 5);
  auto* sheet = new FilterSheet(model, model->filters(), model->generatedBlocks(), model->projectBoard(),
                                model->filters().newFilterRequest(), nullptr);
  sheet->resize(640, 1000);
  sheet->show();
  // The first check, with its plot, before timing starts.
  while (!sheet->check()) QApplication::processEvents(QEventLoop::AllEvents, 5);
  if (!sheet->check()->cost || !*sheet->check()->cost) return state.SkipWithError("yosys didn't measure the filter");
  auto* frequency = sheet->field("Frequency")->edit();
  std::vector<double> samples;
  std::vector<double> repaints;
  std::vector<double> chart;
  std::vector<double> cpu;  // the GUI thread's own time: what a loaded machine stretches least
  int edits = 0;
  for (auto _ : state) {
    // A check starts 350 ms after the last edit and runs yosys; the edits
    // below land while it does.
    const QString first = QString::number(900 + (++edits % 200));
    frequency->setText(first);
    Q_EMIT frequency->textEdited(first);
    const auto started = std::chrono::steady_clock::now() + std::chrono::milliseconds(360);
    while (std::chrono::steady_clock::now() < started || !sheet->isChecking()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      QApplication::processEvents();
    }
    for (int i = 0; i < 20; ++i) {
      QElapsedTimer timer;
      timer.start();
      const double cpuStart = bench::threadMilliseconds();
      // Every other edit switches between a low-pass and a low shelf,
      // whose level axis differs: the curves are drawn again at once.
      if (i % 2) {
        const int index = sheet->responseBox()->currentIndex() == 0 ? 5 : 0;
        sheet->responseBox()->setCurrentIndex(index);
        Q_EMIT sheet->responseBox()->activated(index);
      } else {
        const QString text = QString::number(900 + (++edits % 200));
        frequency->setText(text);
        Q_EMIT frequency->textEdited(text);
      }
      // The edit's layout, the chart's scene and the painting of what
      // changed each take a turn of the event loop.
      for (int turn = 0; turn < 3; ++turn) QApplication::processEvents();
      samples.push_back(double(timer.nsecsElapsed()) / 1e6);
      cpu.push_back(bench::threadMilliseconds() - cpuStart);
      // The whole sheet painted anew, for comparison.
      timer.restart();
      sheet->repaint();
      repaints.push_back(double(timer.nsecsElapsed()) / 1e6);
      timer.restart();
      qobject_cast<QAbstractScrollArea*>(sheet->plot()->widget())->viewport()->repaint();
      chart.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
  }
  const auto at = [](std::vector<double> values, double q) {
    std::ranges::sort(values);
    return values[std::size_t(q * double(values.size() - 1))];
  };
  state.counters["edits"] = double(samples.size());
  state.counters["p50_ms"] = at(samples, 0.5);
  state.counters["p90_ms"] = at(samples, 0.9);
  state.counters["p99_ms"] = at(samples, 0.99);
  state.counters["cpu_p50_ms"] = at(cpu, 0.5);
  state.counters["cpu_p99_ms"] = at(cpu, 0.99);
  state.counters["whole_repaint_p99_ms"] = at(repaints, 0.99);
  state.counters["chart_repaint_p50_ms"] = at(chart, 0.5);
  delete sheet;
  model->close();
  fs::remove_all(folder);
}
BENCHMARK(EditToReplotWhileYosysEstimates)->Unit(benchmark::kMillisecond)->Iterations(10);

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
