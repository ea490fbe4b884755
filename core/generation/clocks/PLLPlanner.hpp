#pragma once
// Plans a clock for a chip family: the PLL primitive, the frequency each
// output reaches, and the Verilog module that instantiates the PLL. iCE40,
// ECP5, Gowin and GateMate plans run the family's calculator in a scratch
// folder; 7-series plans come from the divider search here.

#include "devices/DeviceTarget.hpp"
#include "generation/clocks/FrequencyRange.hpp"
#include "generators/ClockRequest.hpp"
#include "support/Failure.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct PackagePins;
struct ToolResolver;

struct PLLPlanner {
  struct Output {
    double requestedMHz = 0;
    double achievedMHz = 0;
    std::optional<double> phase;  ///< degrees, where the family makes phases
    friend bool operator==(const Output&, const Output&) = default;
  };

  struct Note {
    /// Gowin: the calculator's target is not the part its authors tested.
    struct UntestedPart {
      std::string device;
      friend bool operator==(const UntestedPart&, const UntestedPart&) = default;
    };
    /// 7-series: an output faster than the global buffer allows.
    struct OverGlobalBuffer {
      std::int64_t output = 0;
      double maxMHz = 0;
      friend bool operator==(const OverGlobalBuffer&, const OverGlobalBuffer&) = default;
    };
    /// The outputs share one VCO, so unrelated ones may miss their request.
    struct SharedVCO {
      friend bool operator==(const SharedVCO&, const SharedVCO&) = default;
    };
    /// iCE40: the core PLL, whose reference comes from the fabric.
    struct CorePLL {
      friend bool operator==(const CorePLL&, const CorePLL&) = default;
    };
    /// 7-series: the clock-site table isn't installed, so no 1080p60 HDMI
    /// clock (an MMCM in the HDMI pins' bank) can be planned for the part.
    struct NoClockSites {
      friend bool operator==(const NoClockSites&, const NoClockSites&) = default;
    };
    std::variant<UntestedPart, OverGlobalBuffer, SharedVCO, CorePLL, NoClockSites> value;
    friend bool operator==(const Note&, const Note&) = default;
  };

  /// iCE40: whether the PLL takes its clock straight from its own pad (the
  /// PAD forms) or from the fabric (the CORE forms), and why. A PLL's own
  /// pad feeds only that PLL, and a core PLL can't be placed beside it.
  struct PadChoice {
    /// The input pin is the pad the package gives a PLL's reference.
    struct OwnPad {
      std::string pin;
      std::string package;
      double inputMHz = 0;
      /// The output that hands the pad's clock on, when the request has one.
      std::optional<std::size_t> passedOn;
      std::string message() const;
      friend bool operator==(const OwnPad&, const OwnPad&) = default;
    };
    struct OtherPin {
      std::string pin;
      std::string package;
      std::string message() const;
      friend bool operator==(const OtherPin&, const OtherPin&) = default;
    };
    /// The request names no input pin.
    struct NoPin {
      std::string message() const;
      friend bool operator==(const NoPin&, const NoPin&) = default;
    };
    /// The pin table doesn't know the part's package.
    struct NoPinTable {
      std::string message() const;
      friend bool operator==(const NoPinTable&, const NoPinTable&) = default;
    };
    /// The input is another clock block's output, a clock in the fabric.
    struct BlockOutput {
      std::string signal;
      std::string block;
      std::string message() const;
      friend bool operator==(const BlockOutput&, const BlockOutput&) = default;
    };
    std::variant<OwnPad, OtherPin, NoPin, NoPinTable, BlockOutput> value;
    bool pad() const { return std::holds_alternative<OwnPad>(value); }
    /// The sentence the window and the agent show.
    std::string message() const { return messageOf(value); }
    friend bool operator==(const PadChoice&, const PadChoice&) = default;
  };

  /// iCE40 with two outputs: the output the PLL makes at its own frequency
  /// and where the other comes from.
  struct ICE40Pair {
    enum class Other {
      same,   ///< the PLL's frequency too (GENCLK on both ports)
      half,   ///< half the PLL's frequency (GENCLK_HALF)
      input,  ///< the input clock as it comes in
    };
    std::size_t pll = 0;
    Other other = Other::same;
    friend bool operator==(const ICE40Pair&, const ICE40Pair&) = default;
  };

