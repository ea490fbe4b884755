// The Verilog front end runs on every keystroke and every re-index: scanning
// a large cell library, indexing the installed corpus, re-indexing one
// edited file of a large design, and the hierarchy of a wide design.
#include "design/DesignHierarchy.hpp"
#include "design/ModuleIndex.hpp"
#include "support/TextDocument.hpp"
#include "support/TextDocument.hpp"
#include "support/TextFile.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

using namespace quarnel;
namespace fs = std::filesystem;

const fs::path cellsXtra = "/usr/share/yosys/xilinx/cells_xtra.v";

std::vector<fs::path> corpus() {
  std::vector<fs::path> files;
  if (FILE* pipe = ::popen("dpkg -L yosys verilator iverilog 2>/dev/null", "r")) {
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
      std::string path(line);
      while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
      if ((path.ends_with(".v") || path.ends_with(".sv")) && fs::is_regular_file(path)) files.emplace_back(path);
    }
    ::pclose(pipe);
  }
  std::ranges::sort(files);
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

void scanCellsXtra(benchmark::State& state) {
  const auto file = TextFile::read(cellsXtra);
  if (!file) return state.SkipWithError("cells_xtra.v is not installed");
  const std::u16string text = utf16FromUtf8(file->text);
  for (auto _ : state) benchmark::DoNotOptimize(VerilogStructure::parseText(text));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(file->text.size()));
}
BENCHMARK(scanCellsXtra)->Unit(benchmark::kMillisecond);

void indexCorpus(benchmark::State& state) {
  const auto files = corpus();
  if (files.empty()) return state.SkipWithError("no corpus installed");
  std::int64_t bytes = 0;
  for (const auto& f : files) bytes += std::int64_t(fs::file_size(f));
  for (auto _ : state) benchmark::DoNotOptimize(ModuleIndex::indexFile(files));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes);
  state.counters["files"] = double(files.size());
}
BENCHMARK(indexCorpus)->Unit(benchmark::kMillisecond);

std::string generatedFile(int i, int fanOut) {
  std::string text = fmt::format("module m{0} #(parameter W = 8) (input clk, input [W-1:0] d, output reg [W-1:0] q);\n"
                                 "  wire [W-1:0] t;\n  always @(posedge clk) q <= d;\n",
                                 i);
  for (int k = 0; k < fanOut; ++k) text += fmt::format("  leaf{0} #(.W(W)) u{0} (.clk(clk), .d(d), .q(t));\n", k);
  return text + "endmodule\n";
}

ModuleIndex largeIndex(int files) {
  ModuleIndex index;
  for (int i = 0; i < files; ++i) index.update(fmt::format("/design/src/m{:04}.v", i), utf16FromUtf8(generatedFile(i, 10)));
  return index;
}

void reindexOneFileOfThousand(benchmark::State& state) {
  ModuleIndex index = largeIndex(1000);
  const std::u16string edited = utf16FromUtf8(generatedFile(500, 11));
  for (auto _ : state) index.update("/design/src/m0500.v", edited);
}
BENCHMARK(reindexOneFileOfThousand)->Unit(benchmark::kMillisecond);

void reindexOneFileOfThousandWithHierarchy(benchmark::State& state) {
  ModuleIndex index = largeIndex(1000);
  const std::u16string edited = utf16FromUtf8(generatedFile(500, 11));
  for (auto _ : state) {
    index.update("/design/src/m0500.v", edited);
    benchmark::DoNotOptimize(DesignHierarchy::build(std::nullopt, index.declarationsByFileName({})));
  }
}
BENCHMARK(reindexOneFileOfThousandWithHierarchy)->Unit(benchmark::kMillisecond);

// top → 100 groups → 100 cells each: 10,100 instances.
ModuleIndex wideDesign() {
  ModuleIndex index;
  std::string top = "module top(input clk);\n";
  for (int g = 0; g < 100; ++g) top += fmt::format("  group g{0} (.clk(clk));\n", g);
  index.update("/design/top.v", utf16FromUtf8(top + "endmodule\n"));
  std::string group = "module group(input clk);\n";
  for (int c = 0; c < 100; ++c) group += fmt::format("  leaf_cell c{0} (.clk(clk), .d(c{0}_d), .q(c{0}_q));\n", c);
  index.update("/design/group.v", utf16FromUtf8(group + "endmodule\nmodule leaf_cell(input clk, d, output q); endmodule\n"));
  return index;
}

void hierarchyOfTenThousandInstances(benchmark::State& state) {
  const auto inputs = wideDesign().declarationsByFileName({"SB_IO"});
  std::size_t nodes = 0;
  for (auto _ : state) {
    const auto h = DesignHierarchy::build(std::string("top"), inputs);
    nodes = 1 + h.root->children.size() * (1 + h.root->children.front().children.size());
    benchmark::DoNotOptimize(h);
  }
  state.counters["nodes"] = double(nodes);
}
BENCHMARK(hierarchyOfTenThousandInstances)->Unit(benchmark::kMillisecond);

// Fan-out 10 over 8 levels would be 10^8 nodes: the node limit keeps it cheap.
void hierarchyOfExplodingDesign(benchmark::State& state) {
  ModuleIndex index;
  std::string text;
  for (int level = 0; level < 8; ++level) {
    text += fmt::format("module l{} (input clk);\n", level);
    for (int k = 0; k < 10; ++k) text += fmt::format("  l{} u{} (.clk(clk));\n", level + 1, k);
    text += "endmodule\n";
  }
  index.update("/design/deep.v", utf16FromUtf8(text + "module l8(input clk); endmodule\n"));
  const auto inputs = index.declarationsByFileName({});
  for (auto _ : state) benchmark::DoNotOptimize(DesignHierarchy::build(std::string("l0"), inputs));
}
BENCHMARK(hierarchyOfExplodingDesign)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
