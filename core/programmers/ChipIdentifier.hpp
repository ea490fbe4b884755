#pragma once
// Which board sits behind a USB adapter that several boards share, told by
// the IDCODEs on its JTAG chain: read through the vxJTAG adapter's own
// protocol, a known FTDI channel, openocd (CMSIS-DAP probes openFPGALoader
// can't drive) or openFPGALoader's chain detection, in that order; and the
// same for a Wi-Fi JTAG adapter. Also the alerts that tell the outcome.
//
// `identify` blocks on the adapter and the tools: run it on a worker
// thread. Every adapter it opens is closed again before it returns.

#include "boards/BoardLibrary.hpp"
#include "boards/ChipIdentification.hpp"
#include "devices/DeviceDatabase.hpp"
#include "jtag/ByteLink.hpp"
#include "jtag/MPSSELink.hpp"
#include "jtag/NetworkJTAGAdapter.hpp"
#include "programmers/BoardDetection.hpp"
#include "programmers/IdentifyNotice.hpp"
#include "support/Executor.hpp"
#include "tools/Runner.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

struct ChipIdentifier {
  struct Result {
    ChipIdentification::Outcome outcome;
    /// The first chip found; none when no chip answered.
    std::optional<ChipIdentification::Chip> chip;
    /// The output of the tool run whose chips were taken; empty for the
    /// native routes.
    std::string output;
    /// "vxJTAG", "Quarnel (FTDI)", "openocd" or "openFPGALoader".
    std::string tool;
    friend bool operator==(const Result&, const Result&) = default;
  };

  struct Failure {
    /// The route, or its tool, couldn't do its work; the text says why.
    struct DidntRun {
      std::string tool;
      std::string text;
      friend bool operator==(const DidntRun&, const DidntRun&) = default;
    };
    /// The outside tool the route needs isn't installed.
    struct NoTool {
      std::string tool;
      friend bool operator==(const NoTool&, const NoTool&) = default;
    };
    std::variant<DidntRun, NoTool> value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// How a tool run ended: its exit status (none when it was ended by a
  /// signal or its time limit) and its standard output, a line feed, and
  /// its standard error.
  struct ToolRun {
    std::optional<std::int32_t> status;
    bool timedOut = false;
    std::string output;
    friend bool operator==(const ToolRun&, const ToolRun&) = default;
  };
  /// Runs one tool to its end; a failure (the sentence) when it can't start.
  using Run = std::function<std::expected<ToolRun, std::string>(const Runner::Request&, std::stop_token)>;
  using OpenNative = std::function<std::expected<std::shared_ptr<ByteLink>, ByteLink::Failure>(const USBDevice&)>;
  using OpenFTDI =
      std::function<std::expected<std::unique_ptr<MPSSELink>, std::string>(const USBDevice&, std::int64_t channel)>;

  static constexpr std::string_view vxjtagTool = "vxJTAG";
  static constexpr std::string_view ftdiTool = "Quarnel (FTDI)";
  static constexpr std::string_view openocdTool = "openocd";
  static constexpr std::string_view openFPGALoaderTool = "openFPGALoader";
  static constexpr std::chrono::seconds usbTimeLimit{10};
  static constexpr std::chrono::seconds wifiTimeLimit{15};
  /// The most openFPGALoader runs one identification makes.
  static constexpr std::size_t mostAttempts = 3;

  Run run = runCollectingOutput;
  /// None: the vxJTAG route is never taken.
  OpenNative openNative;
  /// None: the FTDI route is never taken.
  OpenFTDI openFTDI;
  /// Where the vxJTAG client measures its request limits; none makes a
  /// queue of its own for the call.
  std::shared_ptr<Executor> timers;

  /// The chip behind the detected device, matched against its candidates.
  std::expected<Result, Failure> identify(const BoardDetection::Detected& detected, const BoardLibrary& library,
                                          const DeviceDatabase* database,
                                          const std::optional<std::filesystem::path>& openFPGALoader,
                                          const std::optional<std::filesystem::path>& openocd,
                                          std::stop_token stop = {}) const;
  /// The chip behind a Wi-Fi JTAG adapter, matched against `candidates`
  /// (the project's board, if it names one).
  std::expected<Result, Failure> identifyAdapter(const NetworkJTAGAdapter& adapter, const ProgrammerSettings* settings,
                                                 const std::vector<std::string>& candidates,
                                                 const BoardLibrary& library, const DeviceDatabase* database,
                                                 const std::optional<std::filesystem::path>& openFPGALoader,
                                                 const std::optional<std::filesystem::path>& openocd,
                                                 std::stop_token stop = {}) const;

  /// The default `run`: Runner::run with every line collected.
  static std::expected<ToolRun, std::string> runCollectingOutput(const Runner::Request& request, std::stop_token stop);
  /// A board whose chip this can tell: in the library, a family with a
  /// JTAG IDCODE, programmed with openFPGALoader.
  static bool canIdentify(const std::string& boardID, const BoardLibrary& library);

  static constexpr std::string_view failedTitle = "The Chip Couldn't Be Identified";
  /// "The Chip Couldn't Be Identified", naming the route's tool.
  static IdentifyNotice toolFailureNotice(const Failure& failure);
  /// The alert for a USB identification; none when it identified or
  /// narrowed without a chip to name.
  static std::optional<IdentifyNotice> resultText(const Result& result, const BoardDetection::Detected& detected,
                                                  const BoardLibrary& library);
  /// The alert after identifying the chip behind a Wi-Fi JTAG adapter.
  static IdentifyNotice noAnswerNotice(const Result& result, const std::string& adapter, const std::string& board);
  /// A board's name in the library, else its id.
  static std::string boardName(const std::string& boardID, const BoardLibrary& library);
};

}  // namespace quarnel