  /// The dividers icepll chose, which a two-output iCE40 module sets.
  struct ICE40Settings {
    std::int64_t divr = 0;
    std::int64_t divf = 0;
    std::int64_t divq = 0;
    std::int64_t filterRange = 0;
    friend bool operator==(const ICE40Settings&, const ICE40Settings&) = default;
  };

  struct Step {
    std::string tool;
    std::vector<std::string> arguments;  ///< passed as they are, no shell
    friend bool operator==(const Step&, const Step&) = default;
  };

  /// The payloads are the variable part of the sentence; `message` is the
  /// user's sentence (agents get their own wording).
  struct Failure {
    struct NoCalculator {
      std::string text;
      std::string message() const { return "Quarnel has no PLL calculator for this part yet (" + text + ")."; }
      friend bool operator==(const NoCalculator&, const NoCalculator&) = default;
    };
    struct TooManyOutputs {
      std::int64_t max = 1;
      std::string message() const;
      friend bool operator==(const TooManyOutputs&, const TooManyOutputs&) = default;
    };
    struct OutOfRange {
      std::string text;
      std::string message() const { return "Out of the PLL's range: " + text; }
      friend bool operator==(const OutOfRange&, const OutOfRange&) = default;
    };
    struct Phase {
      std::string text;
      std::string message() const;
      friend bool operator==(const Phase&, const Phase&) = default;
    };
    struct ToolMissing {
      std::string tool;
      std::string message() const {
        return tool + " wasn't found. It comes with the toolchain: install it in Settings ▸ Toolchains.";
      }
      friend bool operator==(const ToolMissing&, const ToolMissing&) = default;
    };
    struct Failed {
      std::string text;
      std::string message() const { return "The PLL couldn't be worked out: " + text; }
      friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct IntelClocking {
      std::string message() const;
      friend bool operator==(const IntelClocking&, const IntelClocking&) = default;
    };
    std::variant<NoCalculator, TooManyOutputs, OutOfRange, Phase, ToolMissing, Failed, IntelClocking, Cancelled>
        value;
    std::string message() const { return messageOf(value); }
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  struct Result {
    std::string primitive;
    std::vector<Output> outputs;  ///< in request order
    std::optional<double> vcoMHz;
    std::optional<double> pfdMHz;
    std::string module;  ///< Verilog of a module named after the request
    std::vector<Note> notes;
    std::optional<PadChoice> padChoice;  ///< iCE40 plans that chose their form

    std::vector<double> achievedMHz() const;
    friend bool operator==(const Result&, const Result&) = default;
  };

  struct ToolPlan {
    std::map<std::string, std::string> files;  ///< written into the empty scratch folder first
    std::vector<Step> steps;
    std::optional<std::string> outputFile;  ///< the calculator's Verilog, read after the last step
    friend bool operator==(const ToolPlan&, const ToolPlan&) = default;
  };

  /// GateMate: the fastest output, and per output no divider (a PLL phase
  /// output) or a fabric divider from 2 to 64.
  struct GateMatePlan {
    std::size_t fastest = 0;
    std::vector<std::optional<std::int64_t>> dividers;
    friend bool operator==(const GateMatePlan&, const GateMatePlan&) = default;
  };

  /// Gowin with two outputs: the PLL makes the faster, a CLKDIV the other.
  struct GowinPair {
    std::size_t faster = 0;
    double divisor = 2;  ///< 2, 3.5, 4 or 5
    friend bool operator==(const GowinPair&, const GowinPair&) = default;
  };

  /// ECP5: output indices in the calculator's order (its primary first) and
  /// the frequency to ask for per request output.
  struct ECP5Frequencies {
    std::vector<std::size_t> order;
    std::vector<double> mhz;
    friend bool operator==(const ECP5Frequencies&, const ECP5Frequencies&) = default;
  };

  /// From a tool name to its executable, or nothing when it is missing.
  using ToolLookup = std::function<std::optional<std::filesystem::path>(std::string_view)>;

