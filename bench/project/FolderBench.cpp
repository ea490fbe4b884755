// Opening a large project: the bounded scan of a folder of 20,000 entries
// and the expansion of the default patterns over it.
#include "project/FolderScanner.hpp"
#include "project/ProjectLayout.hpp"
#include "project/GeneratedFolder.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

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

// A system on chip of 400 sources of about 3 KB, one in ten defining a
// macro that the next nine use, listed by the default patterns: every file
// is read once to learn the reading order.
class MacroFolder {
 public:
  MacroFolder() {
    std::string pattern = (fs::temp_directory_path() / "quarnel-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    fs::create_directories(path_ / "src");
    std::string body;
    for (int line = 0; line < 80; ++line) body += "  assign w" + std::to_string(line) + " = a & b; // a comment\n";
    for (int f = 0; f < 400; ++f) {
      // Users sort before their definers by name, so the order must change.
      const int group = f / 10;
      const bool defines = f % 10 == 9;
      std::ofstream out(path_ / "src" / ("unit" + std::to_string(f) + ".v"));
      if (defines) out << "`define G" << group << "_WIDTH 8\n";
      else out << "`ifndef G" << group << "_WIDTH\n`error \"read the definer first\"\n`endif\n";
      out << "module unit" << f << "(input a, input b);\n" << body << "endmodule\n";
    }
  }
  ~MacroFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void projectFilesInReadingOrder(benchmark::State& state) {
  static const MacroFolder macros;
  const auto project = defaultProject();
  for (auto _ : state) benchmark::DoNotOptimize(ProjectLayout::files(project, macros.path()));
}
BENCHMARK(projectFilesInReadingOrder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
