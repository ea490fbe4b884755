// Tool output on its way to the console: a long line arriving in small
// reads must cost linear time, and coloured output must stay cheap to add.
#include "tools/ConsoleBuffer.hpp"
#include "tools/LineSplitter.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void longLineInSmallReads(benchmark::State& state) {
  const std::string piece(64, 'x');
  const auto pieces = state.range(0);
  for (auto _ : state) {
    quarnel::LineSplitter splitter;
    for (std::int64_t i = 0; i < pieces; ++i) benchmark::DoNotOptimize(splitter.append(piece));
    benchmark::DoNotOptimize(splitter.append("\n"));
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * pieces * 64);
  state.SetComplexityN(pieces);
}
BENCHMARK(longLineInSmallReads)->Range(1 << 8, 1 << 14)->Complexity(benchmark::oN);

void colouredLines(benchmark::State& state) {
  const std::string chunk = "\x1b[1;32mInfo:\x1b[0m placed cell $abc$123 at X12/Y7\n";
  for (auto _ : state) {
    quarnel::ConsoleBuffer buffer(2000);
    for (int i = 0; i < 10000; ++i) buffer.append(chunk);
    benchmark::DoNotOptimize(buffer.runs().size());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * 10000 * std::int64_t(chunk.size()));
}
BENCHMARK(colouredLines);

void progressUpdates(benchmark::State& state) {
  for (auto _ : state) {
    quarnel::ConsoleBuffer buffer;
    for (int i = 0; i < 10000; ++i) buffer.append("\r\x1b[36m" + std::to_string(i) + "%\x1b[0m");
    benchmark::DoNotOptimize(buffer.runs().size());
  }
}
BENCHMARK(progressUpdates);

}  // namespace

BENCHMARK_MAIN();
