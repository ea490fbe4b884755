// The Verilog front end runs on every keystroke and every re-index: scanning
// a large cell library, indexing the installed corpus, re-indexing one
// edited file of a large design, and the hierarchy of a wide design.
#include "common/ThreadTime.hpp"
#include "design/DesignHierarchy.hpp"
#include "design/ModuleIndex.hpp"
#include "support/TextDocument.hpp"
#include "support/TextDocument.hpp"
#include "support/TextFile.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <limits>
#include <filesystem>

namespace {

using namespace quarnel;
namespace fs = std::filesystem;

// The absolute path is fixed, so scanCellsXtra depends on this one file and skips itself where it
// can't be read.
const fs::path cellsXtra = "/usr/share/yosys/xilinx/cells_xtra.v";

// Asks dpkg for the files of three packages and keeps the Verilog and SystemVerilog ones. The
// error output is thrown away, so a package that isn't installed just adds nothing. Without dpkg,
// or with none of the packages, the result is empty, which callers must check before they measure.
std::vector<fs::path> corpus() {
  std::vector<fs::path> files;
  if (FILE* pipe = ::popen("dpkg -L yosys verilator iverilog 2>/dev/null", "r")) {
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
      std::string path(line);
      while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
      // The ending is tested first, so the file system is asked only about names that could count.
      // That second test is needed because dpkg lists folders as well as files.
      if ((path.ends_with(".v") || path.ends_with(".sv")) && fs::is_regular_file(path)) files.emplace_back(path);
    }
    ::pclose(pipe);
  }
  std::ranges::sort(files);
  // unique drops only neighbouring duplicates, so it relies on the sort above. The sorted order
  // also gives each run the same sequence of files.
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

void scanCellsXtra(benchmark::State& state) {
  const auto file = TextFile::read(cellsXtra);
  // Leaving here keeps the missing text from being read below and reports the reason in place of a
  // time.
  if (!file) return state.SkipWithError("cells_xtra.v is not installed");
  // Converted ahead of the loop so that the time covers the parse alone. The throughput below
  // still counts the file's UTF-8 bytes, not the UTF-16 ones.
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
  // The index gets paths here, not loaded texts as in scanCellsXtra, and the rate is taken over
  // the sizes on disk.
  for (auto _ : state) benchmark::DoNotOptimize(ModuleIndex::indexFile(files));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes);
  state.counters["files"] = double(files.size());
}
BENCHMARK(indexCorpus)->Unit(benchmark::kMillisecond);

