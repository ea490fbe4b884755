// Opening Project ▸ Add Core… on a library of 2,000 cores, on the offscreen
// platform: from making the sheet to its first paint of the list (goal
// 100 ms).
#include "library/AddCoreSheet.hpp"
#include "common/ScratchFolder.hpp"
#include "library/LargeLibrary.hpp"
#include "support/QtMainExecutor.hpp"
#include "support/SerialQueue.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

/// Notes when the watched widget has painted.
class PaintWatch final : public QObject {
 public:
  bool painted = false;
  // Returning false lets the event go on to the widget. The flag is set just before the widget
  // handles the paint, but processEvents returns only after that, so the painting itself is still
  // timed.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
};

void OpenTheAddCoreSheetOnTwoThousandCores(benchmark::State& state) {
  const fs::path folder = bench::scratchFolder();
  std::ofstream(folder / "p.quarnel")
      << R"({"schema":1,"name":"p","target":{"family":"ice40","device":"hx8k","package":"ct256"},"top":"top"})";
  // The executor is a shared object that this pointer must not delete, hence the empty deleter.
  auto main = std::shared_ptr<Executor>(&QtMainExecutor::shared(), [](Executor*) {});
  auto store = LibraryStore::make(main, std::make_shared<SerialQueue>("bench"),
                                  [](std::stop_token) { return std::optional(bench::largeLibrary()); });
  WorkspaceModel::Services services;
  services.coreLibrary = [store] { return store->library(); };
  auto model = WorkspaceModel::create(folder, QtMainExecutor::shared(), services);
  // The reload finishes through the event loop, so the loop below must keep processing events;
  // waiting without doing so would never end. It also waits for the project itself, which the
  // sheet's projectCores call relies on.
  bool loaded = false;
  model->reloadTree([&] { loaded = true; });
  while (!loaded || !model->project.get()) QApplication::processEvents(QEventLoop::AllEvents, 5);
  QWidget window;
  window.resize(1000, 700);
  window.show();
  QApplication::processEvents();
  std::size_t listed = 0;
  for (auto _ : state) {
    // Started before the sheet is constructed, so building it counts as well as showing it.
    QElapsedTimer timer;
    timer.start();
    AddCoreSheet sheet(model, model->projectCores(), *store, &window);
    PaintWatch watch;
    // An item view paints its rows on its viewport, so the filter goes there and not on the list.
    // It is installed before show so that the first paint cannot be missed.
    sheet.list()->viewport()->installEventFilter(&watch);
    sheet.show();
    while (!watch.painted) QApplication::processEvents(QEventLoop::AllEvents, 1);
    // Manual time is given in seconds. Destroying the watch and the sheet at the end of the
    // iteration falls outside it.
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    listed = sheet.results().size();
  }
  state.counters["cores"] = double(listed);
  model->close();
  fs::remove_all(folder);
}
BENCHMARK(OpenTheAddCoreSheetOnTwoThousandCores)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace
}  // namespace quarnel

// Written out in place of BENCHMARK_MAIN because widgets need a QApplication first. The
// environment is set before that, as Qt reads the platform name when the application is made. A
// platform chosen by the caller is kept (overwrite 0), while the testing flag is forced (overwrite
// 1).
int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("QUARNEL_TESTING", "1", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
