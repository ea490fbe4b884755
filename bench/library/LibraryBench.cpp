// Building the core library from a pack of 100 cores of ten files each:
// every manifest decoded, every file checked and every source scanned
// (goal 0.3 s); planning to add a core with three dependencies (goal 5 ms);
// searching 2,000 cores as each key of "uart contr" is typed (goal 2 ms a
// keystroke); planning the update of a core of 50 files (goal 10 ms).
#include "library/CoreAdding.hpp"
#include "library/CoreLibrary.hpp"
#include "library/LargeLibrary.hpp"
#include "library/LibraryStore.hpp"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

namespace {

using namespace quarnel;

// Gives a module with a clock and the given number of in/out pairs; with 0 just the clock is left.
// For a core's top file, the parameter names, defaults and ports written here must match the
// manifest text in hundredCores.
std::string source(const std::string& module, int ports) {
  std::string text = "module " + module + " #(parameter WIDTH = 8, parameter DEPTH = 16) (\n  input clk";
  for (int i = 0; i < ports; ++i) text += fmt::format(",\n  input [WIDTH-1:0] in{0},\n  output reg [7:0] out{0}", i);
  text += "\n);\n  reg [WIDTH-1:0] store [0:DEPTH-1];\n  always @(posedge clk) begin\n";
  for (int i = 0; i < ports; ++i) text += fmt::format("    out{0} <= in{0}[7:0];\n", i);
  return text + "  end\nendmodule\n";
}

// Ten files per core: the manifest, the top source, four parts, three test benches and the README,
// so 1,000 in all. The ids run from core000 to core099.
Pack hundredCores() {
  Pack pack;
  pack.manifest = {1, "bench", "Bench", "1", PackType::library, {}, {}, {}};
  for (int c = 0; c < 100; ++c) {
    const std::string id = fmt::format("core{:03}", c);
    std::string ports = R"({"name": "clk", "dir": "in"})";
    for (int i = 0; i < 4; ++i)
      ports += fmt::format(R"(, {{"name": "in{0}", "dir": "in", "width": 8}}, {{"name": "out{0}", "dir": "out", "width": 8}})", i);
    // Doubled braces are literal braces to fmt. The ports string goes in as an argument, so its
    // own single braces are not read as placeholders.
    pack.contents["cores/" + id + "/core.json"] = fmt::format(
        R"({{"schema": 1, "id": "{0}", "version": "1.0", "name": "Core {0}", "description": "d", "licence": "MIT",
            "top": "{0}", "parameters": [{{"name": "WIDTH", "default": 8}}, {{"name": "DEPTH", "default": 16}}],
            "ports": [{1}]}})",
        id, ports);
    pack.contents["cores/" + id + "/rtl/" + id + ".v"] = source(id, 4);
    for (int f = 0; f < 4; ++f)
      pack.contents[fmt::format("cores/{}/rtl/{}_part{}.v", id, id, f)] = source(fmt::format("{}_part{}", id, f), 2);
    for (int t = 0; t < 3; ++t)
      pack.contents[fmt::format("cores/{}/tb/{}_{}_tb.v", id, id, t)] = source(fmt::format("{}_{}_tb", id, t), 0);
    pack.contents["cores/" + id + "/README.md"] = "# " + id + "\n";
  }
  return pack;
}

void BM_BuildLibraryOfHundredCores(benchmark::State& state) {
  const std::vector<Pack> packs{hundredCores()};
  for (auto _ : state) {
    auto library = CoreLibrary::build(packs);
    // Without this check, refused cores would leave less work and pass for a faster build.
    if (library.cores.size() != 100) state.SkipWithError("cores failed to load");
    benchmark::DoNotOptimize(library);
  }
  state.counters["files"] = static_cast<double>(packs[0].contents.size());
}
BENCHMARK(BM_BuildLibraryOfHundredCores)->Unit(benchmark::kMillisecond);


void BM_PlanCoreWithThreeDependencies(benchmark::State& state) {
  auto pack = hundredCores();
  auto& manifest = pack.contents["cores/core096/core.json"];
  // Replacing zero characters inserts the dependencies in front of the ports key. The edit is made
  // in the pack's own text, so it has to come before the library is built.
  manifest.replace(manifest.find("\"ports\""), 0, R"("dependencies": ["core097", "core098", "core099"], )");
  const auto library = CoreLibrary::build({pack});
  // Used as a reference to a core of this library, so the library is kept for the whole benchmark.
  const auto* core = library.core("core096");
  Project project;
  project.name = "bench";
  project.target = DeviceTarget{"ice40", "up5k", std::nullopt, std::nullopt};
  std::map<std::string, std::vector<std::string>> modules;
  // Stands for a design that already has 200 modules; their names differ from those of the cores,
  // so none of them clashes with a core being added.
  for (int i = 0; i < 200; ++i) modules[fmt::format("design{}", i)] = {fmt::format("src/design{}.v", i)};
  const CoreAdding::ExistingText nothing = [](const std::string&) { return CoreAdding::Existing{}; };
  for (auto _ : state) {
    // Four cores are expected: core096 itself and the three it depends on. Any other number means
    // the dependencies were not followed as intended, and the run is reported as an error.
    auto plan = CoreAdding::plan(*core, library, project, modules, {}, nothing);
    if (!plan || plan->added.size() != 4) state.SkipWithError("not planned");
    benchmark::DoNotOptimize(plan);
  }
}
BENCHMARK(BM_PlanCoreWithThreeDependencies)->Unit(benchmark::kMillisecond);

