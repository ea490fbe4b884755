#pragma once

#include "design/DesignHierarchy.hpp"
#include "design/ModuleIndex.hpp"
#include "support/Json.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

struct DeviceEntry;

/// The project's in-FPGA logic analyzer: what is captured, when, how many
/// samples, and how the capture is read back. The default value is what an
/// empty object reads as and what every editor starts from.
struct LogicAnalyzerSettings {
  /// One captured design signal, by its hierarchical path ("u_core.count").
  struct Probe {
    std::string path;
    friend bool operator==(const Probe&, const Probe&) = default;
  };

  /// A condition on one probe: the trigger, or the store condition.
  struct Trigger {
    /// Listed in the order in which editors offer them.
    enum class Condition { equals, notEquals, rising, falling, change };

    std::string probe;  ///< path of one of the probes
    Condition condition = Condition::equals;
    std::optional<std::uint64_t> value;  ///< compared with, for equals and notEquals
    friend bool operator==(const Trigger&, const Trigger&) = default;
  };

  /// How the capture is read back. `automatic` is stored as "auto" (a
  /// keyword here): JTAG where the family offers it, else the board's UART.
  enum class Transport { automatic, jtag, jtagPins, uart, uartPins };

  bool enabled = false;
  std::vector<Probe> probes;
  std::optional<std::string> clock;  ///< absent: chosen from the top module and board
  std::optional<Trigger> trigger;    ///< absent: the capture starts at once
  std::int64_t depth = 1024;         ///< stored samples
  std::int64_t preTrigger = 25;      ///< percentage kept from before the trigger
  Transport transport = Transport::automatic;
  std::int64_t baud = 115200;
  std::optional<std::vector<std::string>> jtagPins;  ///< board signals TCK, TMS, TDI, TDO
  std::optional<std::vector<std::string>> uartPins;  ///< board signals: the FPGA's TX, then RX
  std::optional<std::int64_t> sampleEvery;           ///< absent: every clock
  std::optional<Trigger> storeWhen;                  ///< store only samples where it holds

  friend bool operator==(const LogicAnalyzerSettings&, const LogicAnalyzerSettings&) = default;

