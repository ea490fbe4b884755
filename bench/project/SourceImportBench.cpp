// Listing a choice of 2,000 files and planning their import, as the Add
// Files sheet's worker does before the sheet opens.
#include "project/SourceImport.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using namespace quarnel;

// A downloaded core of 2,000 files: 20 folders of Verilog, headers,
// testbenches, constraints and documents.
class ChosenFolder {
 public:
  ChosenFolder() {
    std::string pattern = (fs::temp_directory_path() / "quarnel-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    for (int f = 0; f < 20; ++f) {
      const fs::path folder = root_ / "core" / ("block" + std::to_string(f));
      // Makes the block folder too, as the parent of tb.
      fs::create_directories(folder / "tb");
      for (int i = 0; i < 100; ++i) {
        // The block's number is part of the name, so names don't repeat across blocks: unit3_17
        // exists once.
        const std::string name = "unit" + std::to_string(f) + "_" + std::to_string(i);
        // No i below 100 meets two of these tests: they give 10 testbenches, 4 headers (1, 26, 51,
        // 76), 3 constraint files (2, 35, 68) and 3 documents (3, 43, 83). That leaves 80 Verilog
        // files a block, and 2,000 files in all over 20 blocks.
        if (i % 10 == 0) {
          std::ofstream(folder / "tb" / (name + "_tb.v")) << "module " << name << "_tb;\n  " << name
                                                         << " dut();\n  initial $finish;\nendmodule\n";
        } else if (i % 25 == 1) {
          std::ofstream(folder / (name + ".vh")) << "localparam W = 8;\n";
        } else if (i % 33 == 2) {
          std::ofstream(folder / (name + ".pcf")) << "set_io a 1\n";
        } else if (i % 40 == 3) {
          std::ofstream(folder / (name + ".md")) << "# notes\n";
        } else {
          std::ofstream(folder / (name + ".v")) << "module " << name
                                                << "(input clk, input [7:0] a, output reg [7:0] y);\n"
                                                   "  always @(posedge clk) y <= a;\nendmodule\n";
        }
      }
    }
  }
  ~ChosenFolder() { fs::remove_all(root_); }
  // The import is given the folder named core, not the temporary one above it with its random
  // name.
  fs::path core() const { return root_ / "core"; }

 private:
  fs::path root_;
};

void collectAndPlanTwoThousandFiles(benchmark::State& state) {
  // Static, as the library may call this function several times while it settles the number of
  // iterations; the files are written once.
  static const ChosenFolder chosen;
  Project project;
  std::map<std::string, std::optional<std::string>> existing;
  // The 500 existing files and modules share no name with the chosen ones: file1.v and old1 stand
  // against unit0_1.v and unit0_1.
  for (int i = 0; i < 500; ++i) existing.emplace("src/old/file" + std::to_string(i) + ".v", std::nullopt);
  std::map<std::string, std::string> modules;
  for (int i = 0; i < 500; ++i) modules.emplace("old" + std::to_string(i), "src/old/file" + std::to_string(i) + ".v");
  std::size_t entries = 0;
  for (auto _ : state) {
    // Collected inside the loop, so the time covers listing the files on disk as well as planning.
    const auto files = SourceImport::collect({chosen.core()});
    if (!files) {
      // The error must be reported before returning, as the library expects the loop to run to its
      // end otherwise.
      state.SkipWithError(files.error().message().c_str());
      return;
    }
    const auto plan = SourceImport::plan(*files, project, ConstraintFormat::pcf, existing, modules, {});
    entries = plan.entries.size();
    benchmark::DoNotOptimize(plan);
  }
  state.counters["files"] = double(entries);
}
BENCHMARK(collectAndPlanTwoThousandFiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
