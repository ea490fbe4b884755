// Reading, building and laying out generated post-synthesis netlists of
// 1,000, 10,000 and 50,000 cells, with the process's peak memory, and
// opening files as the application does: the generated 50,000 cells and a
// real synthesis of 47,000 (made once into a cache folder, see
// SynthesizedNetlist.hpp), in time and in resident bytes per JSON byte, and
// a real CPU of about 2,000 cells.
// The real netlist is opened both in a fresh process, as a user who opens
// it first meets it (the program's start, cold allocator and first touch
// of every page included), and again and again in this one.
//
//   rtl_bench                          run the benchmarks
//   rtl_bench --write-netlist N FILE   write the generated N-cell netlist
//   rtl_bench --time-file FILE         open FILE once and print seconds
//                                        and memory
//   rtl_bench --open-once FILE START   open FILE as the application does and
//                                        print the seconds since START (the
//                                        monotonic clock's nanoseconds)
#include "SynthesizedNetlist.hpp"
#include "YosysNetlistGenerator.hpp"

#include "common/FreshProcess.hpp"
#include "common/ProcessMemory.hpp"
#include "common/ScratchFolder.hpp"
#include "rtl/NetlistParser.hpp"
#include "rtl/RTLSpatialIndex.hpp"
#include "support/Files.hpp"
#include "support/Json.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using namespace quarnel;

double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

/// The resident memory now, with the peak so far forgotten: what a step
/// costs is then the peak after it less this.
double residentBeforeStep() {
  ::malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  return bench::statusKilobytes("VmRSS");
}

double peakBytesSince(double residentBefore) { return (bench::statusKilobytes("VmHWM") - residentBefore) * 1024; }

/// What the application does to show a netlist file: read and build the
/// graphs, lay them out and index them for drawing.
std::vector<std::shared_ptr<const RTLDrawing>> open(const std::filesystem::path& file) {
  auto graphs = NetlistParser::load(file, RTLLayoutEngine{});
  if (!graphs) {
    fmt::print(stderr, "{}\n", graphs.error().message());
    std::abort();
  }
  return RTLDrawing::of(std::move(*graphs));
}

