// Checkpoints of a 5,000-file, 50 MB project: one on an unchanged tree
// (stats only), a first capture (hashing), a revert plan, and the edit
// preview of a 10,000-line file.

#include "agent/CheckpointStore.hpp"
#include "agent/EditPreview.hpp"
#include "support/Files.hpp"
#include "support/Sha256.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

struct Project {
  fs::path root = fs::temp_directory_path() / ("checkpoint-bench-" + std::to_string(::getpid()));
  CheckpointStore store;
  Project() {
    fs::remove_all(root);
    std::string bytes(10000, 'x');
    for (int i = 0; i < 5000; ++i) {
      bytes[0] = char('a' + i % 26);
      bytes[1] = char('a' + i / 26 % 26);
      bytes[2] = char('a' + i / 676);
      const auto folder = root / ("src/d" + std::to_string(i / 100));
      fs::create_directories(folder);
      (void)writeFileAtomically(folder / ("f" + std::to_string(i) + ".v"), bytes);
    }
    store.root = root;
  }
  ~Project() { fs::remove_all(root); }
};

/// CPU time of every thread of the process: the capture runs on several,
/// and a loaded machine stretches its wall time but not this.
double processSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_CheckpointOfAnUnchangedTree(benchmark::State& state) {
  Project project;
  (void)project.store.create({}, Date{});
  for (auto _ : state) benchmark::DoNotOptimize(project.store.create({}, Date{}));
}

void BM_FirstCapture(benchmark::State& state) {
  Project project;
  // Earlier stores are moved aside and deleted at the end: on ext4 without
  // a journal, creating files soon after thousands were deleted scans the
  // deleted inodes, which a project's first capture does not meet.
  std::vector<fs::path> earlier;
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (fs::exists(project.root / ".quarnel")) {
      earlier.push_back(project.root.string() + "-store-" + std::to_string(earlier.size()));
      fs::rename(project.root / ".quarnel", earlier.back());
    }
    state.ResumeTiming();
    const double start = processSeconds();
    benchmark::DoNotOptimize(project.store.create({}, Date{}));
    cpu += processSeconds() - start;
  }
  for (const auto& store : earlier) fs::remove_all(store);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * 50'000'000);
  state.counters["wall_MB_per_s"] = benchmark::Counter(double(state.iterations()) * 50, benchmark::Counter::kIsRate);
  state.counters["all_threads_cpu_ms"] = cpu * 1000 / double(state.iterations());
}

void BM_HashOf10KBFiles(benchmark::State& state) {
  const std::string bytes(10000, 'x');
  for (auto _ : state) benchmark::DoNotOptimize(Sha256::of(bytes));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * 10000);
}

void BM_RevertPlan(benchmark::State& state) {
  Project project;
  (void)project.store.create({}, Date{});
  (void)project.store.recordAfter(1);
  for (auto _ : state) benchmark::DoNotOptimize(project.store.revertPlan(1));
}

void BM_EditPreviewOf10000Lines(benchmark::State& state) {
  std::string before;
  for (int i = 0; i < 10000; ++i) before += "  assign w" + std::to_string(i) + " = a & b;\n";
  auto after = before;
  after.replace(after.find("w5000 "), 6, "w5000x ");
  const EditPreview preview{"top.v", before, after, false};
  for (auto _ : state) benchmark::DoNotOptimize(preview.lines(3));
}

BENCHMARK(BM_CheckpointOfAnUnchangedTree)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FirstCapture)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_HashOf10KBFiles);
BENCHMARK(BM_RevertPlan)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_EditPreviewOf10000Lines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarnel
