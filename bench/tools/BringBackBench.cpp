// A widened run's files brought back into its project, from the request to
// the reaped end, beside the same script run raw (no wall, writing in the
// project itself): 1, 100 and 2,000 small files and one file of 200 MiB, in
// a project that holds nothing else or 10,000 files beside them in 100
// folders, as root (the layer in a mount namespace) and in a user
// namespace. What it costs beyond the raw run is the layer's making and
// ending, the overlay's own cost of each write, and the bring-back:
// judging what the run touched, staging each file beside its place, one
// sync, the renames, which is also timed alone.

#include "support/FolderBoundary.hpp"
#include "support/ScratchFolder.hpp"
#include "tools/ProjectLayer.hpp"
#include "tools/ReadOnlyView.hpp"
#include "tools/Runner.hpp"
#include "tools/WriteWall.hpp"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>

namespace {

using namespace quarnel;

enum class Way { raw, root, user };

// Files the run writes: a count of small ones, or 0 for one of 200 MiB.
std::string scriptFor(std::int64_t files) {
  if (files == 0) return "head -c 209715200 /dev/zero > sim/large.bin";
  return fmt::format("mkdir -p sim/out; i=0; while [ $i -lt {} ]; do echo $i > sim/out/f$i.txt; i=$((i+1)); done", files);
}

void bringBack(benchmark::State& state, Way way) {
  auto project = ScratchFolder::make("bring-back-bench").value();
  for (std::int64_t i = 0; i < state.range(1); ++i)
    (void)project.writeFile(fmt::format("lib{}/file{}.v", i % 100, i), "module m; endmodule\n");
  (void)project.writeFile("sim/tb.v", "module tb; endmodule\n");
  (void)project.writeFile("build/.made", "");
  const auto form = way == Way::user ? ReadOnlyView::Form::userNamespace : ReadOnlyView::Form::mountNamespace;
  if (way != Way::raw && !ReadOnlyView::makes(form)) {
    state.SkipWithError("this system gives a run no read-only view of that form");
    return;
  }
  ReadOnlyView::pretendForm(form);
  Runner::Request request{.executable = "/bin/sh", .arguments = {"-c", scriptFor(state.range(0))},
                          .workingDirectory = project.path()};
  if (way != Way::raw) {
    request.writeWall = WriteWall::around(project.path(), WriteWall::Trusted::yes);
    if (request.writeWall->trusted != WriteWall::Trusted::yes) {
      state.SkipWithError("this system gives a run no layer of that form");
      ReadOnlyView::pretendForm(std::nullopt);
      return;
    }
  }
  for (auto _ : state) {
    std::string errors;
    const auto result = Runner::run(request, [&](const Runner::Line& line) { errors += line.text + "\n"; });
    if (!result || !result->succeeded() || !errors.empty()) state.SkipWithError(("the run failed: " + errors).c_str());
  }
  ReadOnlyView::pretendForm(std::nullopt);
}

// The bring-back alone, of small files laid in a layer's upper folder as a
// run leaves them, beside 0 or 10,000 files: its cost for each file.
void bringBackAlone(benchmark::State& state) {
  auto project = ScratchFolder::make("bring-back-bench").value();
  for (std::int64_t i = 0; i < state.range(1); ++i)
    (void)project.writeFile(fmt::format("lib{}/file{}.v", i % 100, i), "module m; endmodule\n");
  (void)project.writeFile("sim/tb.v", "module tb; endmodule\n");
  for (auto _ : state) {
    state.PauseTiming();
    auto layer = ProjectLayer::over(project.path(), "bench");
    const FolderBoundary upper(layer->folders.front().upper);
    for (std::int64_t i = 0; i < state.range(0); ++i) (void)upper.writeFile(fmt::format("sim/out/f{}.txt", i), "1\n");
    layer->waitForItsStart();
    state.ResumeTiming();
    const auto outcome = layer->bringBack();
    if (!outcome.copies.empty() || outcome.heldApart) state.SkipWithError("the files didn't come back");
  }
  state.counters["perFile"] = benchmark::Counter(double(state.iterations() * state.range(0)),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void raw(benchmark::State& state) { bringBack(state, Way::raw); }
void widenedAsRoot(benchmark::State& state) { bringBack(state, Way::root); }
void widenedInAUserNamespace(benchmark::State& state) { bringBack(state, Way::user); }

void cases(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"files", "beside"})->Unit(benchmark::kMillisecond)->UseRealTime();
  for (const std::int64_t beside : {0, 10000})
    for (const std::int64_t files : {1, 100, 2000, 0}) benchmark->Args({files, beside});
}

BENCHMARK(bringBackAlone)
    ->ArgNames({"files", "beside"})
    ->Args({100, 0})
    ->Args({2000, 0})
    ->Args({2000, 10000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(raw)->Apply(cases);
BENCHMARK(widenedAsRoot)->Apply(cases);
BENCHMARK(widenedInAUserNamespace)->Apply(cases);

}  // namespace

BENCHMARK_MAIN();
