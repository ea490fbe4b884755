#pragma once
// A value-change dump read in a process of its own, by the core reader
// (the program's own `--load-once FILE` mode, which `loadOnce` is) or by
// GTKWave's vcd2fst converting it, so that no earlier work of the
// benchmark's process hides the cost.

#include "common/FreshProcess.hpp"
#include "common/ProcessMemory.hpp"
#include "simulation/VCDParser.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quarnel::bench {

/// The child's side of `loadFresh`: loads `file` (on `threads` threads,
/// else on those the reader takes from the cores the process can get) and
/// prints its changes, the model's bytes, the resident kilobytes before
/// the load and at the peak, its traces, the threads, as the reader
/// counted them a moment before, and the seconds of the load itself,
/// without the process's start and end.
inline int loadOnce(const char* file, std::size_t threads = 0) {
  const double before = statusKilobytes("VmRSS");
  constexpr std::int64_t limit = std::int64_t(1) << 40;
  const std::size_t counted = threads ? threads : VCDParser::loadingThreads(CoreReadings::read());
  const auto started = std::chrono::steady_clock::now();
  const auto waveform = threads ? VCDParser::loadOnThreads(file, limit, threads) : VCDParser::load(file, limit);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  const double peak = statusKilobytes("VmHWM");
  if (!waveform) {
    fmt::print(stderr, "{}\n", waveform.error().message());
    return 1;
  }
  std::size_t changes = 0, bytes = 0;
  for (const auto& trace : waveform->traces) {
    changes += trace.size();
    bytes += trace.memoryBytes();
  }
  fmt::print("{} {} {} {} {} {} {}\n", changes, bytes, before, peak, waveform->traces.size(), counted, took.count());
  return 0;
}

struct FreshLoad {
  Run run;
  std::size_t changes = 0;
  std::size_t modelBytes = 0;
  double beforeKilobytes = 0;
  double peakKilobytes = 0;
  std::size_t traces = 0;
  std::size_t threads = 0;
  double loadSeconds = 0;  ///< the load alone, within the child's run
};

/// Loads `file` in a child of this program started with `option`
/// (`--load-once`, and `threads` after the file unless 0, for a program
/// that takes it); none when it failed. The child's output goes into
/// `folder`.
inline std::optional<FreshLoad> loadFresh(const std::filesystem::path& file, const std::filesystem::path& folder,
                                          std::size_t threads = 0, const char* option = "--load-once") {
  std::vector<std::string> command{"/proc/self/exe", option, file.string()};
  if (threads != 0) command.push_back(std::to_string(threads));
  const auto run = runFresh(command, folder / "load.out");
  if (!run) return std::nullopt;
  FreshLoad load{*run};
  if (!(std::istringstream(run->output) >> load.changes >> load.modelBytes >> load.beforeKilobytes >>
        load.peakKilobytes >> load.traces >> load.threads >> load.loadSeconds))
    return std::nullopt;
  return load;
}

/// vcd2fst converting `file` into `folder`; none when it failed or is not installed.
inline std::optional<Run> convertWithVcd2fst(const std::filesystem::path& file, const std::filesystem::path& folder) {
  return runFresh({"vcd2fst", "-v", file.string(), "-f", (folder / "out.fst").string()}, folder / "vcd2fst.out");
}

}  // namespace quarnel::bench
