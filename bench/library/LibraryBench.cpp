// Building the core library from a pack of 100 cores of ten files each:
// every manifest decoded, every file checked and every source scanned
// (goal 0.3 s); planning to add a core with three dependencies (goal 5 ms).
#include "library/CoreAdding.hpp"
#include "library/CoreLibrary.hpp"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

namespace {

using namespace quarnel;

std::string source(const std::string& module, int ports) {
  std::string text = "module " + module + " #(parameter WIDTH = 8, parameter DEPTH = 16) (\n  input clk";
  for (int i = 0; i < ports; ++i) text += fmt::format(",\n  input [WIDTH-1:0] in{0},\n  output reg [7:0] out{0}", i);
  text += "\n);\n  reg [WIDTH-1:0] store [0:DEPTH-1];\n  always @(posedge clk) begin\n";
  for (int i = 0; i < ports; ++i) text += fmt::format("    out{0} <= in{0}[7:0];\n", i);
  return text + "  end\nendmodule\n";
}

Pack hundredCores() {
  Pack pack;
  pack.manifest = {1, "bench", "Bench", "1", PackType::library, {}, {}, {}};
  for (int c = 0; c < 100; ++c) {
    const std::string id = fmt::format("core{:03}", c);
    std::string ports = R"({"name": "clk", "dir": "in"})";
    for (int i = 0; i < 4; ++i)
      ports += fmt::format(R"(, {{"name": "in{0}", "dir": "in", "width": 8}}, {{"name": "out{0}", "dir": "out", "width": 8}})", i);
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
    if (library.cores.size() != 100) state.SkipWithError("cores failed to load");
    benchmark::DoNotOptimize(library);
  }
  state.counters["files"] = static_cast<double>(packs[0].contents.size());
}
BENCHMARK(BM_BuildLibraryOfHundredCores)->Unit(benchmark::kMillisecond);


void BM_PlanCoreWithThreeDependencies(benchmark::State& state) {
  auto pack = hundredCores();
  auto& manifest = pack.contents["cores/core096/core.json"];
  manifest.replace(manifest.find("\"ports\""), 0, R"("dependencies": ["core097", "core098", "core099"], )");
  const auto library = CoreLibrary::build({pack});
  const auto* core = library.core("core096");
  Project project;
  project.name = "bench";
  project.target = DeviceTarget{"ice40", "up5k", std::nullopt, std::nullopt};
  std::map<std::string, std::vector<std::string>> modules;
  for (int i = 0; i < 200; ++i) modules[fmt::format("design{}", i)] = {fmt::format("src/design{}.v", i)};
  const CoreAdding::ExistingText nothing = [](const std::string&) { return CoreAdding::Existing{}; };
  for (auto _ : state) {
    auto plan = CoreAdding::plan(*core, library, project, modules, {}, nothing);
    if (!plan || plan->added.size() != 4) state.SkipWithError("not planned");
    benchmark::DoNotOptimize(plan);
  }
}
BENCHMARK(BM_PlanCoreWithThreeDependencies)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
