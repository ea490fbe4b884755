// Loading large value-change dumps the way a user meets it: each load in a
// fresh process (a process that loaded before reuses its freed memory and
// runs about twice as fast), beside gtkwave's vcd2fst converting the same
// file. Both report MB/s (also per second of processor time) and peak
// memory; loads also report changes per second and per kilobyte of dump,
// the model's bytes per change and the process's growth during the load. The machine's load is
// told before and after. The dumps are generated into a temporary folder
// at start (among them the CPU-like one as GHDL would write it, of VHDL's
// letters and strings), beside a real one: Icarus's dump of a small RV32I core running
// its firmware, simulated once into the bench cache. On that one the load
// is also timed kept to 1 to 15 cores, beside as many one-core loads run
// at once (what the machine gives on those cores), and its model checked
// to be the same; the same testbench run ten times as long (3 GB) is loaded and
// checked too.
//
//   simulation_bench                    run the benchmarks
//   simulation_bench --load-once FILE [THREADS[+SKIPPED]]
//                                       load FILE once (on THREADS cores, after
//                                       the first SKIPPED) and
//                                       print its changes, model bytes,
//                                       resident kilobytes before and at the
//                                       peak, traces and threads (the
//                                       child's side)
//   simulation_bench --load-on FILE THREADS
//                                       the same on THREADS cores and as many
//                                       threads, whatever the machine's load
//   simulation_bench --write-dumps DIR  write the generated dumps into DIR
//                                       (also slow.vcd, of slow signals late
//                                       in time, for --costs alone)
//   simulation_bench --costs FILE       load FILE once and print the bytes
//                                       per change by trace width and value form
//   simulation_bench --digest FILE [THREADS]
//                                       load FILE once (on THREADS cores) and
//                                       print a digest of every sample's time
//                                       and value and of searches by time, to
//                                       compare builds and thread counts
//   simulation_bench --compare FILE     load FILE on one thread and on 2 to 15
//                                       and print "same" when every model is
//                                       the first byte for byte
#include "common/CPULikeDump.hpp"
#include "common/DumpLoads.hpp"
#include "common/FreshProcess.hpp"
#include "common/LoadAverage.hpp"
#include "common/RealCPUDump.hpp"
#include "simulation/VCDParser.hpp"
#include "support/Failure.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <sched.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>

