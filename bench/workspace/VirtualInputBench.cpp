// vin_set as the window carries it out for an agent: one access over the
// simulated vxJTAG adapter into the model core, from the request to its
// answer on the main thread. The goal is at most 20 ms of host time, read
// in the CPU column (the process's processor time: the main thread, the
// access thread and the adapter's). The machine's load is printed beside.

#include "workspace/WorkspaceTestSupport.hpp"

#include "workspace/VirtualInputRig.hpp"

#include "common/LoadAverage.hpp"
#include "workspace/VirtualInputsModel.hpp"

#include <benchmark/benchmark.h>

namespace quarnel {
namespace {

using namespace std::chrono_literals;

void SetAVirtualInputOverTheVXJTAG(benchmark::State& state) {
  auto core = std::make_shared<rigs::VirtualInputCoreModel>(test::coreInputLayout().inputs);
  WorkspaceModel::Services services;
  services.makeResolver = [] { return test::resolverOf({}); };
  services.detectBoard = [](const ProjectFile&) { return std::optional(DetectedBoard{std::nullopt, test::vxjtagDevice()}); };
  services.pinSources = test::vxjtagOpeners(core);
  test::WorkspaceFixture f(services);
  f.folder.write("p.quarnel",
                 R"({"schema":1,"name":"p","target":{"family":"xilinx7","device":"XC7A35T","package":"CSG324"},)"
                 R"("top":"top","sources":["src/*.v"],"virtualInputs":)"
                 R"({"enabled":true,"inputs":[{"path":"u_core.go"},{"path":"u_core.speed"}],"clock":"clk"}})");
  f.folder.write("src/top.v", "module top(input clk, output [3:0] led);\n  core u_core(.clk(clk), .led(led));\nendmodule\n");
  f.folder.write("src/core.v", "module core(input clk, output [3:0] led);\n  reg go = 1'b0;\n  reg [4:0] speed = 5'd3;\nendmodule\n");
  if (!f.load()) return state.SkipWithError("the project didn't load");
  test::recordVirtualInputBuild(f.model->rootURL);
  std::uint64_t value = 0;
  for (auto _ : state) {
    std::optional<VirtualInputsModel::VirtualInputResult> result;
    f.model->virtualInputs().accessVirtualInputs(VirtualInputsModel::VirtualInputValues{{"u_core.speed", ++value % 32}}, std::nullopt,
                                                 [&](auto answer) { result = std::move(answer); });
    if (!test::pumpUntil(f.main, [&] { return result.has_value(); }, 20s) || !*result)
      return state.SkipWithError("the access failed");
  }
}

BENCHMARK(bench::loadAverage)->Iterations(1);
BENCHMARK(SetAVirtualInputOverTheVXJTAG)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(50);

}  // namespace
}  // namespace quarnel

BENCHMARK_MAIN();
