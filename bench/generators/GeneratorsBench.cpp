// Speed of the clock searches, an iCE40 plan through icepll and the FIFO
// module text. Goals: 7-series search with 7 outputs at most 50 ms, ECP5
// search at most 200 ms, an icepll plan (folder, run, read, removal) at
// most 100 ms, FIFO text at most 1 ms; an Intel HEX file of 1 MiB read and
// placed at most 50 ms; the refresh of 10 memories before a build at most
// 100 ms.

#include "generators/clocks/ECP5Clocking.hpp"
#include "generators/clocks/PLLPlanner.hpp"
#include "generators/clocks/XilinxClocking.hpp"
#include "generators/fifos/FifoGenerator.hpp"
#include "generators/memories/MemoryGenerator.hpp"
#include "support/Files.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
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

/// A scratch folder for the benchmarks' files, removed at the end.
struct BenchFolder {
  std::filesystem::path path = std::filesystem::temp_directory_path() / "quarnel-generators-bench";
  BenchFolder() { std::filesystem::create_directories(path); }
  ~BenchFolder() { std::filesystem::remove_all(path); }
};

/// Intel HEX of `bytes` bytes in records of 16, with linear address records.
std::string intelHex(std::size_t bytes) {
  std::string text;
  char line[64];
  for (std::size_t address = 0; address < bytes; address += 16) {
    if (address % 65536 == 0) {
      const unsigned upper = unsigned(address >> 16);
      std::snprintf(line, sizeof line, ":02000004%04X%02X\n", upper, (0x100 - ((6 + (upper >> 8) + upper) & 0xFF)) & 0xFF);
      text += line;
    }
    unsigned sum = 16 + ((address >> 8) & 0xFF) + (address & 0xFF);
    std::snprintf(line, sizeof line, ":10%04X00", unsigned(address & 0xFFFF));
    text += line;
    for (int k = 0; k < 16; ++k) {
      const unsigned byte = unsigned((address + k) * 31) & 0xFF;
      sum += byte;
      std::snprintf(line, sizeof line, "%02X", byte);
      text += line;
    }
    std::snprintf(line, sizeof line, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    text += line;
  }
  return text + ":00000001FF\n";
}

MemoryRequest benchMemory(std::string name, std::int64_t width, std::int64_t depth, std::string initFile) {
  MemoryRequest request;
  request.name = std::move(name);
  request.width = width;
  request.depth = depth;
  request.initFile = std::move(initFile);
  return request;
}

void IntelHexMegabyteReadAndPlaced(benchmark::State& state) {
  BenchFolder folder;
  (void)writeFileAtomically(folder.path / "fw.ihex", intelHex(1 << 20));
  const auto request = benchMemory("m", 8, 1 << 20, "fw.ihex");
  for (auto _ : state) {
    auto image = MemoryInitFile::load(request, folder.path);
    if (!image || !*image || (*image)->used != (1 << 20)) state.SkipWithError("not placed");
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(IntelHexMegabyteReadAndPlaced)->Unit(benchmark::kMillisecond);

void RefreshOfTenMemories(benchmark::State& state) {
  BenchFolder folder;
  std::vector<std::uint64_t> words(1024);
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = i * 7;
  (void)writeFileAtomically(folder.path / "init.hex", MemoryInitFile::hexWords(words, 16));
  std::vector<MemoryRequest> requests;
  for (int i = 0; i < 10; ++i) requests.push_back(benchMemory("m" + std::to_string(i), 16, 1024, "init.hex"));
  for (auto _ : state)
    if (MemoryGenerator::writeInitFile(requests, folder.path)) state.SkipWithError("refresh failed");
}
BENCHMARK(RefreshOfTenMemories)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarnel

BENCHMARK_MAIN();
