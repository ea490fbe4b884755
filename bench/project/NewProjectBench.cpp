// New projects: reading the templates of 50 packs of 20 templates each and
// choosing those that suit a board, planning the shipped blinky on the
// iCEstick, and the New Project window's load up to the listed boards.
#include "packs/BoardScanner.hpp"
#include "creation/ProjectCreator.hpp"
#include "creation/TemplateLibrary.hpp"
#include "support/UserFolders.hpp"
#include "workspace/NewProjectModel.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace quarnel;

// A temporary folder removed at the end of the program.
class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern = (fs::temp_directory_path() / "quarnel-bench-XXXXXX").string();
    // mkdtemp replaces the X's in the string's own buffer, so the path is taken from the pattern
    // only after the call.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~BenchFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  void write(const std::string& relative, const std::string& text) const {
    // An output stream creates no folders, so the parents are made first; the temporary stream
    // closes the file as its statement ends.
    fs::create_directories((path_ / relative).parent_path());
    std::ofstream(path_ / relative) << text;
  }

 private:
  fs::path path_;
};

// 50 pack folders of 20 templates, each with two text files.
const BenchFolder& packs() {
  static const BenchFolder folder;
  // The flag is there for its initialiser, which runs once, at the first call; later calls find
  // the files written and return the same folder.
  static const bool written = [] {
    const auto* made = &folder;
    for (int p = 0; p < 50; ++p) {
      const std::string pack = "packs/pack" + std::to_string(p) + "/";
      made->write(pack + "pack.json", R"({"schema": 1, "id": "bench.pack)" + std::to_string(p) +
                                          R"(", "name": "P", "version": "1", "type": "boards"})");
      for (int t = 0; t < 20; ++t) {
        // Template 7 of pack 3 is t3-7, so ids don't repeat across the packs.
        const std::string id = "t" + std::to_string(p) + "-" + std::to_string(t);
        made->write(pack + "templates/" + id + "/template.json",
                    R"({"schema": 1, "id": ")" + id + R"(", "name": "Template )" + id +
                        R"(", "description": "d", "uses": ["clk", "leds"], "optionalUses": ["uart"]})");
        made->write(pack + "templates/" + id + "/files/src/top.v",
                    "module top(input clk, output [{{LED_COUNT}}-1:0] led);\nendmodule\n");
        made->write(pack + "templates/" + id + "/files/sim/top_tb.v", "module top_tb; endmodule\n");
      }
    }
    return true;
  }();
  (void)written;
  return folder;
}

// templateLibraryAndAvailable calls this before its loop, which keeps the writing of the files in
// packs() out of the measured time.
BoardScanner::Locations benchLocations() {
  BoardScanner::Locations locations;
  for (int p = 0; p < 50; ++p) locations.builtInPacks.push_back(packs().path() / "packs" / ("pack" + std::to_string(p)));
  return locations;
}

BoardScanner::Locations shippedLocations() {
  BoardScanner::Locations locations;
  locations.builtInPacks = {resourcesFolder() / "packs" / "quarnel.boards"};
  return locations;
}

// Scans the shipped pack at the first call only and keeps its own copy of the board, which
// outlives the scan's library.
const BoardDefinition& icestick() {
  static const auto board = BoardScanner::scan(shippedLocations()).library.entry("lattice.icestick")->board;
  return board;
}

void templateLibraryAndAvailable(benchmark::State& state) {
  const auto locations = benchLocations();
  for (auto _ : state) {
    // Loaded anew in each iteration, so the time covers reading 1,000 templates (50 packs of 20)
    // as well as choosing among them.
    const auto library = TemplateLibrary::load(locations);
    benchmark::DoNotOptimize(TemplateLibrary::available(library.templates, icestick()));
  }
}
BENCHMARK(templateLibraryAndAvailable)->Unit(benchmark::kMillisecond);

void planBlinky(benchmark::State& state) {
  // The templates, the device database and the request are made ready before the loop, so only the
  // planning is timed.
  const auto library = TemplateLibrary::load(shippedLocations());
  const auto& database = DeviceDatabase::shared().value();
  ProjectCreator::Request request{"Blink", "/tmp", icestick().target, icestick(), *library.templateWithID("blinky"),
                                  std::nullopt, {}};
  for (auto _ : state) benchmark::DoNotOptimize(ProjectCreator::plan(request, database));
}
BENCHMARK(planBlinky)->Unit(benchmark::kMicrosecond);

// From the window's first showing to its boards listed: the database
// decoded, the boards scanned and the templates read beside them.
void windowLoad(benchmark::State& state) {
  const auto locations = BoardScanner::forUser(UserFolders::fromEnvironment());
  for (auto _ : state) {
    ManualExecutor main;
    // The search for git is replaced by one that finds nothing at once, so its cost stays out. The
    // executor is declared before the model, so it is destroyed after the model that was given it.
    NewProjectModel model(main, {.locateGit = [] { return std::optional<fs::path>(); }});
    model.load(locations);
    // No event loop runs here, so this loop runs the work waiting on the executor itself; without
    // that, the load could wait for it without end. Yielding lets other threads run in between.
    while (model.isLoading()) {
      main.runPending();
      std::this_thread::yield();
    }
    benchmark::DoNotOptimize(model.availableTemplates());
  }
}
BENCHMARK(windowLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
