// A tool run's start and end around a small program, /bin/true: as it is
// without a wall, behind the wall in the sandbox this system gives (its
// own processes and a read-only view of the files), and with the seccomp
// filter's refusals in its place. The sandbox adds process and mount
// namespaces, a /proc of the run's own, a bind for each place the run may
// write (here a project with a dozen entries at its root) and a first
// process that reaps the run, started in a copy of this process's memory:
// each case is timed from a process that holds nothing more, and from one
// whose 512 MiB are in use, as a window's may be. A widened run (a trusted
// build's hook, a testbench the project lets write in its folders) is
// timed in a project of 200 and of 2,000 files in 20 folders, writing one
// file in one of them (or a large one, brought back a chunk at a time), or
// in the build folder alone. Without a sandbox, before Landlock 6, a run's
// signals are answered by a supervisor, timed beside Landlock 6's run.

#include "support/ScratchFolder.hpp"
#include "tools/ReadOnlyView.hpp"
#include "tools/Runner.hpp"
#include "tools/WriteWall.hpp"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <sys/resource.h>

#include <vector>

namespace {

using namespace quarnel;

// Each run of `request` timed, in the form pretended before.
void timeRuns(benchmark::State& state, const Runner::Request& request) {
  for (auto _ : state) {
    const auto result = Runner::run(request, nullptr);
    if (!result || !result->succeeded()) state.SkipWithError("the run failed");
  }
  ReadOnlyView::pretendForm(std::nullopt);
}

void runs(benchmark::State& state, bool walled, ReadOnlyView::Form form) {
  const std::vector<char> resident(std::size_t(state.range(0)) << 20, 1);
  auto project = ScratchFolder::make("run-bench").value();
  for (int i = 0; i < 6; ++i) {
    (void)project.writeFile(fmt::format("folder{}/file.v", i), "module m; endmodule\n");
    (void)project.writeFile(fmt::format("file{}.txt", i), "text\n");
  }
  if (walled && form != ReadOnlyView::Form::none && !ReadOnlyView::makes(form)) {
    state.SkipWithError("this system gives a run no read-only view of that form");
    return;
  }
  ReadOnlyView::pretendForm(form);
  Runner::Request request;
  request.executable = "/bin/true";
  request.workingDirectory = project.path();
  if (walled) request.writeWall = WriteWall::around(project.path(), WriteWall::Trusted::no);
  timeRuns(state, request);
}

void unwalled(benchmark::State& state) { runs(state, false, ReadOnlyView::Form::none); }
// Before Landlock 6 a run without a sandbox has its signals answered by a
// supervisor: the second filter, its listener handed over and the thread.
void walledWithTheFilterOnLandlock(benchmark::State& state, int version) {
  if (WriteWall::kernelVersion() < version) {
    state.SkipWithError("this kernel's Landlock is older");
    return;
  }
  WriteWall::pretendKernelVersion(version);
  runs(state, true, ReadOnlyView::Form::none);
  WriteWall::pretendKernelVersion(std::nullopt);
}
void walledWithTheFilterAndTheSignalSupervisor(benchmark::State& state) { walledWithTheFilterOnLandlock(state, 5); }

// A shell sending itself 2,000 signals (kill -0 $$), each answered by the
// supervisor before Landlock 6 and let through by the kernel from it on.
void signals(benchmark::State& state) {
  auto project = ScratchFolder::make("signal-bench").value();
  WriteWall::pretendKernelVersion(int(state.range(0)));
  ReadOnlyView::pretendForm(ReadOnlyView::Form::none);
  Runner::Request request{.executable = "/bin/sh",
                          .arguments = {"-c", "i=0; while [ $i -lt 2000 ]; do kill -0 $$; i=$((i+1)); done"},
                          .workingDirectory = project.path(),
                          .writeWall = WriteWall::around(project.path(), WriteWall::Trusted::no)};
  timeRuns(state, request);
  WriteWall::pretendKernelVersion(std::nullopt);
}
void walledWithTheFilterOnLandlock6(benchmark::State& state) { walledWithTheFilterOnLandlock(state, 6); }
void walledWithTheFilterAlone(benchmark::State& state) { runs(state, true, ReadOnlyView::Form::none); }
void walledInAMountNamespace(benchmark::State& state) { runs(state, true, ReadOnlyView::Form::mountNamespace); }
void walledInAUserNamespace(benchmark::State& state) { runs(state, true, ReadOnlyView::Form::userNamespace); }

void widened(benchmark::State& state, ReadOnlyView::Form form, const char* script) {
  auto project = ScratchFolder::make("widened-bench").value();
  for (int i = 0; i < state.range(0); ++i)
    (void)project.writeFile(fmt::format("folder{}/file{}.v", i % 20, i), "module m; endmodule\n");
  (void)project.writeFile("sim/tb.v", "module tb; endmodule\n");
  if (!ReadOnlyView::makes(form)) {
    state.SkipWithError("this system gives a run no read-only view of that form");
    return;
  }
  ReadOnlyView::pretendForm(form);
  Runner::Request request;
  request.executable = "/bin/sh";
  request.arguments = {"-c", script};
  request.workingDirectory = project.path();
  request.writeWall = WriteWall::around(project.path(), WriteWall::Trusted::yes);
  timeRuns(state, request);
}

constexpr const char* testbenchScript = "echo ran > sim/out.txt";
// A file far larger than a chunk, brought back from the layer.
constexpr const char* largeOutputScript = "head -c 67108864 /dev/zero > sim/large.bin";
void widenedSimulationWritingALargeFile(benchmark::State& state) {
  widened(state, ReadOnlyView::Form::mountNamespace, largeOutputScript);
  // What bringing it back held at most: the whole file where it was read in one piece.
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peakMiB"] = double(usage.ru_maxrss) / 1024;
}
constexpr const char* buildScript = "echo ran > build/out.txt";
void widenedSimulationAsRoot(benchmark::State& state) { widened(state, ReadOnlyView::Form::mountNamespace, testbenchScript); }
void widenedSimulationInAUserNamespace(benchmark::State& state) {
  widened(state, ReadOnlyView::Form::userNamespace, testbenchScript);
}
void trustedBuildAsRoot(benchmark::State& state) { widened(state, ReadOnlyView::Form::mountNamespace, buildScript); }
void trustedBuildInAUserNamespace(benchmark::State& state) { widened(state, ReadOnlyView::Form::userNamespace, buildScript); }

void files(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("files")->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

BENCHMARK(widenedSimulationAsRoot)->Apply(files);
BENCHMARK(widenedSimulationWritingALargeFile)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(widenedSimulationInAUserNamespace)->Apply(files);
BENCHMARK(trustedBuildAsRoot)->Apply(files);
BENCHMARK(trustedBuildInAUserNamespace)->Apply(files);

// The MiB of this process's memory in use.
void resident(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("MiB")->Arg(0)->Arg(512)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

BENCHMARK(unwalled)->Apply(resident);
BENCHMARK(walledWithTheFilterAlone)->Apply(resident);
BENCHMARK(walledWithTheFilterAndTheSignalSupervisor)->Apply(resident);
BENCHMARK(walledWithTheFilterOnLandlock6)->Apply(resident);
BENCHMARK(signals)->ArgName("Landlock")->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(walledInAMountNamespace)->Apply(resident);
BENCHMARK(walledInAUserNamespace)->Apply(resident);

}  // namespace

BENCHMARK_MAIN();
