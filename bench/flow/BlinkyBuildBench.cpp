// The build of the Blinky example and of the tests' SoC (a flash reader
// and a UART sender under one top, for the iCEBreaker) as an agent's
// build runs it (BuildController on the build's thread, every phase,
// reports and record) against the same commands run raw, one after the
// other. Goal: within 1.10 times the raw tools for Blinky, 1.02 times for
// the SoC; the difference is what Quarnel adds around the phases. The
// repetitions of the four run interleaved, so that a change in the
// machine's load weighs on both sides alike.

#include "common/LoadAverage.hpp"
#include "common/ScratchFolder.hpp"
#include "common/SoCFolder.hpp"
#include "flow/BuildController.hpp"
#include "project/ProjectFile.hpp"

#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace quarnel;
namespace fs = std::filesystem;

// A copy of a design with its project file, removed with it.
struct Design {
  fs::path folder;
  fs::path projectFile;
  std::optional<test::TempFolder> written;
  ~Design() {
    if (!written) fs::remove_all(folder);
  }
};

enum class Case { blinky, soc };

std::unique_ptr<Design> designOf(Case which) {
  auto design = std::make_unique<Design>();
  if (which == Case::blinky) {
    design->folder = bench::scratchFolder("quarnel-blinky");
    fs::copy(fs::path(QUARNEL_EXAMPLES) / "ice40-blinky", design->folder, fs::copy_options::recursive);
    fs::remove_all(design->folder / "build");
    design->projectFile = design->folder / "blinky.quarnel";
    return design;
  }
  auto& written = design->written.emplace();
  test::writeSoCFolder(written, "soc");
  design->folder = written.path() / "soc";
  design->projectFile = written.write(
      "soc/soc.quarnel",
      R"({"schema":1,"name":"SoC","target":{"family":"ice40","device":"up5k","package":"sg48"},"top":"soc",)"
      R"("sources":["rtl/*.v"],"constraints":["icebreaker.pcf"]})");
  return design;
}

BuildController controller() {
  BuildController built;
  built.resolver.wellKnownFolders = ToolResolver::defaultWellKnownFolders();
  built.database = *DeviceDatabase::shared();
  return built;
}

std::expected<BuildRun, BuildController::Failure> build(const Design& design) {
  BuildController::Request request;
  request.project = ProjectFile::load(design.projectFile).value();
  return controller().run(request, {}, {});
}

std::string quoted(const std::string& word) {
  std::string out = "'";
  for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void agentBuild(benchmark::State& state, Case which) {
  const auto design = designOf(which);
  for (auto _ : state) {
    const auto run = build(*design);
    if (!run || run->status() != BuildReport::Status::succeeded) return state.SkipWithError("the build failed");
  }
}

void rawTools(benchmark::State& state, Case which) {
  const auto design = designOf(which);
  const auto run = build(*design);
  if (!run) return state.SkipWithError("the build failed");
  std::vector<std::string> commands;
  for (const auto& report : run->reports) {
    std::vector<std::string> words;
    for (const auto& word : report.commandLine) words.push_back(quoted(word));
    commands.push_back(fmt::format("{}", fmt::join(words, " ")));
  }
  const auto script =
      fmt::format("cd {} && {} >/dev/null 2>&1", quoted(design->folder.string()), fmt::join(commands, " && "));
  for (auto _ : state)
    if (std::system(script.c_str()) != 0) return state.SkipWithError("a raw command failed");
}

BENCHMARK(bench::loadAverage)->Iterations(1);
BENCHMARK_CAPTURE(agentBuild, Blinky, Case::blinky)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
BENCHMARK_CAPTURE(rawTools, Blinky, Case::blinky)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
BENCHMARK_CAPTURE(agentBuild, SoC, Case::soc)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
BENCHMARK_CAPTURE(rawTools, SoC, Case::soc)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> arguments(argv, argv + argc);
  std::string interleaved = "--benchmark_enable_random_interleaving=true";
  arguments.insert(arguments.begin() + 1, interleaved.data());
  int count = int(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
