// The speed goals of the FIFO and filter checks without yosys (request to
// check record, 20 ms) and of the rounded filter's response over the agent
// answer's grid for a 255-tap FIR and an 8-section IIR (5 ms).
#include "answers/FilterResponse.hpp"
#include "common/ManualPump.hpp"
#include "common/ScratchFolder.hpp"
#include "workspace/FiltersModel.hpp"
#include "workspace/MemoriesModel.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// An iCE40 project whose checks find no yosys: they stop at the record.
std::shared_ptr<WorkspaceModel> projectWithoutYosys(ManualExecutor& main, const fs::path& folder) {
  fs::create_directories(folder / "src");
  std::ofstream(folder / "p.quarnel")
      << R"({"schema":1,"name":"p","target":{"family":"ice40","device":"hx8k","package":"ct256"},"top":"top"})";
  std::ofstream(folder / "src/top.v") << "module top(input clk); endmodule\n";
  WorkspaceModel::Services services;
  services.makeResolver = [] {
    ToolResolver resolver;
    resolver.wellKnownFolders = {};
    resolver.pathFolders = {};
    return resolver;
  };
  auto model = WorkspaceModel::create(folder, main, std::move(services));
  bool loaded = false;
  model->reloadTree([&] { loaded = true; });
  if (!bench::pump(main, [&] { return loaded && model->project.get(); })) return nullptr;
  return model;
}

FilterRequest filterOf(FilterRequest::Kind kind) {
  FilterRequest request;
  request.name = "f";
  request.kind = kind;
  request.sampleRate = 48000;
  request.frequency = 2000;
  if (kind == FilterRequest::Kind::fir) request.taps = 255;
  else request.order = 16;  // eight second-order sections
  return request;
}

void FifoCheckWithoutYosys(benchmark::State& state) {
  ManualExecutor main;
  const auto folder = bench::scratchFolder();
  auto model = projectWithoutYosys(main, folder);
  if (!model) return state.SkipWithError("the project didn't load");
  const auto request = model->memories().newFifoRequest(8);
  for (auto _ : state) {
    std::optional<MemoriesModel::FifoCheck> check;
    model->memories().checkFifo(request, [&](MemoriesModel::FifoCheck made) { check = std::move(made); });
    if (!bench::pump(main, [&] { return check.has_value(); })) return state.SkipWithError("no check");
    benchmark::DoNotOptimize(check);
  }
  model->close();
  fs::remove_all(folder);
}
BENCHMARK(FifoCheckWithoutYosys)->Unit(benchmark::kMillisecond);

void FilterCheckWithoutYosys(benchmark::State& state) {
  ManualExecutor main;
  const auto folder = bench::scratchFolder();
  auto model = projectWithoutYosys(main, folder);
  if (!model) return state.SkipWithError("the project didn't load");
  const auto request = filterOf(FilterRequest::Kind(state.range(0)));
  for (auto _ : state) {
    std::optional<FiltersModel::FilterCheck> check;
    model->filters().checkFilter(request, [&](FiltersModel::FilterCheck made) { check = std::move(made); });
    if (!bench::pump(main, [&] { return check.has_value(); })) return state.SkipWithError("no check");
    if (!check->design) return state.SkipWithError(check->design.error().message().c_str());
  }
  model->close();
  fs::remove_all(folder);
}
BENCHMARK(FilterCheckWithoutYosys)
    ->Arg(int(FilterRequest::Kind::fir))
    ->Arg(int(FilterRequest::Kind::iir))
    ->ArgNames({"kind"})
    ->Unit(benchmark::kMillisecond);

// The −3 dB points over the 512-point grid and the answer's octave points;
// kind 0 is the 255-tap FIR, 1 the 8-section IIR.
void ResponsePointsOverTheAnswersGrid(benchmark::State& state) {
  const auto design = FilterGenerator::plan(filterOf(FilterRequest::Kind(state.range(0))));
  if (!design) return state.SkipWithError(design.error().message().c_str());
  for (auto _ : state) {
    benchmark::DoNotOptimize(AgentSummary::filterCutoffs(*design));
    benchmark::DoNotOptimize(AgentSummary::filterResponsePoints(*design, std::nullopt));
  }
}
BENCHMARK(ResponsePointsOverTheAnswersGrid)
    ->Arg(int(FilterRequest::Kind::fir))
    ->Arg(int(FilterRequest::Kind::iir))
    ->ArgNames({"kind"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarnel

BENCHMARK_MAIN();