void openFile(benchmark::State& state, const std::filesystem::path& file) {
  const double bytes = double(std::filesystem::file_size(file));
  double perByte = 0;
  std::size_t cells = 0;
  // Only the open is timed: closing the drawings and making ready to
  // count the next open's memory are not a user's wait.
  double before = residentBeforeStep();
  for (auto _ : state) {
    auto drawings = open(file);
    state.PauseTiming();
    perByte = std::max(perByte, peakBytesSince(before) / bytes);
    cells = 0;
    for (const auto& d : drawings) cells += d->statistics().cells;
    drawings.clear();
    before = residentBeforeStep();
    state.ResumeTiming();
  }
  state.counters["cells"] = double(cells);
  state.counters["bytesPerJSONByte"] = perByte;
  state.counters["MB/s"] = benchmark::Counter(bytes / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

std::int64_t monotonicNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// From the moment before the process is started to the drawings ready,
// the time a user waits who opens the netlist first in a new window; and
// the resident growth from the program's start to its peak.
void openInFreshProcess(benchmark::State& state,
                        const std::expected<std::filesystem::path, std::string>& file) {
  if (!file) return state.SkipWithError(file.error().c_str());
  const auto folder = bench::scratchFolder("quarnel-rtl");
  double perByte = 0, cpuSeconds = 0;
  std::size_t cells = 0;
  for (auto _ : state) {
    const auto run = bench::runFresh(
        {"/proc/self/exe", "--open-once", file->string(), std::to_string(monotonicNanoseconds())}, folder / "open.out");
    double seconds = 0, beforeKilobytes = 0, peakKilobytes = 0;
    if (!run || !(std::istringstream(run->output) >> seconds >> cells >> beforeKilobytes >> peakKilobytes)) {
      state.SkipWithError("the open in a fresh process failed");
      break;
    }
    state.SetIterationTime(seconds);
    perByte = (peakKilobytes - beforeKilobytes) * 1024 / double(std::filesystem::file_size(*file));
    cpuSeconds = run->cpuSeconds;
  }
  std::filesystem::remove_all(folder);
  state.counters["cells"] = double(cells);
  state.counters["bytesPerJSONByte"] = perByte;
  state.counters["cpuSeconds"] = cpuSeconds;
}

void openSynthesizedNetlistInFreshProcess(benchmark::State& state) {
  openInFreshProcess(state, bench::synthesizedMultiplierNetlist());
}
void openSynthesizedCPUInFreshProcess(benchmark::State& state) {
  openInFreshProcess(state, bench::synthesizedCPUNetlist());
}
// First, so that no other case's memory hides in the peaks; a median of
// single opens, each in a process of its own.
BENCHMARK(openSynthesizedNetlistInFreshProcess)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(openSynthesizedCPUInFreshProcess)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

int openOnce(const char* file, const char* start) {
  const double before = bench::statusKilobytes("VmRSS");
  const auto drawings = NetlistParser::loadDrawings(file, RTLLayoutEngine{});
  const double seconds = double(monotonicNanoseconds() - std::stoll(start)) * 1e-9;
  const double peak = bench::statusKilobytes("VmHWM");
  if (!drawings) {
    fmt::print(stderr, "{}\n", drawings.error().message());
    return 1;
  }
  std::size_t cells = 0;
  for (const auto& d : *drawings) cells += d->statistics().cells;
  fmt::print("{} {} {} {}\n", seconds, cells, before, peak);
  std::fflush(stdout);
  // The wait ends with the drawings ready: taking them down is no part of it.
  std::_Exit(0);
}

void openSynthesizedNetlist(benchmark::State& state) {
  const auto file = bench::synthesizedMultiplierNetlist();
  if (!file) return state.SkipWithError(file.error().c_str());
  openFile(state, *file);
}
BENCHMARK(openSynthesizedNetlist)->Unit(benchmark::kMillisecond)->Iterations(3);

void openSynthesizedCPU(benchmark::State& state) {
  const auto file = bench::synthesizedCPUNetlist();
  if (!file) return state.SkipWithError(file.error().c_str());
  openFile(state, *file);
}
BENCHMARK(openSynthesizedCPU)->Unit(benchmark::kMillisecond)->Iterations(20);

void openGeneratedNetlist(benchmark::State& state) {
  const auto folder = bench::scratchFolder("quarnel-rtl");
  const auto file = folder / "generated.json";
  std::ofstream(file) << bench::generateYosysNetlist(std::size_t(state.range(0)));
  openFile(state, file);
  std::filesystem::remove_all(folder);
}
BENCHMARK(openGeneratedNetlist)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

const std::string& netlistText(std::size_t cells) {
  static std::map<std::size_t, std::string> texts;
  auto it = texts.find(cells);
  if (it == texts.end()) it = texts.emplace(cells, bench::generateYosysNetlist(cells)).first;
  return it->second;
}

void report(benchmark::State& state, const std::string& text) {
  state.counters["cells"] = double(state.range(0));
  state.counters["MB/s"] = benchmark::Counter(double(text.size()) / 1e6 * double(state.iterations()),
                                              benchmark::Counter::kIsRate);
  state.counters["peakMB"] = peakMegabytes();
}

void decodeNetlist(benchmark::State& state) {
  const std::string& text = netlistText(std::size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(YosysNetlist::decode(text));
  report(state, text);
}

// The generic document tree, for comparison with the one-pass decoder.
void documentTree(benchmark::State& state) {
  const std::string& text = netlistText(std::size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(parseJson(text));
  report(state, text);
}

void parseGraphs(benchmark::State& state) {
  const std::string& text = netlistText(std::size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(NetlistParser::parse(text));
  report(state, text);
}

void readBuildAndLayOut(benchmark::State& state) {
  const std::string& text = netlistText(std::size_t(state.range(0)));
  const RTLLayoutEngine engine;
  for (auto _ : state) {
    auto graphs = NetlistParser::parse(text).value();
    for (auto& graph : graphs) graph = engine.layout(std::move(graph));
    benchmark::DoNotOptimize(graphs);
  }
  report(state, text);
}

// The index a viewer builds of a laid-out graph before its first frame.
void spatialIndex(benchmark::State& state) {
  const std::string& text = netlistText(std::size_t(state.range(0)));
  const RTLLayoutEngine engine;
  auto graphs = NetlistParser::parse(text).value();
  for (auto& graph : graphs) graph = engine.layout(std::move(graph));
  std::size_t pieces = 0, segments = 0;
  for (auto _ : state) {
    pieces = segments = 0;
    for (const auto& graph : graphs) {
      const RTLSpatialIndex index(graph);
      for (const auto& edge : graph.edges) pieces += std::max<std::size_t>(edge.points.size(), 1) - 1;
      segments += index.segments().size();
    }
  }
  state.counters["pieces"] = double(pieces);
  state.counters["segments"] = double(segments);
}

BENCHMARK(decodeNetlist)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(documentTree)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(parseGraphs)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(readBuildAndLayOut)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(spatialIndex)->Arg(50000)->Unit(benchmark::kMillisecond);

int timeFile(const char* file) {
  // Processor time of the phases, which a busy machine inflates less than
  // the time on the clock.
  using Clock = std::chrono::steady_clock;
  const auto now = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  };
  const auto wallStart = Clock::now();
  const double residentBefore = residentBeforeStep();
  const auto start = now();
  auto graphs = NetlistParser::read(file);
  if (!graphs) {
    fmt::print(stderr, "{}\n", graphs.error().message());
    return 1;
  }
  const auto built = now();
  const RTLLayoutEngine engine;
  for (auto& graph : *graphs) graph = engine.layout(std::move(graph));
  const auto laidOut = now();
  const std::size_t graphCount = graphs->size();
  const auto beforeIndex = now();
  const auto drawings = RTLDrawing::of(std::move(*graphs));
  const auto indexed = now();
  const double peak = peakBytesSince(residentBefore);
  const std::chrono::duration<double> wall = Clock::now() - wallStart;
  std::size_t nodes = 0, edges = 0;
  // A digest of everything laid out, to compare the result of two builds.
  std::uint64_t digest = 0xcbf29ce484222325ull;
  const auto mix = [&](std::string_view text) {
    for (char c : text) digest = (digest ^ std::uint8_t(c)) * 0x100000001b3ull;
  };
  for (const auto& drawing : drawings) {
    const RTLGraph& g = drawing->graph();
    nodes += g.nodes.size(), edges += g.edges.size();
    for (const auto& n : g.nodes) mix(fmt::format("{}|{}|{}|{}|{}|{}\n", n.id, n.frame.x, n.frame.y, n.frame.width, n.frame.height, n.cellType));
    for (const auto& e : g.edges) {
      mix(fmt::format("{}|{}|{}|", e.id(), e.width, e.netName));
      for (const auto& p : e.points) mix(fmt::format("{},{};", p.x, p.y));
    }
    for (const auto& s : drawing->index().segments())
      mix(fmt::format("{},{},{},{}|{}{}{}{}{}|{}\n", s.from.x, s.from.y, s.to.x, s.to.y, s.bus, s.headAtFrom, s.headAtTo,
                      s.slashAtFrom, s.slashAtTo, s.lastEdge));
  }
  const double bytes = double(std::filesystem::file_size(file));
  fmt::print("quarnel: {} graphs, {} nodes, {} edges read, built, laid out and indexed in {:.3f} s of processor time "
             "(read and build {:.3f}, layout {:.3f}, index {:.3f}; {:.3f} s on the clock), peak memory {:.0f} MB, "
             "{:.0f} MB more than before, {:.2f} bytes per JSON byte, digest {:016x}\n",
             graphCount, nodes, edges, (built - start) + (laidOut - built) + (indexed - beforeIndex), built - start,
             laidOut - built, indexed - beforeIndex, wall.count(), peakMegabytes(), peak / 1e6, peak / bytes, digest);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--write-netlist") == 0) {
    const auto written = writeFileAtomically(argv[3], bench::generateYosysNetlist(std::stoul(argv[2])));
    if (!written) fmt::print(stderr, "{}\n", written.error().message());
    return written ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--time-file") == 0) return timeFile(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "--open-once") == 0) return openOnce(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
