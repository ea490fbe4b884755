// A programmer's output on its way to the user and into diagnostics: every
// line must reach the line callback promptly while a long load runs, a
// stopped tool must be gone within the 2 s grace, and reading a whole
// verbose load must stay cheap.
//
// The benchmark program also serves as the emitting tool: run with
// "--emit N" it prints N lines, each stamped with the monotonic clock.

#include "programmers/ProgrammerController.hpp"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock on Linux counts from the same start in all processes, so a stamp printed by the
// emitting process can be subtracted from a time read in this one.
std::int64_t nowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

int emit(int count) {
  // The failure lines fall at i = 0, 5,000 and so on up to 90,000; at 95,000 the quotient is 19,
  // so a progress line is printed again.
  for (int i = 0; i < count; ++i) {
    // 19 lost USB transfers along the way: counted, never enough to stop.
    const char* text = i % 5000 == 0 && i / 5000 < 19 ? " usb bulk read failed" : " Loading: [=====>    ] 42.00%";
    const auto line = std::to_string(nowNanoseconds()) + text + "\n";
    // One write per line, past any stdio buffer: a buffered stream would hold lines back after
    // they were stamped, and that delay would count as latency.
    if (::write(1, line.data(), line.size()) < 0) return 1;
  }
  return 0;
}

// The link is resolved here, in the benchmark's own process, because /proc/self names whichever
// process looks it up.
std::filesystem::path self() { return std::filesystem::read_symlink("/proc/self/exe"); }

// Partly sorts the values in place, so the caller's order is lost, and rounds the position down:
// for 100,000 values, 0.99 gives 98,999.01 and so index 98,999. A second call with another
// fraction still works, since it needs no order.
double percentile(std::vector<double>& values, double fraction) {
  if (values.empty()) return 0;
  auto at = values.begin() + static_cast<std::ptrdiff_t>(fraction * double(values.size() - 1));
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

void lineLatency(benchmark::State& state) {
  const int lines = 100'000;
  for (auto _ : state) {
    std::mutex mutex;
    std::vector<double> latencies;
    latencies.reserve(lines);
    quarnel::ProgrammerController::runStep(
        "emitter", {"--emit", std::to_string(lines)}, self(), std::filesystem::temp_directory_path(),
        std::chrono::minutes(5), [&](const quarnel::Runner::Line& line) {
          // Read before taking the lock, so a wait for the mutex isn't counted.
          const auto received = nowNanoseconds();
          const auto stamp = std::strtoll(line.text.c_str(), nullptr, 10);
          std::scoped_lock lock(mutex);
          latencies.push_back(double(received - stamp) / 1e6);
        });
    if (latencies.size() != std::size_t(lines)) state.SkipWithError("lines were lost or the watch stopped the tool");
    state.counters["median_ms"] = percentile(latencies, 0.5);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
  }
}
BENCHMARK(lineLatency)->Unit(benchmark::kMillisecond)->Iterations(3);

void stoppedToolReaped(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / ("quarnel-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto stub = folder / "stubborn";
  // The temporary stream closes the file as this statement ends; Linux refuses to run a file still
  // open for writing. An ignored TERM stays ignored in the sleeps the shell starts, and "started"
  // is printed only once the trap is set.
  std::ofstream(stub) << "#!/bin/sh\ntrap '' TERM\necho started\nsleep 60 &\nwait\nsleep 60\n";
  std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
  for (auto _ : state) {
    std::stop_source stop;
    Clock::time_point requested;
    quarnel::ProgrammerController::runStep("stubborn", {}, stub, folder, std::chrono::minutes(5),
                                           [&](const quarnel::Runner::Line&) {
                                             // The measured time starts at the stub's line, which
                                             // leaves out the shell's start-up, and ends when
                                             // runStep has returned.
                                             requested = Clock::now();
                                             stop.request_stop();
                                           },
                                           stop.get_token());
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - requested).count());
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(stoppedToolReaped)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The failure lines come after all the ordinary ones; 100,000 of those end on the 58.00% progress
// line, as 99,999 % 7 is 4.
std::string openFPGALoaderOutput(int lines) {
  const std::vector<std::string> pattern{
      "write to ram",
      "Jtag frequency : requested 6.00MHz   -> real 6.00MHz",
      "Open file: DONE",
      "Parse file: DONE",
      "Load SRAM: [=============================                     ] 58.00%",
      "Detected: gowin GW1NR-9C 1 IDCODE 0x1100481b",
      "Flash SRAM: [==================================================] 100.00%",
  };
  std::string text;
  for (int i = 0; i < lines; ++i) text += pattern[std::size_t(i) % pattern.size()] + "\n";
  return text + "unable to open ftdi device: -3 (device not found)\nJTAG init failed with: unable to open ftdi device\n";
}

void diagnoseLongOutput(benchmark::State& state) {
  const auto output = openFPGALoaderOutput(100'000);
  for (auto _ : state) benchmark::DoNotOptimize(quarnel::Programmer::diagnose(output, "openFPGALoader"));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(output.size()));
}
BENCHMARK(diagnoseLongOutput)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Tested before the benchmark library sees the arguments: lineLatency starts this same program,
  // which must then print its lines and leave without running benchmarks itself.
  if (argc == 3 && std::string(argv[1]) == "--emit") return emit(std::atoi(argv[2]));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
