// The build's reading of a synthesis log of a top with ten 65,536-bit
// ports, where yosys warns once for every bit: 655,361 warnings (goal: the
// report within 2 s, where every problem compared with every other took
// minutes).

#include "flow/ToolLogParser.hpp"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

namespace {

using namespace quarnel;

std::string wideTopLog() {
  std::string log = "Warning: Resizing cell port top.counter.A from 32 bits to 16 bits.\n";
  log.reserve(655361 * 64);
  for (int port = 0; port < 10; ++port)
    for (int bit = 0; bit < 65536; ++bit)
      log += fmt::format("Warning: Wire top.\\out{} [{}] is used but has no driver.\n", port, bit);
  return log;
}

void BM_SynthesisLogOfAWideTop(benchmark::State& state) {
  const std::string log = wideTopLog();
  for (auto _ : state) benchmark::DoNotOptimize(ToolLogParser::yosys(log, "yosys"));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(log.size()));
}
BENCHMARK(BM_SynthesisLogOfAWideTop)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
