// The editor document on a 100,000-line file made of yosys's iCE40 cell
// library: opening (full lex), one keystroke, "/*" on the first line
// (relex of the whole file) and a change from disk with a few hunks.
#include "editor/EditorDocumentBridge.hpp"

#include "editor/LargeVerilogSource.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace quarnel {
namespace {

const std::string& largeSource() { return bench::largeVerilogSource(); }

void BM_Open(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(EditorDocumentBridge(largeSource(), Language::verilog));
}

void BM_Keystroke(benchmark::State& state) {
  EditorDocumentBridge doc(largeSource(), Language::verilog);
  const auto at = doc.lineIndex().lineStarts[50000] + 2;
  for (auto _ : state) {
    doc.replace(at, 0, u"x");
    doc.replace(at, 1, u"");
  }
}

void BM_OpenCommentOnTheFirstLine(benchmark::State& state) {
  EditorDocumentBridge doc(largeSource(), Language::verilog);
  for (auto _ : state) {
    doc.replace(0, 0, u"/*");
    doc.replace(0, 2, u"");
  }
}

void BM_ChangeFromDisk(benchmark::State& state) {
  std::string changed = largeSource();
  for (std::size_t at : {std::size_t(1000), changed.size() / 2, changed.size() - 2000})
    changed.insert(changed.find('\n', at) + 1, "// changed on disk\n");
  EditorDocumentBridge doc(largeSource(), Language::verilog);
  bool toggle = false;
  for (auto _ : state) {
    doc.applyDiskChange((toggle = !toggle) ? changed : largeSource());
  }
}

BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_OpenCommentOnTheFirstLine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ChangeFromDisk)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
}  // namespace quarnel
BENCHMARK_MAIN();
