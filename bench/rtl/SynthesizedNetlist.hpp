#pragma once
// A real post-synthesis netlist for the benchmarks: a registered 128 x 128
// bit multiplier through `yosys synth_ice40 -json`, about 47,000 cells in
// some 140 MB of JSON, and a small real CPU. Synthesis takes minutes, so the netlist is made once
// into a cache folder ($QUARNEL_BENCH_CACHE, else ~/.cache/quarnel-bench)
// and read from there afterwards.

#include <expected>
#include <filesystem>
#include <string>

namespace quarnel::bench {

/// The netlist's path, synthesized first when it is not in the cache; why
/// not when yosys is missing or fails.
std::expected<std::filesystem::path, std::string> synthesizedMultiplierNetlist();

/// The same for the RV32I core of bench/fixtures/rv32 (about 2,000 cells,
/// its register file in block RAM), keyed by its source.
std::expected<std::filesystem::path, std::string> synthesizedCPUNetlist();

}  // namespace quarnel::bench