// A made-up 32-bit core of about 95 KB written as one large module, the way
// small CPU cores are: a long port list, many registers, one large state
// machine, decoders written as case statements, a function, a generate
// loop and conditional debug code.
std::string largeCoreModule() {
  std::string text =
      "`timescale 1 ns / 1 ps\n"
      "module core #(\n  parameter [0:0] ENABLE_COUNTERS = 1,\n  parameter [31:0] PROGADDR_RESET = 32'h0000_0000,\n"
      "  parameter integer STACK = 256\n) (\n  input clk, resetn,\n  output reg trap,\n  output reg mem_valid,\n"
      "  input mem_ready,\n  output reg [31:0] mem_addr,\n  output reg [31:0] mem_wdata,\n  output reg [3:0] mem_wstrb,\n"
      "  input [31:0] mem_rdata,\n  input [31:0] irq,\n  output reg [31:0] eoi\n);\n";
  // The registers form a ring: the modulo keeps each reference among the 120 declared names. For i
  // = 119 the line reads w_119 = r_119 ^ {r_0[15:0], r_1[31:16]}; the doubled braces are fmt's
  // escape for single ones.
  for (int i = 0; i < 120; ++i)
    text += fmt::format("  reg [31:0] r_{0}; wire [31:0] w_{0} = r_{0} ^ {{r_{1}[15:0], r_{2}[31:16]}};\n", i, (i + 1) % 120,
                        (i + 2) % 120);
  text +=
      "  reg [31:0] regs [0:31];\n  integer i;\n  localparam [7:0] S_FETCH = 8'b00000001, S_DECODE = 8'b00000010;\n"
      "  reg [7:0] state;\n  function [31:0] rotate;\n    input [31:0] v; input [4:0] n;\n"
      "    begin\n      rotate = (v << n) | (v >> (32 - n));\n    end\n  endfunction\n"
      "  always @(posedge clk) begin\n    if (!resetn) begin\n      state <= S_FETCH;\n      trap <= 0;\n"
      "      for (i = 0; i < 32; i = i + 1) regs[i] <= 0;\n    end else begin\n      case (state)\n";
  for (int k = 0; k < 40; ++k) {
    text += fmt::format("        8'd{}: begin\n", k);
    // The multipliers spread the register numbers, and the modulo keeps them declared. For k = 2
    // and j = 3 the target is (14 + 39) % 120 = 53 and the source (22 + 15) % 120 = 37, giving
    // r_53 <= rotate(w_37 + r_53, r_37[4:0]).
    for (int j = 0; j < 8; ++j)
      text += fmt::format("          r_{0} <= rotate(w_{1} + r_{0}, r_{1}[4:0]); // step {2}.{3}\n", (k * 7 + j * 13) % 120,
                          (k * 11 + j * 5) % 120, k, j);
    // k runs to 39 but mem_rdata has 32 bits, so the bit number wraps: state 39 tests bit 7.
    text += fmt::format("          if (mem_ready && mem_rdata[{}]) begin mem_addr <= r_{}; mem_valid <= 1'b1; end\n"
                        "        end\n",
                        k % 32, k);
  }
  text += "        default: state <= S_FETCH;\n      endcase\n    end\n  end\n"
          "`ifdef CORE_DEBUG\n  always @(posedge clk) $display(\"state %h\", state);\n`endif\n"
          "  genvar g;\n  generate for (g = 0; g < 8; g = g + 1) begin : lanes\n"
          "    wire [3:0] lane = r_0[g*4 +: 4];\n  end endgenerate\n";
  // Size, not a count, ends this loop. It is tested before each block, so the text overshoots
  // 95,000 bytes by at most one block, and the instances and endmodule come on top.
  for (int k = 0; text.size() < 95'000; ++k) {
    text += fmt::format("  always @* begin\n    case (r_{}[3:0])\n", k % 120);
    for (int j = 0; j < 16; ++j) text += fmt::format("      4'd{}: sel_{}_{} = r_{} + 32'd{};\n", j, k, j, (k + j) % 120, j * 7);
    text += fmt::format("      default: sel_{}_0 = 32'bx;\n    endcase\n  end\n", k);
  }
  return text + "  adder #(.W(32)) u_add (.a(r_0), .b(r_1), .y());\n  counter u_cnt (.clk(clk), .q());\nendmodule\n";
}

void scanLargeCoreModule(benchmark::State& state) {
  const std::string text = largeCoreModule();
  const std::u16string utf16 = utf16FromUtf8(text);
  for (auto _ : state) benchmark::DoNotOptimize(VerilogStructure::parseText(utf16));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
  // Reports the real size, since the generator stops only near its target.
  state.counters["bytes"] = double(text.size());
}
BENCHMARK(scanLargeCoreModule)->Unit(benchmark::kMillisecond);

