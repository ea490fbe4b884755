/*
 * Hands the benchmarks two iCE40 netlists made by yosys: a multiplier whose Verilog is held here,
 * and a CPU core read from disk. Both functions take the same path: a finished file in the cache
 * folder is returned at once; otherwise yosys runs inside that folder and writes a partial file,
 * which gets its final name only after yosys succeeds. An interrupted run therefore leaves nothing
 * that a later lookup would take for a finished netlist.
 */
#include "SynthesizedNetlist.hpp"

#include <fmt/format.h>

#include <fstream>
#include <system_error>

#include "common/BenchCache.hpp"
#include "common/RealCPUDump.hpp"

namespace quarnel::bench {

namespace {

namespace fs = std::filesystem;

// Goes into the cached file's name as well as yosys's W parameter, so 64 here would look for
// multiplier-64-ice40.json and synthesize it afresh.
constexpr int width = 128;

// Registers around the product keep synthesis from folding any of it.
constexpr const char* design = R"(module multiplier #(parameter W = 8) (
  input clk, input [W-1:0] a, input [W-1:0] b, output reg [2*W-1:0] y);
  reg [W-1:0] ra, rb;
  always @(posedge clk) begin
    ra <= a;
    rb <= b;
    y <= ra * rb;
  end
endmodule
)";

}  // namespace

std::expected<fs::path, std::string> synthesizedMultiplierNetlist() {
  const fs::path folder = benchCacheFolder();
  const fs::path netlist = folder / fmt::format("multiplier-{}-ice40.json", width);
  std::error_code error;
  if (fs::is_regular_file(netlist, error)) return netlist;
  // Also resets the error code, which the lookup above may have left set for a file that doesn't
  // exist. A folder that is already there is no error.
  fs::create_directories(folder, error);
  if (error) return std::unexpected(fmt::format("The cache folder {} can't be made: {}", folder.string(), error.message()));
  const fs::path source = folder / "multiplier.v", partial = folder / "multiplier.json.partial";
  std::ofstream(source) << design;
  fmt::print(stderr, "Synthesizing a {0} x {0} bit multiplier into {1} (once; it takes minutes)...\n", width,
             netlist.string());
  // Names relative to the folder, so that no path reaches yosys's script.
  const std::string script = fmt::format(
      "read_verilog multiplier.v; chparam -set W {} multiplier; synth_ice40 -top multiplier -json multiplier.json.partial",
      width);
  if (runIn(folder, {"yosys", "-q", "-p", script}) != 0) return std::unexpected("yosys could not synthesize the multiplier.");
  fs::rename(partial, netlist, error);
  if (error) return std::unexpected(error.message());
  return netlist;
}

std::expected<fs::path, std::string> synthesizedCPUNetlist() {
  const fs::path folder = benchCacheFolder(), source = realcpu::sources() / "core.v";
  std::error_code error;
  if (!fs::is_regular_file(source, error)) return std::unexpected(fmt::format("The core's source {} is missing.", source.string()));
  std::uint64_t key = 0xcbf29ce484222325ull;
  // Each byte is mixed in by xor and a multiplication that wraps modulo 2^64. An edited core thus
  // gets another file name and is synthesized anew, while the older netlist stays in the folder.
  for (const unsigned char c : realcpu::readFile(source)) key = (key ^ c) * 0x100000001b3ull;
  const fs::path netlist = folder / fmt::format("rv32core-{:016x}-ice40.json", key);
  if (fs::is_regular_file(netlist, error)) return netlist;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(fmt::format("The cache folder {} can't be made: {}", folder.string(), error.message()));
  if (!onPath("yosys")) return std::unexpected("The CPU's netlist needs yosys, which is not on PATH.");
  // Names of this process's own, as other benchmarks may synthesize at once.
  const fs::path copy = folder / fmt::format("rv32core.{}.v", ::getpid()),
                 partial = folder / fmt::format("rv32core.{}.json.partial", ::getpid());
  fs::copy_file(source, copy, fs::copy_options::overwrite_existing, error);
  const std::string script = fmt::format("read_verilog {}; synth_ice40 -top rv32core -json {}", copy.filename().string(),
                                         partial.filename().string());
  // A failed copy leaves the error set, and yosys is then not started. The outcome is kept now
  // because the removal below reuses the error code.
  const bool made = !error && runIn(folder, {"yosys", "-q", "-p", script}) == 0;
  fs::remove(copy, error);
  if (!made) return std::unexpected("yosys could not synthesize the RV32I core.");
  fs::rename(partial, netlist, error);
  if (error) return std::unexpected(error.message());
  return netlist;
}

}  // namespace quarnel::bench
