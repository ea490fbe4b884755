#pragma once
// The analyzer settings checked against the design, the board and the
// chip: every reason why they can't be built in, in a fixed order.

#include "boards/BoardDefinition.hpp"
#include "design/ModuleIndex.hpp"
#include "devices/BuildFlow.hpp"
#include "devices/DeviceDatabase.hpp"
#include "generation/clocks/DesignClocks.hpp"
#include "instruments/LogicAnalyzerSettings.hpp"
#include "devices/ProgrammerSettings.hpp"
#include "project/Project.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quarnel {

struct LogicAnalyzerChecks {
  /// Pins of a pin list that the board lacks, that repeat, or that the
  /// design already uses: a port of the top takes the board signal's name
  /// (a vector port only the bits of its range: a two-bit led leaves the
  /// board's led[2] free), or the project's constraints give its package
  /// pin (`takenPins`) to a port.
  struct PinCheck {
    std::vector<std::string> unknown;
    std::vector<std::string> duplicates;
    std::vector<std::string> inUse;
    friend bool operator==(const PinCheck&, const PinCheck&) = default;
  };

  /// The clock an instrument takes when none is configured: the design's
  /// first (`DesignClocks::of`), never a pad a PLL takes.
  static std::optional<std::string> defaultClock(const std::vector<DesignClock>& clocks);
  /// Whether Vivado or Quartus builds the part: no instrument can be built
  /// in without Yosys. False without a database.
  static bool vendorToolsBuild(const DeviceTarget& target, const DeviceDatabase* database,
                               std::optional<BuildFlow> buildWith);
  /// The analyzer's clock: the configured one, else the one the probed
  /// signals run on in `top` (`DesignClocks::runningOn`), else the default
  /// above.
  static std::optional<std::string> clockSignal(const LogicAnalyzerSettings& settings,
                                                const std::vector<DesignClock>& clocks,
                                                const VerilogStructure::Module* top);
  /// An analyzer that samples on a slower clock than the one its probed
  /// signals change with: it builds, but it can miss their changes.
  struct SlowSampling {
    std::string clock;         ///< the clock it samples on
    double mhz = 0;
    std::string signalsClock;  ///< the clock the probed signals run on
    double signalsMHz = 0;
    std::string message() const;
    friend bool operator==(const SlowSampling&, const SlowSampling&) = default;
  };
  /// The analyzer's clock (`clockSignal`) against the one the probed
  /// signals run on (`DesignClocks::runningOn`), both of them among the
  /// project's clock choices and of known frequency; none when it samples
  /// at least as fast, or when either is unknown.
  static std::optional<SlowSampling> slowSampling(const LogicAnalyzerSettings& settings,
                                                  const std::vector<ClockRequest>& blocks,
                                                  const DeviceTarget& target, const BoardDefinition* board,
                                                  const VerilogStructure::Module* top);
  /// The probes' paths, as `DesignClocks::runningOn` takes them.
  static std::vector<std::string> probePaths(const LogicAnalyzerSettings& settings);
  /// The default board signals for a pin readout: the first `count`
  /// signals of the board's first PMOD group, when it has exactly that many.
  static std::optional<std::vector<std::string>> jtagPinsChoice(std::int64_t count, const BoardDefinition* board);
  /// The board signals the readout of `transport` reads through: the
  /// board's UART, or the signals uartPins or jtagPins name (else the first
  /// PMOD's, `jtagPinsChoice`); none for the chip's own JTAG, or when the
  /// board has no such choice.
  static std::optional<std::vector<std::string>> readoutSignals(const LogicAnalyzerSettings& settings,
                                                                LogicAnalyzerSettings::Transport transport,
                                                                const BoardDefinition* board);
  /// The ports an instrumented build adds for a readout on pins, in the
  /// order of the pins (TCK, TMS, TDI, TDO; the FPGA's TX, RX).
  static constexpr std::string_view jtagPorts[] = {"la_tck", "la_tms", "la_tdi", "la_tdo"};
  static constexpr std::string_view uartPorts[] = {"la_uart_tx", "la_uart_rx"};
  /// A package pin that the instrumented build takes for the readout, with
  /// the port it puts there.
  struct ReadoutPin {
    std::string pin;
    std::string port;
    friend bool operator==(const ReadoutPin&, const ReadoutPin&) = default;
  };
  /// The package pins that an enabled analyzer reads through in the
  /// instrumented build: its board signals' pins (a name the board lacks
  /// gives none), or the chip's JTAG pins when the design takes them over.
  /// Empty when the analyzer is off.
  static std::vector<ReadoutPin> readoutPins(const LogicAnalyzerSettings& settings, const DeviceTarget& target,
                                             const BoardDefinition* board);
  /// The first `count` signals of the board's PMOD groups, in the board's
  /// order, that the design doesn't use (see `checkPins`); none when there
  /// are fewer.
  static std::optional<std::vector<std::string>> freePins(std::int64_t count, const BoardDefinition* board,
                                                          const VerilogStructure::Module* top,
                                                          const std::set<std::string>& takenPins = {});
  /// When `issues` say the design uses the pins the analyzer reads through,
  /// the settings that read it through free pins instead (the UART moved to
  /// pins of its own); none without such a clash or free pins.
  static std::optional<LogicAnalyzerSettings> freePinsSettings(const LogicAnalyzerSettings& settings,
                                                               const std::vector<LogicAnalyzerSettings::Issue>& issues,
                                                               const BoardDefinition* board,
                                                               const VerilogStructure::Module* top,
                                                               const std::set<std::string>& takenPins = {});
  static PinCheck checkPins(const std::vector<std::string>& pins, const BoardDefinition* board,
                            const VerilogStructure::Module* top, const std::set<std::string>& takenPins = {});
  /// The frequency in hertz of the board clock named `clock`; none when the
  /// board has no such clock or gives it no frequency.
  static std::optional<std::int64_t> boardClockHz(const std::optional<std::string>& clock, const BoardDefinition* board);
  /// Why the UART can't run at `baud`: outside 1 to 12,000,000 (the fastest
  /// USB serial adapters), or, on a known clock, a divider (clock ÷ baud,
  /// rounded down as Verilog does) under 2 or over the UART's 24-bit
  /// counter, or a rate more than 2 % off.
  static std::optional<LogicAnalyzerSettings::Issue> baudIssue(std::int64_t baud, std::optional<std::int64_t> clockHz);
  /// The numbers out of the analyzer's range (sampling spacing, samples,
  /// the share before the trigger, the baud), which no design or board changes.
  static std::vector<LogicAnalyzerSettings::Issue> rangeIssues(const LogicAnalyzerSettings& settings);
  /// Every issue, empty when the analyzer can be built in; a part built
  /// with Vivado or Quartus gives that issue alone. The clock is one of
  /// `DesignClocks::choices` with the project's clock blocks.
  static std::vector<LogicAnalyzerSettings::Issue> issues(const LogicAnalyzerSettings& settings,
                                                          const ModuleIndex& index, const std::string& topName,
                                                          const BoardDefinition* board, const DeviceTarget& target,
                                                          const DeviceDatabase* database,
                                                          std::optional<ProgrammingTarget> programming,
                                                          std::optional<BuildFlow> buildWith,
                                                          const std::vector<ClockRequest>& clockBlocks = {},
                                                          const std::set<std::string>& takenPins = {});
  /// `issues` with the project's top, part, programming target, build flow
  /// and clock blocks: what the window, the agent and the build check.
  static std::vector<LogicAnalyzerSettings::Issue> projectIssues(const LogicAnalyzerSettings& settings,
                                                                 const Project& project, const ModuleIndex& index,
                                                                 const BoardDefinition* board,
                                                                 const DeviceDatabase* database,
                                                                 const std::set<std::string>& takenPins = {});
 private:
  static std::optional<LogicAnalyzerSettings::Issue> sampleEveryIssue(const LogicAnalyzerSettings& settings);
  static std::optional<LogicAnalyzerSettings::Issue> depthIssue(const LogicAnalyzerSettings& settings);
  static std::optional<LogicAnalyzerSettings::Issue> preTriggerIssue(const LogicAnalyzerSettings& settings);
};

}  // namespace quarnel
