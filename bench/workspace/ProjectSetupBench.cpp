// Set Up as Project on a folder of many one-module files, as the window
// does it: the survey on a worker, the model's settle on the main thread,
// then every question the sheet asks once it shows what the folder reads.
// The figure is the process's processor time; `window` is the main thread's
// share, which the sheet feels. Goal: 40,000 files within 2 s.
#include "packs/BoardScanner.hpp"
#include "support/Executor.hpp"
#include "support/UserFolders.hpp"
#include "workspace/ProjectSetupModel.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <benchmark/benchmark.h>

#include <ctime>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>

#include <stdlib.h>

namespace {

namespace fs = std::filesystem;
using namespace quarnel;
using namespace std::chrono_literals;

// src/ holds `count` files of one module each, none instantiating
// another, so that every module could be the top; two pin files name the
// ports they share.
class ModuleFolder {
 public:
  explicit ModuleFolder(int count) {
    std::string pattern = (fs::temp_directory_path() / "quarnel-setup-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = fs::path(pattern) / "modules";
    fs::create_directories(path_ / "src");
    for (int i = 0; i < count; ++i) {
      const auto name = "unit" + std::to_string(i);
      std::ofstream(path_ / "src" / (name + ".v"))
          << "module " << name << "(input clk, input [7:0] a, output reg [7:0] y);\n"
          << "  always @(posedge clk) y <= a + 8'd1;\nendmodule\n";
    }
    std::ofstream(path_ / "pins.pcf") << "set_io clk 35\nset_io a[0] 4\nset_io y[0] 39\n";
    std::ofstream(path_ / "other.pcf") << "set_io clk 35\nset_io led 11\n";
  }
  ~ModuleFolder() { fs::remove_all(path_.parent_path()); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

const ModuleFolder& folderOf(int count) {
  static std::map<int, std::unique_ptr<ModuleFolder>> made;
  auto& folder = made[count];
  if (!folder) folder = std::make_unique<ModuleFolder>(count);
  return *folder;
}

std::shared_ptr<const BoardLibrary> shippedBoards() {
  BoardScanner::Locations locations;
  locations.builtInPacks = {resourcesFolder() / "packs" / "quarnel.boards"};
  return std::make_shared<const BoardLibrary>(BoardScanner::scan(locations).library);
}

double threadSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Runs the main executor's work until `done`, answering the main thread's
// processor time spent on it.
double pumpUntil(ManualExecutor& main, const std::function<bool()>& done) {
  double spent = 0;
  while (!done()) {
    const auto start = threadSeconds();
    const auto ran = main.runPending();
    spent += threadSeconds() - start;
    if (ran == 0) std::this_thread::sleep_for(100us);
  }
  return spent;
}

// What the sheet's refresh asks of the model.
void askAsTheSheetDoes(const ProjectSetupModel& model) {
  benchmark::DoNotOptimize(model.canSetUp());
  benchmark::DoNotOptimize(model.topProblem());
  benchmark::DoNotOptimize(model.topQuestion());
  benchmark::DoNotOptimize(model.topReason());
  benchmark::DoNotOptimize(model.partNote());
  benchmark::DoNotOptimize(model.frequencyNote());
  benchmark::DoNotOptimize(model.reading());
  benchmark::DoNotOptimize(model.surveyError());
}

void settingUpAFolderOfModules(benchmark::State& state) {
  const auto& folder = folderOf(int(state.range(0)));
  const auto& database = DeviceDatabase::shared();
  if (!database) return state.SkipWithError("no device database");
  const auto boards = shippedBoards();
  ManualExecutor main;
  WorkspaceModel::Services services;
  services.boards = [boards] { return boards; };
  const auto workspace = WorkspaceModel::create(folder.path(), main, std::move(services));
  bool loaded = false;
  workspace->reloadTree([&] { loaded = true; });
  pumpUntil(main, [&] { return loaded; });
  double window = 0;
  std::size_t candidates = 0;
  for (auto _ : state) {
    ProjectSetupModel model(*workspace, *database, boards);
    const auto start = threadSeconds();
    pumpUntil(main, [&] { return !model.isReading.get(); });
    askAsTheSheetDoes(model);
    window += threadSeconds() - start;
    candidates = model.topCandidates().size();
  }
  workspace->close();
  state.counters["window"] = benchmark::Counter(window, benchmark::Counter::kAvgIterations);
  state.counters["candidates"] = double(candidates);
}
BENCHMARK(settingUpAFolderOfModules)
    ->Arg(2'500)
    ->Arg(10'000)
    ->Arg(40'000)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