// Every file of the corpus on its own, as the index reads it: the slowest
// file's rate is the figure, since one slow file stalls the whole index.
void indexSlowestCorpusFile(benchmark::State& state) {
  const auto files = corpus();
  if (files.empty()) return state.SkipWithError("no corpus installed");
  std::vector<std::pair<std::string, std::u16string>> texts;
  // Empty files must stay out: with a length of zero their rate would be 0, and one of them would
  // always win as the slowest.
  for (const auto& f : files)
    if (auto file = TextFile::read(f); file && !file->text.empty()) texts.emplace_back(f.string(), utf16FromUtf8(file->text));
  double slowest = 0;
  std::string slowestFile;
  for (auto _ : state) {
    // Starts at infinity so that the first file measured always takes the place.
    slowest = std::numeric_limits<double>::infinity();
    for (const auto& [name, text] : texts) {
      // The best of a few rounds of processor time, so that a busy
      // machine's pauses do not pass for a slow file.
      double rate = 0;
      for (int round = 0; round < 5; ++round) {
        const double start = bench::threadMilliseconds();
        int parses = 0;
        double spent = 0;
        // The clock is read once per batch: a read costs about a
        // microsecond, as long as parsing the smallest files.
        do {
          for (int k = 0; k < 32; ++k) benchmark::DoNotOptimize(VerilogStructure::parseText(text));
          parses += 32;
          // Converts milliseconds to seconds. Batches go on until at least 2 ms are spent, which
          // also keeps the division below from meeting zero. For example, 1,000 characters parsed
          // 96 times in 0.0024 s give 40 MB/s.
          spent = (bench::threadMilliseconds() - start) / 1e3;
        } while (spent < 0.002);
        // UTF-16 code units stand for the file's bytes: the corpus is ASCII.
        rate = std::max(rate, double(text.size()) * parses / spent / 1e6);
      }
      if (rate < slowest) slowest = rate, slowestFile = name;
    }
  }
  state.counters["slowestMB/s"] = slowest;
  state.SetLabel(slowestFile);
}
// One iteration is enough because the body repeats its own measurements. The time reported is that
// of the whole sweep; the result to read is the counter, with the file's name as label.
BENCHMARK(indexSlowestCorpusFile)->Unit(benchmark::kMillisecond)->Iterations(1);

std::string generatedFile(int i, int fanOut) {
  std::string text = fmt::format("module m{0} #(parameter W = 8) (input clk, input [W-1:0] d, output reg [W-1:0] q);\n"
                                 "  wire [W-1:0] t;\n  always @(posedge clk) q <= d;\n",
                                 i);
  for (int k = 0; k < fanOut; ++k) text += fmt::format("  leaf{0} #(.W(W)) u{0} (.clk(clk), .d(d), .q(t));\n", k);
  return text + "endmodule\n";
}

// The number is padded to four digits, so file 500 is stored as /design/src/m0500.v. The re-index
// benchmarks pass that same path and must follow any change of the pattern.
ModuleIndex largeIndex(int files) {
  ModuleIndex index;
  for (int i = 0; i < files; ++i) index.update(fmt::format("/design/src/m{:04}.v", i), utf16FromUtf8(generatedFile(i, 10)));
  return index;
}

void reindexOneFileOfThousand(benchmark::State& state) {
  ModuleIndex index = largeIndex(1000);
  // The edit is an eleventh instance, leaf10 u10, where the indexed file has ten.
  const std::u16string edited = utf16FromUtf8(generatedFile(500, 11));
  for (auto _ : state) index.update("/design/src/m0500.v", edited);
}
BENCHMARK(reindexOneFileOfThousand)->Unit(benchmark::kMillisecond);

void reindexOneFileOfThousandWithHierarchy(benchmark::State& state) {
  ModuleIndex index = largeIndex(1000);
  const std::u16string edited = utf16FromUtf8(generatedFile(500, 11));
  for (auto _ : state) {
    index.update("/design/src/m0500.v", edited);
    // Gathering the declarations of all files is inside the loop on purpose here, so it counts
    // along with the update and the build. No top module is named.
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
    // Takes the first group's child count for all of them, which holds because each is an instance
    // of the same module. The sum is 1 + 100 * (1 + 100) = 10,101, the top included.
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
    // Each level names the next one ten times, so only 80 written instances describe the whole
    // tree.
    for (int k = 0; k < 10; ++k) text += fmt::format("  l{} u{} (.clk(clk));\n", level + 1, k);
    text += "endmodule\n";
  }
  // Level 7 instantiates l8, so this empty module gives the last level something to resolve to and
  // ends the chain.
  index.update("/design/deep.v", utf16FromUtf8(text + "module l8(input clk); endmodule\n"));
  const auto inputs = index.declarationsByFileName({});
  for (auto _ : state) benchmark::DoNotOptimize(DesignHierarchy::build(std::string("l0"), inputs));
}
BENCHMARK(hierarchyOfExplodingDesign)->Unit(benchmark::kMillisecond);

}  // namespace

// Stands outside the unnamed namespace because it defines the program's main. The benchmarks above
// have registered themselves by the time it runs.
BENCHMARK_MAIN();
