// The Blinky example's build as an agent's build runs it (BuildController
// on the build's thread, every phase, reports and record) against the same
// commands run raw, one after the other. Goal: within 1.10 times the raw
// tools; the difference is what Quarnel adds around the phases.

#include "common/LoadAverage.hpp"
#include "common/ScratchFolder.hpp"
#include "flow/BuildController.hpp"
#include "project/ProjectFile.hpp"

#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdlib>

namespace {

using namespace quarnel;
namespace fs = std::filesystem;

fs::path blinkyCopy() {
  const auto folder = bench::scratchFolder("quarnel-blinky");
  fs::copy(fs::path(QUARNEL_EXAMPLES) / "ice40-blinky", folder, fs::copy_options::recursive);
  fs::remove_all(folder / "build");
  return folder;
}

BuildController controller() {
  BuildController built;
  built.resolver.wellKnownFolders = ToolResolver::defaultWellKnownFolders();
  built.database = *DeviceDatabase::shared();
  return built;
}

std::expected<BuildRun, BuildController::Failure> build(const fs::path& folder) {
  BuildController::Request request;
  request.project = ProjectFile::load(folder / "blinky.quarnel").value();
  return controller().run(request, {}, {});
}

std::string quoted(const std::string& word) {
  std::string out = "'";
  for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void agentBuildOfBlinky(benchmark::State& state) {
  const auto folder = blinkyCopy();
  for (auto _ : state) {
    const auto run = build(folder);
    if (!run || run->status() != BuildReport::Status::succeeded) return state.SkipWithError("the build failed");
  }
  fs::remove_all(folder);
}
BENCHMARK(bench::loadAverage)->Iterations(1);
BENCHMARK(agentBuildOfBlinky)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

void rawToolsOfBlinky(benchmark::State& state) {
  const auto folder = blinkyCopy();
  const auto run = build(folder);
  if (!run) return state.SkipWithError("the build failed");
  std::vector<std::string> commands;
  for (const auto& report : run->reports) {
    std::vector<std::string> words;
    for (const auto& word : report.commandLine) words.push_back(quoted(word));
    commands.push_back(fmt::format("{}", fmt::join(words, " ")));
  }
  const auto script = fmt::format("cd {} && {} >/dev/null 2>&1", quoted(folder.string()), fmt::join(commands, " && "));
  for (auto _ : state)
    if (std::system(script.c_str()) != 0) return state.SkipWithError("a raw command failed");
  fs::remove_all(folder);
}
BENCHMARK(rawToolsOfBlinky)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