  /// The outputs a family's clock sheet offers.
  static std::int64_t maxOutputs(std::string_view family);
  /// The frequencies a PLL output of the target can have, where known.
  static std::optional<FrequencyRange> outputRange(const DeviceTarget& target);
  /// "clock_out" for output 0, "clock_out<i>" after it.
  static std::string portName(std::size_t index);
  /// The first lines of a planned module: its name and ports, up to ");".
  static std::string moduleHeader(std::string_view name, std::size_t outputs);

  // Calculator runs: what runs, how its answer reads.
  static std::expected<ToolPlan, Failure> toolSteps(const ClockRequest& request, const DeviceTarget& target, bool pad);
  static std::optional<GateMatePlan> gateMatePlan(const ClockRequest& request);
  static std::optional<GowinPair> gowinDividerPair(const ClockRequest& request);
  static ECP5Frequencies ecp5Frequencies(const ClockRequest& request);
  static std::string gowinWrapperText(const ClockRequest& request, std::size_t faster, double divisor);
  /// The form for the request's input pin on the target's package: the
  /// core form unless the pin table marks the pin as a PLL's own pad;
  /// nothing for a family other than iCE40.
  static std::optional<PadChoice> padChoice(const ClockRequest& request, const DeviceTarget& target,
                                            const PackagePins* pins);
  /// The same from the shipped pin table.
  static std::optional<PadChoice> padChoice(const ClockRequest& request, const DeviceTarget& target);
  /// The output of a two-output iCE40 request at the input clock's
  /// frequency, which the PLL hands on as it comes in.
  static std::optional<std::size_t> passedOnOutput(const ClockRequest& request);
  /// The request with the input clock as a second output when the PLL
  /// takes its own pad (from the shipped pin table) and makes one output:
  /// that pad then feeds nothing else, and the design keeps its clock
  /// through the PLL. Any other request as it is.
  static ClockRequest keepingInputClock(ClockRequest request, const DeviceTarget& target);
  static std::optional<ICE40Pair> ice40Pair(const ClockRequest& request);
  static std::string ice40PairPrimitive(const ICE40Pair& pair, bool pad);
  static std::string ice40PairText(const ClockRequest& request, const ICE40Pair& pair, const ICE40Settings& settings,
                                   bool pad);
  static std::string gateMateWrapperText(const ClockRequest& request, std::size_t fastest,
                                         const std::vector<std::optional<std::int64_t>>& dividers);
  /// The calculator's output (standard output, then error), its status (−1
  /// for a signal) and the file it wrote, read by the family's rules.
  static std::expected<Result, Failure> readToolResult(const ClockRequest& request, std::string_view family,
                                                       std::string_view output, std::int32_t status,
                                                       const std::optional<std::string>& file, bool pad);
  /// The first number after the first line that begins with `prefix`.
  static std::optional<double> numberAfter(std::string_view prefix, const std::vector<std::string>& lines);
  /// The number between the first `prefix` and the next `suffix`.
  static std::optional<double> numberBetween(std::string_view prefix, std::string_view suffix, std::string_view text);
  /// A text split at every kind of line break, trimmed, empty pieces dropped.
  static std::vector<std::string> lines(std::string_view text);

  /// A 7-series plan, made here without any tool.
  static std::expected<Result, Failure> planXilinx(const ClockRequest& request, const DeviceTarget& target);

  /// Plans a request: 7-series in place (noting a missing clock-site
  /// table), the rest through the family's calculator in a scratch folder
  /// that is removed on every path.
  static std::expected<Result, Failure> run(const ClockRequest& request, const DeviceTarget& target, bool pad,
                                            const ToolLookup& tools, std::stop_token stop = {});
  /// As above, with the iCE40 form chosen by `padChoice` from the shipped
  /// pin table and kept in the result.
  static std::expected<Result, Failure> run(const ClockRequest& request, const DeviceTarget& target,
                                            const ToolLookup& tools, std::stop_token stop = {});
  /// The lookup of a resolver, for a project that pins `pin`.
  static ToolLookup lookupThrough(const ToolResolver& resolver, std::optional<std::string> pin = std::nullopt);
};

}  // namespace quarnel