// The store folds every core's text once per library; each keystroke only
// looks words up in the kept texts.
void BM_SearchTwoThousandCoresPerKeystroke(benchmark::State& state) {
  const auto snapshot = LibraryStore::index(std::make_shared<const CoreLibrary>(bench::largeLibrary()), "de");
  const std::string typed = "uart contr";
  std::size_t found = 0;
  // One benchmark iteration types the whole text, ten searches in all, so its reported time is not
  // that of a keystroke. The mean and the worst are therefore measured here, across all
  // iterations.
  double worst = 0, total = 0;
  std::int64_t keystrokes = 0;
  for (auto _ : state)
    for (std::size_t length = 1; length <= typed.size(); ++length) {
      const auto start = std::chrono::steady_clock::now();
      // Searches for the growing prefix: "u", "ua", "uar" and so on up to "uart contr". The last
      // one decides the found counter.
      const auto results = snapshot->search(typed.substr(0, length), std::nullopt);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      worst = std::max(worst, ms);
      total += ms;
      ++keystrokes;
      found = results.size();
      benchmark::DoNotOptimize(results);
    }
  state.counters["cores"] = double(snapshot->library->cores.size());
  state.counters["found"] = double(found);
  state.counters["mean_keystroke_ms"] = total / double(keystrokes);
  state.counters["worst_keystroke_ms"] = worst;
}
BENCHMARK(BM_SearchTwoThousandCoresPerKeystroke)->Unit(benchmark::kMillisecond);

// What the store keeps is made once per reload: folding 2,000 cores.
void BM_FoldTwoThousandCoresOnce(benchmark::State& state) {
  // Generated once outside the loop, so that just the indexing is timed.
  const auto library = std::make_shared<const CoreLibrary>(bench::largeLibrary());
  for (auto _ : state) benchmark::DoNotOptimize(LibraryStore::index(library, "de"));
}
BENCHMARK(BM_FoldTwoThousandCoresOnce)->Unit(benchmark::kMillisecond);

// Forty sources of 60 comment lines each and ten short test benches make the fifty files. The body
// goes into every comment line of the sources, so two cores made with the same body have equal
// files whatever their versions.
LibraryCore fiftyFileCore(const std::string& version, const std::string& body) {
  LibraryCore core;
  core.manifest.id = "big";
  core.manifest.version = version;
  core.manifest.name = "Big";
  core.manifest.licence = "MIT";
  core.manifest.top = "big";
  core.packID = "bench";
  core.packVersion = version;
  for (int f = 0; f < 40; ++f) {
    std::string text = fmt::format("module big_part{} (input clk, output reg [7:0] q);\n", f);
    for (int line = 0; line < 60; ++line) text += fmt::format("  // {} line {} of part {}\n", body, line, f);
    core.files[fmt::format("rtl/big_part{:02}.v", f)] = text + "endmodule\n";
  }
  for (int t = 0; t < 10; ++t) core.files[fmt::format("tb/big_{:02}_tb.v", t)] = fmt::format("module big_{:02}_tb;\nendmodule\n", t);
  return core;
}

void BM_UpdatePlanForFiftyFiles(benchmark::State& state) {
  const auto installed = fiftyFileCore("1.0", "old");
  // Every other file differs in the new version; one file the user edited.
  auto newer = fiftyFileCore("1.1", "old");
  // The endings match parts 00, 02, 10, 12, 20, 22, 30 and 32, eight of the fifty files. Test
  // benches end in _tb.v and stay equal.
  for (auto& [path, text] : newer.files)
    if (path.ends_with("0.v") || path.ends_with("2.v")) text += "// changed\n";
  Project project;
  project.name = "bench";
  // Records the core as installed at 1.0, the same version as the installed copy handed to
  // updatePlan.
  project.cores = std::vector<CoreEntry>{{"big", "bench", "1.0", "MIT"}};
  std::map<std::string, CoreAdding::Existing> onDisk;
  // The disk starts out as exactly what the installed version would write, so the line added below
  // is the one difference a user would have made.
  for (const auto& [path, text] : CoreAdding::projectFiles(installed)) onDisk.emplace(path, text);
  // The map is ordered by path, so the edited file is the same in every run. The get throws if
  // that entry does not hold text.
  std::get<std::string>(onDisk.begin()->second) += "// mine\n";
  std::size_t changes = 0;
  for (auto _ : state) {
    auto plan = CoreAdding::updatePlan(newer, project, &installed, onDisk);
    if (!plan) state.SkipWithError("no plan");
    changes = plan->changes.size();
    benchmark::DoNotOptimize(plan);
  }
  state.counters["files"] = double(onDisk.size());
  state.counters["changes"] = double(changes);
}
BENCHMARK(BM_UpdatePlanForFiftyFiles)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
