// The project window on the example: from making the window to its first
// paint with the folder's tree (goal: 1 s), and the longest pause of the
// GUI thread's 10 ms heartbeat while the folder watcher takes a burst of
// 10,000 changes (goal: under 50 ms). Runs on the offscreen platform.
#include "common/ThreadTime.hpp"
#include "common/ScratchFolder.hpp"
#include "window/ProjectWindow.hpp"
#include "window/ProjectWindows.hpp"
#include "window/WorkspaceView.hpp"
#include "console/ConsoleView.hpp"
#include "navigator/FolderTreeView.hpp"
#include "navigator/Navigator.hpp"
#include "support/QtMainExecutor.hpp"
#include "window/FileTreeModel.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QAbstractItemModel>
#include <QTreeView>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <filesystem>
#include <fstream>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

fs::path copyOfExample() {
  const fs::path folder = bench::scratchFolder();
  fs::copy(fs::path(QUARNEL_EXAMPLES) / "ice40-blinky", folder / "ice40-blinky", fs::copy_options::recursive);
  return folder / "ice40-blinky";
}

template <class Done>
void waitFor(Done done) {
  while (!done()) QTest::qWait(1);
}

void ProjectWindowFirstPaint(benchmark::State& state) {
  const auto folder = copyOfExample();
  for (auto _ : state) {
    auto* window = ProjectWindows::shared().open(QString::fromStdString(folder.string()));
    waitFor([&] { return window->workspace()->navigator()->folderView()->files()->rowCount() > 0; });
    window->repaint();
    state.PauseTiming();
    delete window;
    QApplication::processEvents();
    state.ResumeTiming();
  }
  fs::remove_all(folder.parent_path());
}
BENCHMARK(ProjectWindowFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

void HeartbeatDuringWatcherBurst(benchmark::State& state) {
  const auto folder = copyOfExample();
  auto* window = ProjectWindows::shared().open(QString::fromStdString(folder.string()));
  waitFor([&] { return window->workspace()->navigator()->folderView()->files()->rowCount() > 0; });
  QTest::qWait(300);  // the watcher starts once the tree is in
  for (auto _ : state) {
    // Wall time between beats says how long the loop stalled; the GUI
    // thread's own processor time says how much of that was its work
    // rather than waiting for a processor on a loaded machine.
    QElapsedTimer sinceBeat;
    qint64 longest = 0;
    double longestCpu = 0;
    double mostCpu = 0;
    double lastCpu = bench::threadMilliseconds();
    const double firstCpu = lastCpu;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
      const qint64 wall = sinceBeat.restart();
      const double cpu = bench::threadMilliseconds();
      if (wall > longest) {
        longest = wall;
        longestCpu = cpu - lastCpu;
      }
      mostCpu = std::max(mostCpu, cpu - lastCpu);
      lastCpu = cpu;
    });
    sinceBeat.start();
    heartbeat.start(10);
    // Another program makes the changes; the GUI thread only runs its loop.
    std::atomic<bool> written{false};
    std::thread writer([&] {
      for (int i = 0; i < 10000; ++i) std::ofstream(folder / "src" / ("f" + std::to_string(i) + ".v"));
      written = true;
    });
    waitFor([&] { return written.load(); });
    writer.join();
    QTest::qWait(1500);
    state.counters["longestPauseMs"] = double(longest);
    state.counters["longestPauseCpuMs"] = longestCpu;
    state.counters["mostCpuBetweenBeatsMs"] = mostCpu;
    state.counters["guiCpuMs"] = bench::threadMilliseconds() - firstCpu;
  }
  delete window;
  fs::remove_all(folder.parent_path());
}
BENCHMARK(HeartbeatDuringWatcherBurst)->Unit(benchmark::kMillisecond)->Iterations(1);

// The console path, parser and view: lines of a yosys-sized log appended
// in tool-sized chunks and shown (goal: 200,000 lines a second).
void ConsoleLines(benchmark::State& state) {
  std::string chunk;
  for (int i = 0; i < 100; ++i)
    chunk += fmt::format("\x1b[1m{}.{}\x1b[0m Executing PROC_CLEAN pass (remove empty switches from decision trees).\n", i, i);
  std::int64_t lines = 0;
  for (auto _ : state) {
    ConsoleModel console;
    ConsoleView view(console);
    for (int i = 0; i < 1500; ++i) {  // 150,000 lines
      console.append(chunk);
      if (i % 10 == 0) view.refresh();
    }
    do view.refresh();
    while (view.shownRuns() < console.buffer().runs().size());
    lines += 150'000;
  }
  state.counters["lines/s"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(ConsoleLines)->Unit(benchmark::kMillisecond)->Iterations(3);

// A 150,000-line log appended at once: from the tool's end to the last
// line on screen (goal: 1 s), and the longest single update (the event
// loop's longest stall, goal: 50 ms).
void ConsoleLogShownAfterTheTool(benchmark::State& state) {
  for (auto _ : state) {
    ConsoleModel console;
    ConsoleView view(console);
    view.resize(800, 300);
    view.show();
    for (int i = 0; i < 150'000; ++i) console.append(fmt::format("Warning: wire {} is unused.\n", i));
    QElapsedTimer shown;
    shown.start();
    qint64 longest = 0;
    while (view.shownRuns() < console.buffer().runs().size()) {
      QElapsedTimer one;
      one.start();
      view.refresh();
      longest = std::max(longest, one.elapsed());
      QApplication::processEvents();
    }
    state.counters["shownMs"] = double(shown.elapsed());
    state.counters["longestUpdateMs"] = double(longest);
  }
}
BENCHMARK(ConsoleLogShownAfterTheTool)->Unit(benchmark::kMillisecond)->Iterations(1);

// The Files tab over a 20,000-node folder: a new tree to the first paint
// (goal: 200 ms).
void FolderTreeDisplay(benchmark::State& state) {
  const fs::path root = bench::scratchFolder();
  auto model = WorkspaceModel::create(root, QtMainExecutor::shared());
  FileNode tree{root, true, std::vector<FileNode>{}};
  for (int folder = 0; folder < 200; ++folder) {
    FileNode sub{root / fmt::format("d{}", folder), true, std::vector<FileNode>{}};
    for (int file = 0; file < 99; ++file) sub.children->push_back({sub.url / fmt::format("f{}.v", file), false, {}});
    tree.children->push_back(std::move(sub));
  }
  FolderTreeView view(*model, model->files(), model->generatedBlocks(), model->simulation());
  view.resize(300, 800);
  view.show();
  for (auto _ : state) {
    model->tree.set(std::nullopt);
    QElapsedTimer timer;
    timer.start();
    model->tree.set(tree);
    view.repaint();
    state.counters["displayMs"] = double(timer.elapsed());
  }
  model->close();
  fs::remove_all(root);
}
BENCHMARK(FolderTreeDisplay)->Unit(benchmark::kMillisecond)->Iterations(5);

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
