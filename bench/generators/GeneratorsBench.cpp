// Speed of the clock searches, an iCE40 plan through icepll and the FIFO
// module text. Goals: 7-series search with 7 outputs at most 50 ms, ECP5
// search at most 200 ms, an icepll plan (folder, run, read, removal) at
// most 100 ms, FIFO text at most 1 ms.

#include "generators/clocks/ECP5Clocking.hpp"
#include "generators/clocks/PLLPlanner.hpp"
#include "generators/clocks/XilinxClocking.hpp"
#include "generators/fifos/FifoGenerator.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace quarnel {
namespace {

void XilinxSearchSevenOutputs(benchmark::State& state) {
  const std::vector<double> outputs{148.5, 74.25, 37.125, 25.175, 100, 33.3333, 12};
  for (auto _ : state)
    benchmark::DoNotOptimize(XilinxClocking::solve(outputs, XilinxClocking::FabricClass::artix, "1", 100));
}
BENCHMARK(XilinxSearchSevenOutputs)->Unit(benchmark::kMillisecond);

void ECP5SearchFourOutputs(benchmark::State& state) {
  const std::vector<double> outputs{125, 25.175, 65, 33.3333};
  for (auto _ : state) benchmark::DoNotOptimize(ECP5Clocking::solve(outputs, 12));
}
BENCHMARK(ECP5SearchFourOutputs)->Unit(benchmark::kMillisecond);

void Ice40PlanThroughIcepll(benchmark::State& state) {
  if (!std::filesystem::exists("/usr/bin/icepll")) {
    state.SkipWithError("icepll is not installed");
    return;
  }
  const ClockRequest request{"pll", 12, std::nullopt, std::nullopt, {{48, std::nullopt, std::nullopt}}, std::nullopt};
  const DeviceTarget target{"ice40", "up5k", std::nullopt, std::nullopt};
  const PLLPlanner::ToolLookup tools = [](std::string_view) { return std::optional<std::filesystem::path>("/usr/bin/icepll"); };
  for (auto _ : state) benchmark::DoNotOptimize(PLLPlanner::run(request, target, false, tools));
}
BENCHMARK(Ice40PlanThroughIcepll)->Unit(benchmark::kMillisecond);

void FifoModuleText(benchmark::State& state) {
  const FifoRequest request{"fifo", 32, 1024, true, std::nullopt, std::nullopt};
  for (auto _ : state) benchmark::DoNotOptimize(FifoGenerator::fileText(request, "ice40"));
}
BENCHMARK(FifoModuleText)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quarnel

BENCHMARK_MAIN();
