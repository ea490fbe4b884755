// The project window on the example: from making the window to its first
// paint with the folder's tree (goal: 1 s), and the longest pause of the
// GUI thread's 10 ms heartbeat while the folder watcher takes a burst of
// 10,000 changes (goal: under 50 ms). Runs on the offscreen platform.
#include "window/ProjectWindow.hpp"
#include "window/ProjectWindows.hpp"
#include "window/WorkspaceView.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QAbstractItemModel>
#include <QTreeView>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

fs::path copyOfExample() {
  std::string pattern = (fs::temp_directory_path() / "quarnel-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  fs::copy(fs::path(QUARNEL_EXAMPLES) / "ice40-blinky", fs::path(pattern) / "ice40-blinky", fs::copy_options::recursive);
  return fs::path(pattern) / "ice40-blinky";
}

template <class Done>
void waitFor(Done done) {
  while (!done()) QTest::qWait(1);
}

void ProjectWindowFirstPaint(benchmark::State& state) {
  const auto folder = copyOfExample();
  for (auto _ : state) {
    auto* window = ProjectWindows::shared().open(QString::fromStdString(folder.string()));
    waitFor([&] { return window->workspace()->navigator()->model()->rowCount() > 0; });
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
  waitFor([&] { return window->workspace()->navigator()->model()->rowCount() > 0; });
  QTest::qWait(300);  // the watcher starts once the tree is in
  for (auto _ : state) {
    QElapsedTimer sinceBeat;
    qint64 longest = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
      longest = std::max(longest, sinceBeat.restart());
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
  }
  delete window;
  fs::remove_all(folder.parent_path());
}
BENCHMARK(HeartbeatDuringWatcherBurst)->Unit(benchmark::kMillisecond)->Iterations(1);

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
