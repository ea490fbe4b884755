#pragma once
// The analyzer settings checked against the design, the board and the
// chip: every reason why they can't be built in, in a fixed order.

#include "boards/BoardDefinition.hpp"
#include "design/ModuleIndex.hpp"
#include "devices/BuildFlow.hpp"
#include "devices/DeviceDatabase.hpp"
#include "instruments/LogicAnalyzerSettings.hpp"
#include "devices/ProgrammerSettings.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

struct LogicAnalyzerChecks {
  /// Pins of a pin list that the board lacks, that repeat, or that the
  /// design's top module already uses.
  struct PinCheck {
    std::vector<std::string> unknown;
    std::vector<std::string> duplicates;
    std::vector<std::string> inUse;
    friend bool operator==(const PinCheck&, const PinCheck&) = default;
  };

  /// The clock an instrument takes when none is configured: the board's
  /// first clock when it is an input of the top, else a single input "clk".
  static std::optional<std::string> defaultClock(const VerilogStructure::Module* top, const BoardDefinition* board);
  /// The analyzer's clock port: the configured one, else the board's first
  /// clock when it is an input of the top, else a single input "clk".
  static std::optional<std::string> clockSignal(const LogicAnalyzerSettings& settings,
                                                const VerilogStructure::Module* top, const BoardDefinition* board);
  /// The default board signals for a pin readout: the first `count`
  /// signals of the board's first PMOD group, when it has exactly that many.
  static std::optional<std::vector<std::string>> jtagPinsChoice(std::int64_t count, const BoardDefinition* board);
  /// The first `count` signals of the board's PMOD groups, in the board's
  /// order, that the top module doesn't use; none when there are fewer.
  static std::optional<std::vector<std::string>> freePins(std::int64_t count, const BoardDefinition* board,
                                                          const VerilogStructure::Module* top);
  /// When `issues` say the design uses the pins the analyzer reads through,
  /// the settings that read it through free pins instead (the UART moved to
  /// pins of its own); none without such a clash or free pins.
  static std::optional<LogicAnalyzerSettings> freePinsSettings(const LogicAnalyzerSettings& settings,
                                                               const std::vector<LogicAnalyzerSettings::Issue>& issues,
                                                               const BoardDefinition* board,
                                                               const VerilogStructure::Module* top);
  static PinCheck checkPins(const std::vector<std::string>& pins, const BoardDefinition* board,
                            const VerilogStructure::Module* top);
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
  /// with Vivado or Quartus gives that issue alone.
  static std::vector<LogicAnalyzerSettings::Issue> issues(const LogicAnalyzerSettings& settings,
                                                          const ModuleIndex& index, const std::string& topName,
                                                          const BoardDefinition* board, const DeviceTarget& target,
                                                          const DeviceDatabase* database,
                                                          std::optional<ProgrammingTarget> programming,
                                                          std::optional<BuildFlow> buildWith);
 private:
  static std::optional<LogicAnalyzerSettings::Issue> sampleEveryIssue(const LogicAnalyzerSettings& settings);
  static std::optional<LogicAnalyzerSettings::Issue> depthIssue(const LogicAnalyzerSettings& settings);
  static std::optional<LogicAnalyzerSettings::Issue> preTriggerIssue(const LogicAnalyzerSettings& settings);
};

}  // namespace quarnel
