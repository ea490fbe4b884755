// How long after a burst of changes the folder watcher's batches have all
// reached their consumer (goal: 0.5 s after the burst ends).
#include "support/FolderWatcher.hpp"
#include "support/SerialQueue.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <unistd.h>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each iteration watches a fresh temporary folder, creates the files, waits until batches stop and
// reports the time from the last file's creation to the last batch.
void FolderWatcherBurst(benchmark::State& state) {
  const int changes = int(state.range(0));
  for (auto _ : state) {
    // mkdtemp replaces the X's in place, so the string must be writable and holds the real path
    // afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "quarnel-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    // Declared before the watcher, so the folder is removed only after the watcher is gone.
    struct Folder {
      std::filesystem::path root;
      const std::filesystem::path& path() const { return root; }
      ~Folder() { std::filesystem::remove_all(root); }
    } folder{pattern};
    SerialQueue deliver("bench.deliver");
    std::atomic<std::int64_t> lastBatch{0};
    std::atomic<std::size_t> events{0};
    // C++ has no zero-length arrays, so this holds one element and the span takes none of it.
    constexpr std::string_view none[] = {""};
    auto watcher = FolderWatcher::start(folder.path(), 150ms, deliver,
                                        [&](std::vector<FolderWatcher::Event> batch) {
                                          events += batch.size();
                                          lastBatch = Clock::now().time_since_epoch().count();
                                        },
                                        std::span(none, 0));
    for (int i = 0; i < changes; ++i) std::ofstream(folder.path() / ("f" + std::to_string(i)));
    const auto burstEnd = Clock::now();
    // Quiet for a second: every batch has come.
    for (auto seen = lastBatch.load();; seen = lastBatch.load()) {
      // A batch arriving during the sleep starts another full second of waiting.
      std::this_thread::sleep_for(1s);
      if (lastBatch.load() == seen) break;
    }
    const auto last = Clock::time_point(Clock::duration(lastBatch.load()));
    // A burst ending at 2.0 s with its last batch at 2.3 s counts as 300 ms; the quiet second
    // stays out.
    state.SetIterationTime(std::chrono::duration<double>(last - burstEnd).count());
    state.counters["events"] = double(events.load());
    watcher->stop();
  }
}
BENCHMARK(FolderWatcherBurst)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace quarnel