  /// Why the analyzer can't be built in as set; each case one sentence.
  struct Issue {
    struct UnknownProbe {
      std::string path;
      std::string message() const;
      friend bool operator==(const UnknownProbe&, const UnknownProbe&) = default;
    };
    struct MemoryProbe {
      std::string path;
      std::string message() const;
      friend bool operator==(const MemoryProbe&, const MemoryProbe&) = default;
    };
    struct UnknownWidth {
      std::string path;
      std::string message() const;
      friend bool operator==(const UnknownWidth&, const UnknownWidth&) = default;
    };
    struct TooManyBits {
      std::int64_t total = 0;
      std::int64_t max = 0;
      std::string message() const;
      friend bool operator==(const TooManyBits&, const TooManyBits&) = default;
    };
    struct UnknownClock {
      std::string name;
      /// The clock to take instead when a PLL takes `name` on its own pad.
      std::optional<std::string> instead;
      /// The design's own primitive that takes it there, where one does.
      std::optional<std::string> takenBy;
      std::string message() const;
      friend bool operator==(const UnknownClock&, const UnknownClock&) = default;
    };
    struct TriggerProbeNotProbed {
      std::string probe;
      std::string message() const;
      friend bool operator==(const TriggerProbeNotProbed&, const TriggerProbeNotProbed&) = default;
    };
    struct TriggerValueTooWide {
      std::string probe;
      std::int64_t bits = 0;
      std::string message() const;
      friend bool operator==(const TriggerValueTooWide&, const TriggerValueTooWide&) = default;
    };
    struct SampleEveryOutOfRange {
      std::int64_t value = 0;
      std::string message() const;
      friend bool operator==(const SampleEveryOutOfRange&, const SampleEveryOutOfRange&) = default;
    };
    struct StoreWhenProbeNotProbed {
      std::string probe;
      std::string message() const;
      friend bool operator==(const StoreWhenProbeNotProbed&, const StoreWhenProbeNotProbed&) = default;
    };
    struct StoreWhenValueTooWide {
      std::string probe;
      std::int64_t bits = 0;
      std::string message() const;
      friend bool operator==(const StoreWhenValueTooWide&, const StoreWhenValueTooWide&) = default;
    };
    /// A baud the analyzer's UART can't run at: out of its range, or (with
    /// the clock known) one that the clock divides too far off.
    struct BaudOutOfRange {
      std::int64_t baud = 0;
      std::optional<std::int64_t> clockHz;
      std::string message() const;
      friend bool operator==(const BaudOutOfRange&, const BaudOutOfRange&) = default;
    };
    struct DepthOutOfRange {
      std::int64_t depth = 0;
      std::string message() const;
      friend bool operator==(const DepthOutOfRange&, const DepthOutOfRange&) = default;
    };
    struct DepthNotPowerOfTwo {
      std::int64_t depth = 0;
      std::string message() const;
      friend bool operator==(const DepthNotPowerOfTwo&, const DepthNotPowerOfTwo&) = default;
    };
    struct PreTriggerOutOfRange {
      std::int64_t value = 0;
      std::string message() const;
      friend bool operator==(const PreTriggerOutOfRange&, const PreTriggerOutOfRange&) = default;
    };
    struct NotEnoughBlockRAM {
      std::int64_t needed = 0;
      std::int64_t available = 0;
      std::string message() const;
      friend bool operator==(const NotEnoughBlockRAM&, const NotEnoughBlockRAM&) = default;
    };
    struct JTAGNotAvailable {
      std::string family;
      std::string message() const;
      friend bool operator==(const JTAGNotAvailable&, const JTAGNotAvailable&) = default;
    };
    struct VendorToolFamily {
      std::string family;
      std::string message() const;
      friend bool operator==(const VendorToolFamily&, const VendorToolFamily&) = default;
    };
    struct UnknownJTAGPin {
      std::string pin;
      std::string message() const;
      friend bool operator==(const UnknownJTAGPin&, const UnknownJTAGPin&) = default;
    };
    struct DuplicateJTAGPin {
      std::string pin;
      std::string message() const;
      friend bool operator==(const DuplicateJTAGPin&, const DuplicateJTAGPin&) = default;
    };
    struct JTAGPinsInUse {
      std::vector<std::string> pins;
      std::string message() const;
      friend bool operator==(const JTAGPinsInUse&, const JTAGPinsInUse&) = default;
    };
    struct UARTPinsInUse {
      std::vector<std::string> pins;
      std::string message() const;
      friend bool operator==(const UARTPinsInUse&, const UARTPinsInUse&) = default;
    };
    struct UnknownUARTPin {
      std::string pin;
      std::string message() const;
      friend bool operator==(const UnknownUARTPin&, const UnknownUARTPin&) = default;
    };
    struct DuplicateUARTPin {
      std::string pin;
      std::string message() const;
      friend bool operator==(const DuplicateUARTPin&, const DuplicateUARTPin&) = default;
    };
    struct NoProbes {
      std::string message() const;
      friend bool operator==(const NoProbes&, const NoProbes&) = default;
    };
    struct NoClock {
      std::string message() const;
      friend bool operator==(const NoClock&, const NoClock&) = default;
    };
    struct TriggerNeedsValue {
      std::string message() const;
      friend bool operator==(const TriggerNeedsValue&, const TriggerNeedsValue&) = default;
    };
    struct StoreWhenNeedsValue {
      std::string message() const;
      friend bool operator==(const StoreWhenNeedsValue&, const StoreWhenNeedsValue&) = default;
    };
    struct ChipJTAGNeedsSRAM {
      std::string message() const;
      friend bool operator==(const ChipJTAGNeedsSRAM&, const ChipJTAGNeedsSRAM&) = default;
    };
    struct NoJTAGPins {
      std::string message() const;
      friend bool operator==(const NoJTAGPins&, const NoJTAGPins&) = default;
    };
    struct NoUART {
      /// The project names no board at all, so no board's UART can be used.
      bool noBoard = false;
      std::string message() const;
      friend bool operator==(const NoUART&, const NoUART&) = default;
    };
    struct NoUARTPins {
      std::string message() const;
      friend bool operator==(const NoUARTPins&, const NoUARTPins&) = default;
    };
    struct UnsafeName {
      std::string name;
      std::string message() const;
      friend bool operator==(const UnsafeName&, const UnsafeName&) = default;
    };
    std::variant<UnknownProbe, MemoryProbe, UnknownWidth, TooManyBits, UnknownClock, TriggerProbeNotProbed, TriggerValueTooWide, SampleEveryOutOfRange, StoreWhenProbeNotProbed, StoreWhenValueTooWide, BaudOutOfRange, DepthOutOfRange, DepthNotPowerOfTwo, PreTriggerOutOfRange, NotEnoughBlockRAM, JTAGNotAvailable, VendorToolFamily, UnknownJTAGPin, DuplicateJTAGPin, JTAGPinsInUse, UARTPinsInUse, UnknownUARTPin, DuplicateUARTPin, NoProbes, NoClock, TriggerNeedsValue, StoreWhenNeedsValue, ChipJTAGNeedsSRAM, NoJTAGPins, NoUART, NoUARTPins, UnsafeName>
        value;
    std::string message() const;
    friend bool operator==(const Issue&, const Issue&) = default;
  };