namespace {

namespace fs = std::filesystem;
constexpr std::int64_t limit = std::int64_t(1) << 40;

using quarnel::bench::DumpRandom;
using quarnel::bench::dumpCode;
using quarnel::bench::dumpHeader;

// Mostly 8- to 64-bit buses written at full width, a few with x digits.
std::string vectorDump(std::size_t bytes) {
  DumpRandom random;
  std::vector<int> widths;
  for (int i = 0; i < 2000; ++i) widths.push_back(std::array{8, 16, 32, 64}[i % 4]);
  std::string text = dumpHeader(widths);
  text.reserve(bytes + 4096);
  std::string bits;
  for (std::uint64_t t = 0; text.size() < bytes; t += 10) {
    text += fmt::format("#{}\n", t);
    for (int n = 0; n < 200; ++n) {
      const std::size_t signal = random.next() % widths.size();
      const std::uint64_t value = random.next();
      bits.clear();
      for (int b = widths[signal] - 1; b >= 0; --b) bits.push_back(char('0' + ((value >> b) & 1)));
      if (value % 512 == 0) bits[0] = 'x';
      text += 'b';
      text += bits;
      text += ' ';
      text += dumpCode(signal);
      text += '\n';
    }
  }
  return text;
}

std::string scalarDump(std::size_t bytes) {
  DumpRandom random;
  const std::vector<int> widths(5000, 1);
  std::string text = dumpHeader(widths);
  text.reserve(bytes + 4096);
  std::vector<char> levels(widths.size(), '0');
  for (std::uint64_t t = 0; text.size() < bytes; t += 10) {
    text += fmt::format("#{}\n", t);
    for (int n = 0; n < 500; ++n) {
      const std::size_t signal = random.next() % widths.size();
      levels[signal] = levels[signal] == '0' ? '1' : '0';
      text += levels[signal];
      text += dumpCode(signal);
      text += '\n';
    }
  }
  return text;
}

// What GHDL writes of the CPU-like dump's design in VHDL: every bus at its
// full width, an unset one all U rather than x, a quarter of the others
// holding letters (a floating byte, weak or don't-care bits), a bit weak or
// floating now and then, and the 5-bit fields as a state machine's states,
// strings.
std::string lettersDump(std::size_t bytes) {
  const std::string written = quarnel::bench::cpuLikeDump(bytes * 4 / 5);
  DumpRandom random;
  std::map<std::string, int, std::less<>> widths;
  std::string text;
  text.reserve(bytes + bytes / 4);
  static constexpr std::string_view weak = "LHZW-UX", states[] = {"IDLE", "FETCH", "DECODE", "EXECUTE", "MEMORY", "WRITE_BACK"};
  std::string bits;
  for (std::size_t at = 0; at < written.size();) {
    const std::size_t end = written.find('\n', at);
    std::string_view line(written.data() + at, end - at);
    at = end + 1;
    if (line.starts_with("$var wire ")) {
      int width = 0;
      char code[16] = {}, name[32] = {};
      std::sscanf(line.data(), "$var wire %d %15s %31s", &width, code, name);
      widths.emplace(code, width);
      text += width == 5 ? fmt::format("$var string 1 {} {} $end\n", code, name) : std::string(line) + "\n";
      continue;
    }
    const std::uint64_t value = random.next();
    if (line.starts_with('b')) {
      const std::size_t blank = line.find(' ');
      const std::string_view digits = line.substr(1, blank - 1), code = line.substr(blank + 1);
      const int width = widths.find(code)->second;
      if (width == 5) {
        text += fmt::format("s{} {}\n", states[value % std::size(states)], code);
        continue;
      }
      bits.assign(std::size_t(width) - std::min(digits.size(), std::size_t(width)), digits == "x" ? 'U' : '0');
      bits += digits == "x" ? std::string_view() : digits;
      if (value % 4 == 0)
        for (std::size_t b = (value >> 8) % 8; b < bits.size(); b += 1 + (value >> 16) % 4) bits[b] = weak[(value >> 24) % weak.size()];
      text += 'b' + bits + ' ' + std::string(code) + '\n';
    } else if (!line.starts_with('#') && !line.starts_with('$') && line.size() > 1 && line.substr(1) != "!" && value % 8 == 0) {
      text += weak[(value >> 8) % weak.size()];
      text += line.substr(1);
      text += '\n';
    } else {
      text += line;
      text += '\n';
    }
  }
  return text;
}

// Buses and bits that change tens of millions of ticks apart or more, at
// times near the end of the 64-bit range.
std::string slowDump(std::size_t bytes) {
  DumpRandom random;
  std::vector<int> widths;
  for (int i = 0; i < 400; ++i) widths.push_back(std::array{1, 8, 32, 64}[i % 4]);
  std::string text = dumpHeader(widths);
  text.reserve(bytes + 4096);
  std::string bits;
  for (std::uint64_t t = ~std::uint64_t(0) - (std::uint64_t(1) << 54); text.size() < bytes;
       t += (std::uint64_t(1) << 24) + random.next() % (std::uint64_t(1) << 36)) {
    text += fmt::format("#{}\n", t);
    for (int n = 0; n < 20; ++n) {
      const std::size_t signal = random.next() % widths.size();
      const std::uint64_t value = random.next();
      if (widths[signal] == 1) {
        text += char('0' + (value & 1));
      } else {
        bits.clear();
        for (int b = widths[signal] - 1; b >= 0; --b) bits.push_back(char('0' + ((value >> b) & 1)));
        text += 'b' + bits + ' ';
      }
      text += dumpCode(signal);
      text += '\n';
    }
  }
  return text;
}

using quarnel::bench::Run;
using quarnel::bench::runFresh;

// The dumps are written by a child of their own, so that this process stays
// small: a child started from a large process would inherit its peak.
// A temporary folder, removed with what it holds when the program ends.
struct Scratch {
  fs::path folder;
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "quarnel-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    folder = pattern;
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() { fs::remove_all(folder); }
};

struct Dumps {
  Scratch scratch;
  const fs::path& folder = scratch.folder;
  fs::path cpu, vectors, scalars, letters;
  Dumps() {
    if (!runFresh({"/proc/self/exe", "--write-dumps", folder.string()}, folder / "write.out"))
      throw std::runtime_error("the dumps could not be written");
    cpu = folder / "cpu.vcd";
    vectors = folder / "vectors.vcd";
    scalars = folder / "scalars.vcd";
    letters = folder / "letters.vcd";
  }
};

const Dumps& dumps() {
  static const Dumps made;
  return made;
}

const std::expected<fs::path, std::string>& realDump() {
  static const auto made = quarnel::bench::realCPUDump();
  return made;
}

// The same testbench run ten times as long: about 3 GB.
const std::expected<fs::path, std::string>& largeRealDump() {
  static const auto made = quarnel::bench::realCPUDump(quarnel::bench::largeRealCPUDumpCycles);
  return made;
}

// Keeps this process on the first `count` of the cores it may use, so that
// the parser, which takes as many threads as there are, takes `count`.
// "N" keeps the process to the first N cores it may use, "N+S" to the N
// after the first S.
bool keepToCores(const char* count) {
  char* rest = nullptr;
  const long wanted = std::strtol(count, &rest, 10);
  const long skipped = *rest == '+' ? std::strtol(rest + 1, nullptr, 10) : 0;
  cpu_set_t allowed, kept;
  CPU_ZERO(&kept);
  if (wanted < 1 || skipped < 0 || ::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
  for (long cpu = 0, seen = 0; cpu < CPU_SETSIZE && seen < skipped + wanted; ++cpu)
    if (CPU_ISSET(cpu, &allowed) && seen++ >= skipped) CPU_SET(cpu, &kept);
  return CPU_COUNT(&kept) == wanted && ::sched_setaffinity(0, sizeof kept, &kept) == 0;
}

int writeDumps(const fs::path& folder) {
  const auto write = [&](const char* name, const std::string& text) {
    std::ofstream(folder / name, std::ios::binary) << text;
  };
  write("cpu.vcd", quarnel::bench::cpuLikeDump(240'000'000));
  write("vectors.vcd", vectorDump(200'000'000));
  write("scalars.vcd", scalarDump(150'000'000));
  write("letters.vcd", lettersDump(240'000'000));
  write("slow.vcd", slowDump(40'000'000));
  return 0;
}

void report(benchmark::State& state, const fs::path& file, const Run& run) {
  state.SetIterationTime(run.seconds);
  state.counters["MB/s"] = double(fs::file_size(file)) / 1e6 / run.seconds;
  state.counters["cpuMB/s"] = double(fs::file_size(file)) / 1e6 / run.cpuSeconds;
  state.counters["peakMB"] = run.peakMegabytes;
}

// Where the children's output goes: a folder of this run's own, as the real
// dump's folder is shared.
fs::path outputOf(const char* name) {
  static const Scratch outputs;
  return outputs.folder / name;
}

std::vector<std::string> childCommand(const char* option, const fs::path& file, std::size_t threads) {
  std::vector<std::string> command{"/proc/self/exe", option, file.string()};
  if (threads != 0) command.push_back(std::to_string(threads));
  return command;
}

/// Loads `file` in a child on `threads` cores (0: all of them), started with `option`.
void loading(benchmark::State& state, const fs::path& file, std::size_t threads = 0,
             const char* option = "--load-once") {
  for (auto _ : state) {
    const auto load = quarnel::bench::loadFresh(file, outputOf(""), threads, option);
    if (!load) {
      state.SkipWithError("the load failed");
      return;
    }
    const Run& run = load->run;
    const std::size_t changes = load->changes, bytes = load->modelBytes;
    const double beforeKilobytes = load->beforeKilobytes, peakKilobytes = load->peakKilobytes;
    state.counters["traces"] = double(load->traces);
    state.counters["threads"] = double(load->threads);
    state.counters["dumpMB"] = double(fs::file_size(file)) / 1e6;
    report(state, file, run);
    // The load alone, without the child's start and end, which take one
    // thread whatever the count: what more threads can shorten.
    state.counters["loadMB/s"] = double(fs::file_size(file)) / 1e6 / load->loadSeconds;
    state.counters["Mchanges/s"] = double(changes) / 1e6 / run.seconds;
    state.counters["cpuMchanges/s"] = double(changes) / 1e6 / run.cpuSeconds;
    state.counters["bytes/change"] = double(bytes) / double(changes);
    state.counters["modelMB"] = double(bytes) / 1e6;
    // Per byte of the dump: the model's own bytes, the whole process at its
    // peak (the parser's buffers and the program itself included, about
    // 12 MB of it resident before the load), and the growth of the
    // process's resident memory from before the load to its peak.
    const double dumpBytes = double(fs::file_size(file));
    state.counters["changes/KB"] = double(changes) / dumpBytes * 1000;
    state.counters["modelB/VCDB"] = double(bytes) / dumpBytes;
    state.counters["peakB/VCDB"] = run.peakMegabytes * 1024 * 1024 / dumpBytes;
    state.counters["growthB/VCDB"] = (peakKilobytes - beforeKilobytes) * 1024 / dumpBytes;
  }
}

void converting(benchmark::State& state, const fs::path& file) {
  for (auto _ : state) {
    const auto run = quarnel::bench::convertWithVcd2fst(file, outputOf(""));
    if (!run) {
      state.SkipWithError("vcd2fst failed or is not installed");
      return;
    }
    report(state, file, *run);
  }
}

// What a change costs by trace width: the bytes of the traces' blocks per
// change, and how many of the changes hold x or z digits.
int printCosts(const char* file) {
  const auto waveform = quarnel::VCDParser::load(file, limit);
  if (!waveform) return 1;
  struct Cost {
    std::size_t changes = 0;
    std::size_t unknown = 0;
    double bytes = 0;
  };
  std::map<std::int64_t, Cost> costs;
  for (const auto& trace : waveform->traces) {
    Cost& cost = costs[trace.width];
    cost.changes += trace.size();
    cost.bytes += double(trace.memoryBytes());
    for (std::size_t i = 0; i < trace.size(); ++i) cost.unknown += !trace.isReal && trace.value(i).isUnknown();
  }
  fmt::print("{:>6} {:>12} {:>12} {:>12}\n", "width", "changes", "x or z", "bytes/change");
  for (const auto& [width, cost] : costs)
    fmt::print("{:>6} {:>12} {:>12} {:>12.3f}\n", width, cost.changes, cost.unknown,
               cost.bytes / double(std::max<std::size_t>(cost.changes, 1)));
  return 0;
}

// Every sample's time and value, and the samples found by time around
// each tenth one, folded into one number.
int printDigest(const char* file) {
  const auto waveform = quarnel::VCDParser::load(file, limit);
  if (!waveform) return 1;
  std::uint64_t digest = 0xCBF29CE484222325ull;
  const auto fold = [&](std::uint64_t word) { digest = (digest ^ word) * 0x100000001B3ull; };
  const auto foldText = [&](std::string_view text) {
    for (const char c : text) fold(std::uint8_t(c));
  };
  std::size_t samples = 0;
  for (const auto& trace : waveform->traces) {
    fold(trace.size());
    samples += trace.size();
    for (std::size_t i = 0; i < trace.size(); ++i) {
      fold(trace.times()[i]);
      std::visit(quarnel::Overloaded{
                     [&](quarnel::Waveform::Logic level) { fold(std::uint64_t(level)); },
                     [&](const quarnel::Waveform::Value::Bits& bits) { foldText(bits.text); },
                     [&](double number) { fold(std::bit_cast<std::uint64_t>(number)); },
                     [&](const quarnel::Waveform::Value::Text& text) { foldText(text.text); },
                 },
                 trace.value(i).content);
      if (i % 10 != 0) continue;
      for (const std::uint64_t probe : {trace.times()[i] - 1, trace.times()[i], trace.times()[i] + 1}) {
        fold(trace.changes.firstAfter(probe));
        fold(trace.changes.lastIndexAtOrBefore(probe).value_or(~std::size_t(0)));
      }
    }
  }
  fmt::print("{} samples, digest {:016x}\n", samples, digest);
  return 0;
}

// The model read on one thread against those read on 2 to 15, whatever
// the machine's load: equal models hold equal bytes, so `==` compares
// them byte for byte. Prints the counts that differ, or "same".
int compareThreads(const char* file) {
  const auto alone = quarnel::VCDParser::loadOnThreads(file, limit, 1);
  if (!alone) return 1;
  std::string differing;
  for (const std::size_t threads : {2u, 3u, 4u, 6u, 8u, 12u, 15u}) {
    const auto shared = quarnel::VCDParser::loadOnThreads(file, limit, threads);
    if (!shared) return 1;
    if (!(*shared == *alone)) differing += fmt::format(" {}", threads);
  }
  fmt::print("{}\n", differing.empty() ? "same" : "differs on" + differing);
  return 0;
}

// A testbench's dump of a few signals: about 2 KB, loaded in this process
// again and again, as the waveform tools load small files.
void loadTiny(benchmark::State& state) {
  static const Scratch scratch;
  static const fs::path file = [] {
    const fs::path path = scratch.folder / "tiny.vcd";
    std::string text = dumpHeader({1, 1, 8, 8, 16, 32});
    for (std::uint64_t t = 0; text.size() < 2048; t += 5)
      text += fmt::format("#{}\n{}!\n{}\"\nb{:08b} #\nb{:016b} %\n", t, t / 5 % 2, t / 10 % 2, t % 256, t * 7 % 65536);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }();
  for (auto _ : state) {
    auto waveform = quarnel::VCDParser::load(file, limit);
    if (!waveform) state.SkipWithError("the tiny dump didn't load");
    benchmark::DoNotOptimize(waveform);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fs::file_size(file)));
}

void loadCpu(benchmark::State& state) { loading(state, dumps().cpu); }
void loadVectors(benchmark::State& state) { loading(state, dumps().vectors); }
void loadScalars(benchmark::State& state) { loading(state, dumps().scalars); }
// Read at no less than half the pace of the real dump's loads.
void loadLetters(benchmark::State& state) { loading(state, dumps().letters); }
void vcd2fstCpu(benchmark::State& state) { converting(state, dumps().cpu); }
void vcd2fstVectors(benchmark::State& state) { converting(state, dumps().vectors); }
void vcd2fstScalars(benchmark::State& state) { converting(state, dumps().scalars); }

// The real dump's cases; the error says which tool was missing or what failed.
template <typename Case>
void onDump(benchmark::State& state, const std::expected<fs::path, std::string>& dump, Case measure) {
  if (!dump) {
    state.SkipWithError(dump.error().c_str());
    return;
  }
  measure(*dump);
}

template <typename Case>
void onRealDump(benchmark::State& state, Case measure) {
  onDump(state, realDump(), measure);
}

void loadRealCPU(benchmark::State& state) {
  onRealDump(state, [&](const fs::path& file) { loading(state, file); });
}
// On the first `range(0)` cores this process may use, as `taskset` keeps it.
void loadRealCPUOnCores(benchmark::State& state) {
  onRealDump(state, [&](const fs::path& file) { loading(state, file, std::size_t(state.range(0))); });
}
// On `range(0)` cores and as many threads: the reader's scaling, which
// the threads a loaded machine leaves it would hide. `loadAverage` before
// and after tells what else ran.
void loadRealCPUOnThreads(benchmark::State& state) {
  onRealDump(state, [&](const fs::path& file) { loading(state, file, std::size_t(state.range(0)), "--load-on"); });
}
// What the machine itself gives on `range(0)` cores: as many loads on one
// core each, all at once, each on a core of its own. Shared caches, memory
// and the host's other guests slow each of them, so their sum is the
// most a reader on those cores could reach; MB/s is that sum.
void loadRealCPUApartOnCores(benchmark::State& state) {
  onRealDump(state, [&](const fs::path& file) {
    const std::size_t cores = std::size_t(state.range(0));
    for (auto _ : state) {
      std::vector<std::optional<Run>> runs(cores);
      {
        std::vector<std::jthread> loads;
        for (std::size_t i = 0; i < cores; ++i)
          loads.emplace_back([&, i] {
            std::vector<std::string> command{"/proc/self/exe", "--load-once", file.string(), fmt::format("1+{}", i)};
            runs[i] = runFresh(command, outputOf(fmt::format("apart{}.out", i).c_str()));
          });
      }
      double slowest = 0, cpu = 0;
      for (const auto& run : runs) {
        if (!run) {
          state.SkipWithError("a load failed");
          return;
        }
        slowest = std::max(slowest, run->seconds);
        cpu += run->cpuSeconds;
      }
      const double megabytes = double(fs::file_size(file)) / 1e6 * double(cores);
      state.SetIterationTime(slowest);
      state.counters["MB/s"] = megabytes / slowest;
      state.counters["cpuMB/s"] = megabytes / cpu;
    }
  });
}
void vcd2fstRealCPU(benchmark::State& state) {
  onRealDump(state, [&](const fs::path& file) { converting(state, file); });
}

void loadRealCPULarge(benchmark::State& state) {
  onDump(state, largeRealDump(), [&](const fs::path& file) { loading(state, file); });
}
void vcd2fstRealCPULarge(benchmark::State& state) {
  onDump(state, largeRealDump(), [&](const fs::path& file) { converting(state, file); });
}

// The model read on all cores is the one read on one: the digests of both
// reads, each in a child of its own, agree.
void sameModel(benchmark::State& state, const std::expected<fs::path, std::string>& dump) {
  onDump(state, dump, [&](const fs::path& file) {
    for (auto _ : state) {
      const auto many = runFresh(childCommand("--digest", file, 0), outputOf("digest.out"));
      const auto one = runFresh(childCommand("--digest", file, 1), outputOf("digest1.out"));
      if (!many || !one) {
        state.SkipWithError("the digest's load failed");
        return;
      }
      if (many->output != one->output) {
        state.SkipWithError(fmt::format("the reads differ: {} on all cores, {} on one", many->output, one->output).c_str());
        return;
      }
      state.counters["samples"] = std::atof(many->output.c_str());
    }
  });
}
void realCPUSameModel(benchmark::State& state) { sameModel(state, realDump()); }
// The same byte for byte on 2 to 15 threads as on one, in one child.
void realCPUSameModelOnThreads(benchmark::State& state) {
  onRealDump(state, [&](const fs::path& file) {
    for (auto _ : state) {
      const auto compared = runFresh({"/proc/self/exe", "--compare", file.string()}, outputOf("compare.out"));
      if (!compared || !compared->output.starts_with("same")) {
        state.SkipWithError(compared ? compared->output.c_str() : "the comparison's load failed");
        return;
      }
    }
  });
}
void realCPULargeSameModel(benchmark::State& state) { sameModel(state, largeRealDump()); }

BENCHMARK(quarnel::bench::loadAverage)->Iterations(1);
BENCHMARK(loadTiny)->Unit(benchmark::kMicrosecond);
BENCHMARK(loadCpu)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(vcd2fstCpu)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(loadVectors)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(vcd2fstVectors)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(loadScalars)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(vcd2fstScalars)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(loadLetters)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(loadRealCPU)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(loadRealCPUOnCores)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime()
    ->ArgName("cores")->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(6)->Arg(8)->Arg(15);
BENCHMARK(loadRealCPUOnThreads)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime()
    ->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(15);
BENCHMARK(loadRealCPUApartOnCores)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime()
    ->ArgName("cores")->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(6)->Arg(8)->Arg(15);
BENCHMARK(vcd2fstRealCPU)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(realCPUSameModel)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(realCPUSameModelOnThreads)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(loadRealCPULarge)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(vcd2fstRealCPULarge)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(realCPULargeSameModel)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(quarnel::bench::loadAverage)->Name("loadAverageAfter")->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  const bool child = argc >= 3 && (std::strcmp(argv[1], "--load-once") == 0 || std::strcmp(argv[1], "--digest") == 0);
  if (child && argc == 4 && !keepToCores(argv[3])) return 1;
  if (child && argc == 4) --argc;
  if (argc == 4 && std::strcmp(argv[1], "--load-on") == 0)
    return keepToCores(argv[3]) ? quarnel::bench::loadOnce(argv[2], std::size_t(std::atol(argv[3]))) : 1;
  if (argc == 3 && std::strcmp(argv[1], "--load-once") == 0) return quarnel::bench::loadOnce(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--write-dumps") == 0) return writeDumps(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--costs") == 0) return printCosts(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--digest") == 0) return printDigest(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--compare") == 0) return compareThreads(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
