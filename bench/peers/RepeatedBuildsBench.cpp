// The window's memory over repeated builds: Quarnel started as a user starts
// it on a small SoC for the iCEBreaker (the RV32I core of bench/fixtures/rv32
// with block RAM, SPRAM and a UART: bench/fixtures/soc), built 20 times by an
// agent's `build` through quarnel-mcp, with the real yosys and
// nextpnr-ice40. Its resident size is read from /proc once each build has
// answered and the window settled. The goal: after the 20th build within
// 30 MiB of after the first, so that what the window holds after a build is
// what it shows of it, not what earlier builds left. Run it as
// `bench/peers/run-private build/bench/peers/repeated_builds_bench`.
#include "bridge/BridgeProcess.hpp"
#include "common/ScratchFolder.hpp"
#include "mcp/MCPEndpointLocation.hpp"
#include "peers/PeerProcess.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <thread>

namespace quarnel::bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr int builds = 20;
constexpr double goalMiB = 30;
// What follows a build in the window (its views, the design's usage, the
// comparison with the build before) settles within this.
constexpr auto settle = 3s;

void skip(benchmark::State& state, const std::string& why) { state.SkipWithError(why.c_str()); }

/// Why the benchmark can't run here; none when it can.
std::optional<std::string> missing() {
  if (!std::getenv("DISPLAY")) return "It needs an X display: run it through bench/peers/run-private.";
  for (const char* tool : {"yosys", "nextpnr-ice40", "icepack"})
    if (std::system(fmt::format("command -v {} >/dev/null", tool).c_str()) != 0)
      return fmt::format("{} is not installed.", tool);
  return sharedEndpoint();
}

/// The SoC's project in `folder`, as a user keeps it.
fs::path socProject(const fs::path& folder) {
  const fs::path fixtures(QUARNEL_BENCH_FIXTURES), project = folder / "soc";
  fs::create_directories(project / "src");
  fs::create_directories(project / "constraints");
  fs::copy_file(fixtures / "soc" / "soc.quarnel", project / "soc.quarnel");
  fs::copy_file(fixtures / "soc" / "icebreaker.pcf", project / "constraints" / "icebreaker.pcf");
  fs::copy_file(fixtures / "soc" / "soc.v", project / "src" / "soc.v");
  fs::copy_file(fixtures / "rv32" / "core.v", project / "src" / "core.v");
  return project;
}

// An agent's session with the window through the bridge, one call at a time.
class Agent {
 public:
  Agent(std::vector<std::string> environment, const fs::path& project)
      : bridge_(QUARNEL_BRIDGE_EXECUTABLE, std::move(environment), project) {
    bridge_.write(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
                  R"("capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})" "\n");
    bridge_.readLine();
    bridge_.write(R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n");
  }
  /// The tool's answer, or why there is none.
  std::expected<json, std::string> call(const std::string& tool, std::chrono::milliseconds limit) {
    const int id = ++calls_;
    bridge_.write(json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                       {"params", {{"name", tool}, {"arguments", json::object()}}}}.dump() + "\n");
    const auto line = bridge_.readLine(limit);
    if (!line) return std::unexpected(fmt::format("{} gave no answer", tool));
    auto answer = json::parse(*line, nullptr, false);
    if (!answer.contains("result") || answer["result"].value("isError", false))
      return std::unexpected(fmt::format("{} failed: {}", tool, line->substr(0, 300)));
    return answer["result"];
  }

 private:
  test::BridgeProcess bridge_;
  int calls_ = 0;
};

// The bench's own folders: the project and the window's settings, kept
// from build to build as a user's are.
struct Scratch {
  fs::path folder = scratchFolder("quarnel-builds");
  Scratch() {
    for (const char* name : {"config", "data", "cache", "runtime"}) fs::create_directories(folder / name);
    fs::permissions(folder / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() { fs::remove_all(folder); }
};

void TwentySoCBuildsInOneWindow(benchmark::State& state) {
  if (const auto why = missing()) return skip(state, *why);
  const Scratch made;
  const fs::path& scratch = made.folder;
  const fs::path project = socProject(scratch);
  const std::vector<std::string> own{
      "XDG_CONFIG_HOME=" + (scratch / "config").string(), "XDG_DATA_HOME=" + (scratch / "data").string(),
      "XDG_CACHE_HOME=" + (scratch / "cache").string(), "XDG_RUNTIME_DIR=" + (scratch / "runtime").string()};
  for (auto _ : state) {
    auto window = PeerProcess::start({QUARNEL_PROGRAM, project.string()}, project, scratch / "quarnel.out", own);
    if (!window) return skip(state, "Quarnel could not start");
    for (int i = 0; i < 600 && !fs::exists(mcpEndpointFilePath()); ++i) std::this_thread::sleep_for(100ms);
    auto environment = own;
    environment.push_back("QUARNEL_MCP_NO_LAUNCH=1");
    Agent agent(environmentWith(environment), project);
    std::this_thread::sleep_for(settle);
    const double before = window->residentMebibytes();
    std::vector<double> afterBuild;
    for (int build = 0; build < builds; ++build) {
      const auto built = agent.call("build", 600s);
      if (!built) return skip(state, fmt::format("build {}: {}", build + 1, built.error()));
      std::this_thread::sleep_for(settle);
      afterBuild.push_back(window->residentMebibytes());
    }
    window->end();
    const double growth = afterBuild.back() - afterBuild.front();
    state.counters["beforeMiB"] = before;
    state.counters["firstMiB"] = afterBuild.front();
    state.counters["lastMiB"] = afterBuild.back();
    state.counters["mostMiB"] = *std::ranges::max_element(afterBuild);
    state.counters["growthMiB"] = growth;
    if (growth > goalMiB)
      skip(state, fmt::format("The window grew {:.1f} MiB from the first build to the last, more than {} MiB.",
                              growth, goalMiB));
  }
}
BENCHMARK(TwentySoCBuildsInOneWindow)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace quarnel::bench

BENCHMARK_MAIN();
