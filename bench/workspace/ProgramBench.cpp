// From the Program command to the first JTAG command that reaches the
// chip: the installed openocd driving a simulated 7-series chip over its
// remote_bitbang driver, as a window's programming run starts it.
#include "common/ManualPump.hpp"
#include "support/Executor.hpp"
#include "workspace/OpenOCDBoardRig.hpp"
#include "workspace/BuiltRun.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <thread>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace quarnel;
using namespace std::chrono_literals;

// Looks in these two folders only, not in PATH, and the first match wins. An empty result makes
// the benchmark skip.
std::optional<fs::path> installedOpenOCD() {
  for (const char* folder : {"/usr/bin", "/usr/local/bin"})
    if (fs::exists(fs::path(folder) / "openocd")) return fs::path(folder) / "openocd";
  return std::nullopt;
}

using bench::pump;

void programToFirstJTAGCommand(benchmark::State& state) {
  const auto openocd = installedOpenOCD();
  if (!openocd) return state.SkipWithError("openocd is not installed");
  const fs::path folder = fs::temp_directory_path() / ("quarnel-bench-program-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  if (!ProjectFile::save(test::OpenOCDBoardRig::project(), folder / "blinky.quarnel"))
    return state.SkipWithError("no project file");
  fs::create_directories(folder / "build");
  // Must lie at the path that `builtRun` names in the loop below.
  std::ofstream(folder / "build/top.bit", std::ios::binary) << test::OpenOCDBoardRig::bitFile(Bytes(4096, 0x5A));
  for (auto _ : state) {
    // A new rig in each round, because the wait below ends as soon as its peer has a first
    // command. One left from an earlier round would end it at once.
    test::OpenOCDBoardRig rig;
    const auto tool = rig.openocd(folder, *openocd);
    ManualExecutor main;
    WorkspaceModel::Services services;
    // With the folder lists empty, the rig's openocd is the only one the resolver is given, so the
    // run can't drive a real adapter through another copy.
    services.makeResolver = [tool] {
      ToolResolver resolver;
      resolver.wellKnownFolders = {};
      resolver.pathFolders = {};
      resolver.overrides["openocd"] = tool;
      return resolver;
    };
    services.detectBoard = [](const ProjectFile&) { return DetectedBoard{"sim.xc7a35t", test::OpenOCDBoardRig::dapLink()}; };
    auto model = WorkspaceModel::create(folder, main, std::move(services));
    bool loaded = false;
    model->reloadTree([&] { loaded = true; });
    if (!pump(main, [&] { return loaded; })) return state.SkipWithError("the project didn't load");
    // Done before the clock starts, like loading the tree, so the figure begins with the Program
    // command itself.
    model->setBuildOutcome(test::builtRun("build/top.bit"), std::nullopt, std::nullopt);

    const auto started = std::chrono::steady_clock::now();
    if (!model->programming().program(std::nullopt, false)) return state.SkipWithError("programming didn't start");
    if (!pump(main, [&] { return rig.peer.firstCommand().has_value(); }))
      return state.SkipWithError("openocd never reached the chip");
    // Uses the moment the peer noted for the first command, not the moment the pump saw it, so the
    // polling delay stays out of the figure.
    state.SetIterationTime(std::chrono::duration<double>(*rig.peer.firstCommand() - started).count());
    // The run goes on after the first command. Waiting for its end keeps the model and the rig
    // alive while openocd still talks to the chip.
    if (!pump(main, [&] { return !model->isProgramming.get(); })) return state.SkipWithError("the run didn't end");
    model->close();
  }
  fs::remove_all(folder);
}
// Manual time, because each round also loads a project and finishes the programming, which isn't
// part of the figure.
BENCHMARK(programToFirstJTAGCommand)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
