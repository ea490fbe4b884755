// Opening a large project: the bounded scan of a folder of 20,000 entries
// and the expansion of the default patterns over it.
#include "project/FolderScanner.hpp"
#include "project/ProjectLayout.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using namespace quarnel;

// src/ with 99 module folders of 200 files each, constraints/ and sim/:
// 20,000 entries in all, folders included.
class GeneratedFolder {
 public:
  GeneratedFolder() {
    std::string pattern = (fs::temp_directory_path() / "quarnel-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    for (int m = 0; m < 99; ++m) {
      const fs::path folder = path_ / "src" / ("m" + std::to_string(m));
      fs::create_directories(folder);
      for (int f = 0; f < 200; ++f) {
        const char* extension = f % 10 == 0 ? ".sv" : f % 50 == 1 ? ".vh" : ".v";
        std::ofstream(folder / ("unit" + std::to_string(f) + extension));
      }
    }
    fs::create_directories(path_ / "constraints");
    for (int c = 0; c < 10; ++c) std::ofstream(path_ / "constraints" / ("pins" + std::to_string(c) + ".pcf"));
    fs::create_directories(path_ / "sim");
    for (int t = 0; t < 88; ++t) std::ofstream(path_ / "sim" / ("unit" + std::to_string(t) + "_tb.v"));
  }
  ~GeneratedFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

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
