// A tool run's start and end around a small program, /bin/true: as it is
// without a wall, behind the wall with the read-only view of the files
// this system gives, and with the seccomp filter's refusals in its place.
// The view adds a mount namespace and a bind for each place the run may
// write (here a project with a dozen entries at its root).

#include "support/ScratchFolder.hpp"
#include "tools/ReadOnlyView.hpp"
#include "tools/Runner.hpp"
#include "tools/WriteWall.hpp"

#include <benchmark/benchmark.h>

#include <fmt/format.h>


namespace {

using namespace quarnel;

void runs(benchmark::State& state, bool walled, ReadOnlyView::Form form) {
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
  for (auto _ : state) {
    const auto result = Runner::run(request, nullptr);
    if (!result || !result->succeeded()) state.SkipWithError("the run failed");
  }
  ReadOnlyView::pretendForm(std::nullopt);
}

void unwalled(benchmark::State& state) { runs(state, false, ReadOnlyView::Form::none); }
void walledWithTheFilterAlone(benchmark::State& state) { runs(state, true, ReadOnlyView::Form::none); }
void walledInAMountNamespace(benchmark::State& state) { runs(state, true, ReadOnlyView::Form::mountNamespace); }
void walledInAUserNamespace(benchmark::State& state) { runs(state, true, ReadOnlyView::Form::userNamespace); }

BENCHMARK(unwalled)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(walledWithTheFilterAlone)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(walledInAMountNamespace)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(walledInAUserNamespace)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