  /// A probe's path with the design signal it names, if any.
  struct ResolvedProbe {
    std::string path;
    std::optional<ModuleIndex::DesignSignal> signal;
    friend bool operator==(const ResolvedProbe&, const ResolvedProbe&) = default;
  };
  /// Block RAMs the capture memory needs and the part has.
  struct MemoryFigure {
    std::int64_t needed = 0;
    std::int64_t available = 0;
    friend bool operator==(const MemoryFigure&, const MemoryFigure&) = default;
  };

  /// A value typed for a trigger: decimal, "0x" hexadecimal or "0b"
  /// binary, "_" ignored; none when it isn't one.
  static std::optional<std::uint64_t> parseValue(std::string_view text);
  /// Seconds that one full capture covers; none with a store condition or
  /// without a known frequency.
  std::optional<double> sampleInterval(std::optional<double> clockHz) const;
  /// The transport actually used on a family; never `automatic`.
  Transport effectiveTransport(std::string_view family) const;
  std::vector<ResolvedProbe> resolvedProbes(const ModuleIndex& index, const std::string& top) const;
  /// The probes' widths summed, a repeated probe as often as listed; none
  /// when one has no signal or no known width.
  std::optional<std::int64_t> probedBits(const ModuleIndex& index, const std::string& top) const;
  std::optional<MemoryFigure> memoryFigure(std::int64_t bits, const DeviceEntry& device) const;
  /// The signals `module` declares as `name`, one for every instance of
  /// the module below `top`, in collection order; no memories.
  static std::vector<ModuleIndex::DesignSignal> signalsNamed(const std::string& name, const std::string& module,
                                                            const ModuleIndex& index, const std::string& top);
  /// The module of a file that the 1-based `line` belongs to.
  static std::optional<std::string> enclosingModule(std::int64_t line,
                                                    const std::vector<VerilogStructure::Module>& modules);
  /// The dotted instance path of a hierarchy node; empty for the top.
  static std::string instancePath(const DesignHierarchy::Node& node);
  /// The signals the node's instance owns (for the top: its own and those
  /// of its named blocks).
  static std::vector<ModuleIndex::DesignSignal> nodeSignals(const DesignHierarchy::Node& node,
                                                           const ModuleIndex& index, const std::string& top);
  /// Whether a probe has exactly this path.
  bool captures(std::string_view path) const;
  /// Without any probe of the path; a trigger on it goes too, `storeWhen` stays.
  LogicAnalyzerSettings removingProbe(std::string_view path) const;
};

constexpr auto jsonNames(LogicAnalyzerSettings::Trigger::Condition) {
  using C = LogicAnalyzerSettings::Trigger::Condition;
  using P = std::pair<C, std::string_view>;
  return std::array{P{C::equals, "equals"}, P{C::notEquals, "notEquals"}, P{C::rising, "rising"},
                    P{C::falling, "falling"}, P{C::change, "change"}};
}

constexpr auto jsonNames(LogicAnalyzerSettings::Transport) {
  using T = LogicAnalyzerSettings::Transport;
  using P = std::pair<T, std::string_view>;
  return std::array{P{T::automatic, "auto"}, P{T::jtag, "jtag"}, P{T::jtagPins, "jtagPins"},
                    P{T::uart, "uart"}, P{T::uartPins, "uartPins"}};
}

void readJson(JsonIn& in, LogicAnalyzerSettings::Probe& probe);
void writeJson(JsonOut& out, const LogicAnalyzerSettings::Probe& probe);
void readJson(JsonIn& in, LogicAnalyzerSettings::Trigger& trigger);
void writeJson(JsonOut& out, const LogicAnalyzerSettings::Trigger& trigger);
void readJson(JsonIn& in, LogicAnalyzerSettings& settings);
void writeJson(JsonOut& out, const LogicAnalyzerSettings& settings);

}  // namespace quarnel
