// Opening a large project: the bounded scan of a folder of 20,000 entries
// and the expansion of the default patterns over it.
#include "project/FolderScanner.hpp"
#include "project/ProjectLayout.hpp"
#include "project/GeneratedFolder.hpp"

#include <benchmark/benchmark.h>


namespace {

namespace fs = std::filesystem;
using namespace quarnel;
using quarnel::bench::GeneratedFolder;

const GeneratedFolder& folder() {
  static const GeneratedFolder generated;
  return generated;
}

Project defaultProject() {
  return Project::newProject("bench", DeviceTarget{"ice40", "up5k", {}, {}}, ConstraintFormat::pcf, "top",
                             std::nullopt);
}

void expandDefaults(const Project& project, const std::vector<std::string>& paths) {
  std::vector<std::string> missing;
  benchmark::DoNotOptimize(ProjectLayout::expand(project.sources, paths, folder().path(), missing));
  benchmark::DoNotOptimize(ProjectLayout::expand(project.constraints, paths, folder().path(), missing));
  benchmark::DoNotOptimize(ProjectLayout::expand(project.simulation->testbenches, paths, folder().path(), missing));
}

void scanning(benchmark::State& state) {
  folder();  // made once, before any timing
  for (auto _ : state) benchmark::DoNotOptimize(FolderScanner::scan(folder().path()));
}
BENCHMARK(scanning)->Unit(benchmark::kMillisecond);

void scanningAndExpanding(benchmark::State& state) {
  const auto project = defaultProject();
  for (auto _ : state) {
    const auto scan = FolderScanner::scan(folder().path());
    expandDefaults(project, ProjectLayout::filePaths(scan->root));
  }
}
BENCHMARK(scanningAndExpanding)->Unit(benchmark::kMillisecond);

void expandingOnly(benchmark::State& state) {
  const auto project = defaultProject();
  const auto paths = ProjectLayout::filePaths(FolderScanner::scan(folder().path())->root);
  for (auto _ : state) expandDefaults(project, paths);
}
BENCHMARK(expandingOnly)->Unit(benchmark::kMillisecond);

// The whole file lists, include folders from the headers included.
void projectFiles(benchmark::State& state) {
  const auto project = defaultProject();
  for (auto _ : state) benchmark::DoNotOptimize(ProjectLayout::files(project, folder().path()));
}
BENCHMARK(projectFiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
