#pragma once
// Loads an AMD 7-series chip's configuration memory through the vxJTAG
// adapter's own USB protocol, without outside tools: reads the ".bit" file,
// checks the adapter, the chain and the part, hands the load to the
// configuration steps, writes a line per stage and one sentence with a
// diagnostic code for whatever stops it, and records the run: a log under
// build/.reports/ and a `program` report in the run history.

#include "flow/BuildRun.hpp"
#include "jtag/ByteLink.hpp"
#include "programmers/NativeRun.hpp"
#include "project/Project.hpp"
#include "support/Executor.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace quarnel {

struct NativeXilinxProgrammer {
  using Failure = NativeRun::Failure;

  struct Request {
    Project project;
    std::filesystem::path projectFolder;
    /// The ".bit" file, relative to the project folder.
    std::string bitstream;
    /// The adapter's native interface, opened by the caller; the run closes it.
    std::shared_ptr<ByteLink> link;
    /// The adapter as lines name it: the USB product name, or "vxJTAG".
    std::string adapterName = "vxJTAG";
    std::optional<std::uint32_t> expectedIDCODE;
    /// TCK for the data, kept within 100 kHz to 15 MHz.
    std::uint32_t hertz = 6'000'000;
    /// A run record to extend.
    std::optional<BuildRun> run;
    /// Where the client's request limits run; a queue of its own when none.
    std::shared_ptr<Executor> timers;
  };

  using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

  /// One run. Lines and progress arrive on the calling thread while it
  /// works. A stop ends the run as cancelled. The link is closed on every
  /// path; only a bitstream that cannot be read at all fails the call
  /// instead of giving a run record.
  static std::expected<BuildRun, Failure> program(Request request, const NativeRun::LineHandler& line,
                                                  const Progress& progress, std::stop_token stop = {});

  /// "vxJTAG", "JPROGRAM", "CFG_IN", the bitstream path, "JSTART".
  static std::vector<std::string> methodSummary(const std::string& bitstream);

  static constexpr std::string_view toolName = "Quarnel (vxJTAG)";
  static constexpr std::uint32_t controlHertz = 4'000'000;
  static constexpr std::uint32_t lowestHertz = 100'000;
  static constexpr std::uint32_t highestHertz = 15'000'000;
  /// Largest ".bit" file read; the biggest 7-series files are far smaller.
  static constexpr std::int64_t readLimit = std::int64_t(256) << 20;
};

}  // namespace quarnel
