#pragma once
// A real simulation dump for the benchmarks: the RV32I core of
// bench/fixtures/rv32 running its firmware under Icarus Verilog, every
// signal of the testbench dumped. The firmware is built with clang-16 and
// ld.lld, the signatures it must write are computed by the same C built for
// the host, and the testbench fails the run on the first wrong one. The
// dump is made once into the bench cache, keyed by a hash of the sources
// and the cycle count, and read from there afterwards.

#include <fmt/format.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "common/BenchCache.hpp"

#ifndef QUARNEL_BENCH_FIXTURES
#error "QUARNEL_BENCH_FIXTURES names the folder of bench/fixtures"
#endif

namespace quarnel::bench {

/// About 290 MB of dump: some 166 bytes a cycle, 3 rounds of the firmware.
inline constexpr std::uint64_t realCPUDumpCycles = 1'750'000;
/// The same testbench run ten times as long: about 3 GB.
inline constexpr std::uint64_t largeRealCPUDumpCycles = 10 * realCPUDumpCycles;

namespace realcpu {

namespace fs = std::filesystem;

inline fs::path sources() { return fs::path(QUARNEL_BENCH_FIXTURES) / "rv32"; }

inline const std::vector<std::string>& sourceNames() {
  static const std::vector<std::string> names{"core.v",    "testbench.v", "firmware.ld", "start.S", "firmware.c",
                                              "workload.c", "workload.h",  "runtime.c",   "host.c"};
  return names;
}

inline std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

/// FNV-1a over the sources, the cycle count and the commands below (by
/// their version of this file's format).
inline std::uint64_t key(std::uint64_t cycles) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  const auto add = [&](std::string_view text) {
    for (const unsigned char c : text) hash = (hash ^ c) * 0x100000001b3ull;
    hash = (hash ^ 0xff) * 0x100000001b3ull;
  };
  add("rv32 dump 1");
  add(std::to_string(cycles));
  for (const auto& name : sourceNames()) {
    add(name);
    add(readFile(sources() / name));
  }
  return hash;
}

/// The firmware's image as the testbench's $readmemh reads it: a word a
/// line, little-endian, padded to the RAM's 16384 words.
inline std::expected<void, std::string> writeHex(const fs::path& binary, const fs::path& hex) {
  const std::string bytes = readFile(binary);
  if (bytes.empty() || bytes.size() > 65536) return std::unexpected(fmt::format("The firmware image {} is empty or larger than the RAM.", binary.string()));
  std::string text;
  for (std::size_t word = 0; word < 16384; ++word) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
      if (word * 4 + i < bytes.size()) value |= std::uint32_t(std::uint8_t(bytes[word * 4 + i])) << (8 * i);
    text += fmt::format("{:08x}\n", value);
  }
  std::ofstream(hex, std::ios::binary) << text;
  return {};
}

/// The first line of `log` that says why, else its last line.
inline std::string why(const fs::path& log) {
  const std::string text = readFile(log);
  if (const auto fail = text.find("FAIL"); fail != std::string::npos)
    return text.substr(fail, text.find('\n', fail) - fail);
  auto end = text.find_last_not_of("\n");
  if (end == std::string::npos) return "no output";
  const auto start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
}

