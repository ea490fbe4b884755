// Planning an analyzer build with 256 probes in a design of 1,000 modules
// (goal: at most 20 ms), and generating its files and script lines once the
// design is resolved (goal: at most 5 ms).
#include "flow/instrumented/LogicAnalyzerBuild.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace quarnel;

// A top with 999 instances of modules of their own, each with a register.
ModuleIndex thousandModules() {
  std::u16string text = u"module top(input clk);\n";
  for (int i = 1; i < 1000; ++i) {
    const auto n = std::to_string(i);
    text += u"  m" + std::u16string(n.begin(), n.end()) + u" u" + std::u16string(n.begin(), n.end()) + u"(.clk(clk));\n";
  }
  text += u"endmodule\n";
  for (int i = 1; i < 1000; ++i) {
    const auto n = std::to_string(i);
    text += u"module m" + std::u16string(n.begin(), n.end()) +
            u"(input clk);\n  reg s;\n  always @(posedge clk) s <= ~s;\nendmodule\n";
  }
  ModuleIndex index;
  index.update("design.v", text);
  return index;
}

Project projectWithProbes() {
  auto project = Project::newProject("Bench", {"ecp5", "25k", "CABGA256", "6"}, ConstraintFormat::lpf, "top",
                                     std::nullopt);
  LogicAnalyzerSettings settings;
  settings.enabled = true;
  for (int i = 1; i <= 256; ++i) settings.probes.push_back({"u" + std::to_string(i) + ".s"});
  project.logicAnalyzer = settings;
  return project;
}

void PlanAnalyzerBuild(benchmark::State& state) {
  const auto index = thousandModules();
  const auto project = projectWithProbes();
  const auto database = *DeviceDatabase::shared();
  for (auto _ : state) {
    auto build = LogicAnalyzerBuild::make(project, index, nullptr, database, nullptr);
    if (!build || !*build) state.SkipWithError("the build was refused");
    benchmark::DoNotOptimize(build);
  }
}
BENCHMARK(PlanAnalyzerBuild)->Unit(benchmark::kMillisecond);

// The same probes as signals of the top itself: resolving them is cheap,
// so the time is that of the generated files and script lines.
void GenerateFilesAndScript(benchmark::State& state) {
  std::u16string text = u"module top(input clk);\n";
  auto project = projectWithProbes();
  for (int i = 1; i <= 256; ++i) {
    const auto n = std::to_string(i);
    text += u"  reg s" + std::u16string(n.begin(), n.end()) + u";\n";
    project.logicAnalyzer->probes[static_cast<std::size_t>(i - 1)].path = "s" + n;
  }
  ModuleIndex index;
  index.update("design.v", text + u"endmodule\n");
  const auto database = *DeviceDatabase::shared();
  for (auto _ : state) {
    auto build = LogicAnalyzerBuild::make(project, index, nullptr, database, nullptr);
    if (!build || !*build) state.SkipWithError("the build was refused");
    benchmark::DoNotOptimize(build);
  }
}
BENCHMARK(GenerateFilesAndScript)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
