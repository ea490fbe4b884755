#pragma once

#include "support/Json.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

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