inline std::expected<void, std::string> make(const fs::path& work, std::uint64_t cycles, const fs::path& dump) {
  for (const char* tool : {"clang-16", "ld.lld", "llvm-objcopy", "iverilog", "vvp"})
    if (!onPath(tool)) return std::unexpected(fmt::format("The real CPU dump needs {}, which is not on PATH.", tool));
  fmt::print(stderr, "Simulating the RV32I core for {} cycles into {} (once; it takes a minute)...\n", cycles,
             dump.parent_path().parent_path().string());
  const fs::path src = sources(), log = work / "log.txt";
  const auto step = [&](const std::vector<std::string>& command, const fs::path& output) -> std::expected<void, std::string> {
    if (runIn(work, command, output) == 0) return {};
    return std::unexpected(fmt::format("{} failed making the real CPU dump: {}", command.front(), why(output)));
  };
  const std::vector<std::string> target{"--target=riscv32", "-march=rv32i", "-mabi=ilp32", "-O2", "-ffreestanding", "-nostdlib"};
  std::vector<std::string> objects;
  for (const char* name : {"start.S", "firmware.c", "workload.c", "runtime.c"}) {
    auto command = std::vector<std::string>{"clang-16"};
    command.insert(command.end(), target.begin(), target.end());
    objects.push_back(fs::path(name).stem().string() + ".o");
    command.insert(command.end(), {"-c", (src / name).string(), "-o", objects.back()});
    if (auto done = step(command, log); !done) return done;
  }
  auto link = std::vector<std::string>{"ld.lld", "-T", (src / "firmware.ld").string(), "-o", "firmware.elf"};
  link.insert(link.end(), objects.begin(), objects.end());
  if (auto done = step(link, log); !done) return done;
  if (auto done = step({"llvm-objcopy", "-O", "binary", "firmware.elf", "firmware.bin"}, log); !done) return done;
  if (auto done = writeHex(work / "firmware.bin", work / "firmware.hex"); !done) return done;
  if (auto done = step({"clang-16", "-O2", (src / "host.c").string(), (src / "workload.c").string(), "-o", "host"}, log); !done)
    return done;
  if (auto done = step({"./host", "1024"}, work / "expected.hex"); !done) return done;
  if (auto done = step({"iverilog", "-g2005", "-o", "tb.vvp", (src / "core.v").string(), (src / "testbench.v").string()}, log); !done)
    return done;
  const fs::path vvpLog = work / "vvp.txt";
  if (auto done = step({"vvp", "-n", "tb.vvp", "+firmware=firmware.hex", "+expected=expected.hex",
                        fmt::format("+cycles={}", cycles), "+vcd=" + dump.filename().string()},
                       vvpLog);
      !done)
    return done;
  const std::string result = readFile(vvpLog);
  const auto pass = result.find("rv32 testbench: PASS");
  if (pass == std::string::npos) return std::unexpected(fmt::format("The RV32I core failed its firmware: {}", why(vvpLog)));
  fmt::print(stderr, "{}\n", result.substr(pass, result.find('\n', pass) - pass));
  return {};
}

}  // namespace realcpu

/// The dump's path, simulated first when it is not in the cache; why not
/// when a tool is missing, the firmware doesn't build or the core computes
/// a wrong signature.
inline std::expected<std::filesystem::path, std::string> realCPUDump(std::uint64_t cycles = realCPUDumpCycles) {
  namespace fs = std::filesystem;
  const fs::path folder = benchCacheFolder();
  const std::string name = fmt::format("rv32-{:016x}", realcpu::key(cycles));
  const fs::path dump = folder / (name + ".vcd");
  std::error_code error;
  if (fs::is_regular_file(dump, error)) return dump;
  if (!fs::is_regular_file(realcpu::sources() / "core.v", error))
    return std::unexpected(fmt::format("The RV32I sources are not in {}.", realcpu::sources().string()));
  // A folder of this process's own, as other benchmarks may make the same dump at once.
  const fs::path work = folder / fmt::format("{}.{}.work", name, ::getpid());
  fs::create_directories(work, error);
  if (error) return std::unexpected(fmt::format("The cache folder {} can't be made: {}", folder.string(), error.message()));
  const fs::path partial = work / "rv32.vcd";
  auto made = realcpu::make(work, cycles, partial);
  if (made) fs::rename(partial, dump, error);
  fs::remove_all(work, error);
  if (!made) return std::unexpected(made.error());
  if (!fs::is_regular_file(dump, error)) return std::unexpected(fmt::format("The dump {} could not be kept.", dump.string()));
  return dump;
}

}  // namespace quarnel::bench
