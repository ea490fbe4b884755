// The agent host's two goals: switching the server on until the endpoint
// file is on disk (50 ms), and a second project_info on a project of 1,000
// files (p50 under 20 ms; the versions are cached, no tool runs).

#include "agenthost/AgentHost.hpp"
#include "project/ProjectFile.hpp"
#include "project/ProjectLayout.hpp"
#include "support/Files.hpp"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <thread>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// Creates the folder and deletes it with its contents at the end of the benchmark function, so
// each repetition starts with an empty one.
struct Scratch {
  fs::path path = fs::temp_directory_path() / ("quarnel-agenthost-bench-" + std::to_string(::getpid()));
  Scratch() { fs::create_directories(path); }
  ~Scratch() { fs::remove_all(path); }
};

// Makes the calling thread the host's main thread: it runs the queued tasks until one of them sets
// `done`. The flag is a plain bool, so it has to be set by a task run here and not by another
// thread. If the callback never comes, this doesn't return. When nothing was queued it yields, to
// let the threads that will post get on.
void pumpUntil(ManualExecutor& main, const bool& done) {
  while (!done)
    if (main.runPending() == 0) std::this_thread::yield();
}

AgentHost::Services servicesIn(const fs::path& folder, std::shared_ptr<ManualExecutor> main) {
  AgentHost::Services s;
  s.mainThread = std::move(main);
  s.endpointLocation = folder / "run" / "mcp-endpoint.json";
  s.workspaces = [] { return std::vector<std::shared_ptr<WorkspaceModel>>{}; };
  s.home = folder;
  s.instructions = "";
  return s;
}

void switchOnUntilTheEndpointFileIsWritten(benchmark::State& state) {
  Scratch scratch;
  auto main = std::make_shared<ManualExecutor>();
  auto host = AgentHost::create(servicesIn(scratch.path, main));
  host->serverDescription();  // the catalog is built once per process
  for (auto _ : state) {
    bool done = false;
    host->startServer([&] { done = true; });
    pumpUntil(*main, done);
    // The start callback alone doesn't prove the goal, so the file itself is looked for as well.
    if (!fs::exists(host->endpointLocation())) state.SkipWithError("no endpoint file");
    state.PauseTiming();
    host->stopServer();
    state.ResumeTiming();
  }
}
// One iteration per repetition makes each of the 20 repetitions a first start of a new host. The
// statistic therefore sees 20 single starts.
BENCHMARK(switchOnUntilTheEndpointFileIsWritten)->Unit(benchmark::kMillisecond)->Repetitions(20)->Iterations(1)
    ->ComputeStatistics("p50", [](const std::vector<double>& v) {
      // The input is const and nth_element reorders, hence the copy. With 20 values the index is
      // 10, the eleventh smallest, and not the mean of the middle two.
      auto copy = v;
      std::nth_element(copy.begin(), copy.begin() + copy.size() / 2, copy.end());
      return copy[copy.size() / 2];
    });

void secondProjectInfoOnAThousandFiles(benchmark::State& state) {
  Scratch scratch;
  const auto folder = scratch.path / "big";
  for (int i = 0; i < 1000; ++i) {
    // Spreads the files over ten folders of 100 each: f437.v goes to m4.
    const auto sub = folder / "src" / ("m" + std::to_string(i / 100));
    fs::create_directories(sub);
    (void)writeFileAtomically(sub / ("f" + std::to_string(i) + ".v"), "module m" + std::to_string(i) + "; endmodule\n");
  }
  if (auto saved = ProjectFile::save(Project::newProject("Big", {"ice40", "up5k", "sg48", std::nullopt},
                                                        ConstraintFormat::pcf, "top", std::nullopt),
                                    folder / "big.quarnel");
      !saved) {
    state.SkipWithError(saved.error().message().c_str());
    return;
  }
  auto main = std::make_shared<ManualExecutor>();
  auto services = servicesIn(scratch.path, main);
  services.database = DeviceDatabase::shared() ? &*DeviceDatabase::shared() : nullptr;
  auto host = AgentHost::create(services);
  // Turns the asynchronous query into a blocking one. A failed result sets `done` as well,
  // otherwise the pump would go on forever.
  const auto call = [&] {
    bool done = false;
    host->projectInfo(MCPToolContext{folder}, [&](MCPTool::Result result) {
      if (!result) state.SkipWithError(result.error().message().c_str());
      done = true;
    });
    pumpUntil(*main, done);
  };
  call();  // the first call probes the tools
  if (state.range(0) == 0) {
    for (auto _ : state) call();
  } else {
    // The folder scan alone, to see its share.
    const auto project = ProjectFile::load(folder / "big.quarnel")->project;
    for (auto _ : state) benchmark::DoNotOptimize(ProjectLayout::files(project, folder));
  }
}
// Here the p50 is the median of five repetitions, each already a mean over its iterations, and not
// the median of single calls. Argument 0 times the whole answer and 1 the folder scan.
BENCHMARK(secondProjectInfoOnAThousandFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ComputeStatistics("p50", [](const std::vector<double>& v) {
      auto copy = v;
      std::nth_element(copy.begin(), copy.begin() + copy.size() / 2, copy.end());
      return copy[copy.size() / 2];
    });

}  // namespace
}  // namespace quarnel

BENCHMARK_MAIN();
