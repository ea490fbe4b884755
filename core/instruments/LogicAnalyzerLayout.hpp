#pragma once

#include "instruments/LogicAnalyzerSettings.hpp"
#include "support/Json.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

/// What an analyzer build fixed for reading its captures back; kept in the
/// build's run record so that a capture is read with the layout of the
/// design on the board, whatever the settings say now.
struct LogicAnalyzerLayout {
  /// One probed signal and its bits in a sample.
  struct Lane {
    std::string path;
    std::int64_t lsb = 0;
    std::int64_t width = 1;
    friend bool operator==(const Lane&, const Lane&) = default;
  };
  enum class Transport { jtag, uart };

  /// The JTAG register that carries the readout.
  struct JTAG {
    enum class TAP { primitive, soft, bscane2 };
    enum class Pins { chip, board };
    TAP tap = TAP::primitive;
    Pins pins = Pins::chip;
    std::int64_t irLength = 8;
    std::int64_t instruction = 0x32;
    std::optional<std::vector<std::string>> boardPins;  ///< tck, tms, tdi, tdo when on board pins
    friend bool operator==(const JTAG&, const JTAG&) = default;

    /// The ECP5 user register, left out of a layout that uses it.
    static JTAG chipPrimitive();
    static JTAG chipBSCANE2();
    static JTAG ownTapOnChipPins();
    static JTAG ownTapOnBoardPins(std::vector<std::string> pins);
  };

  std::vector<Lane> lanes;
  std::int64_t addressBits = 0;
  std::int64_t preTrigger = 0;
  Transport transport = Transport::jtag;
  std::optional<std::int64_t> baud;
  std::string clock;
  std::optional<std::int64_t> clockHz;
  std::optional<LogicAnalyzerSettings::Trigger> trigger;
  std::optional<JTAG> jtag;
  std::optional<std::vector<std::string>> uartPins;
  std::optional<std::int64_t> sampleEvery;
  std::optional<LogicAnalyzerSettings::Trigger> storeWhen;
  friend bool operator==(const LogicAnalyzerLayout&, const LogicAnalyzerLayout&) = default;

  /// The layout of a build; `sampleEvery` is kept only above 1 and a JTAG
  /// description equal to the chip primitive's is left out.
  static LogicAnalyzerLayout fromBuild(std::vector<Lane> lanes, std::int64_t addressBits, std::int64_t preTrigger,
                                       Transport transport, std::optional<std::int64_t> baud, std::string clock,
                                       std::optional<std::int64_t> clockHz,
                                       std::optional<LogicAnalyzerSettings::Trigger> trigger, std::optional<JTAG> jtag,
                                       std::optional<std::vector<std::string>> uartPins,
                                       std::optional<std::int64_t> sampleEvery,
                                       std::optional<LogicAnalyzerSettings::Trigger> storeWhen);

  /// The sum of the lanes' widths: the sample width.
  std::int64_t width() const;
};

constexpr auto jsonNames(LogicAnalyzerLayout::Transport) {
  using T = LogicAnalyzerLayout::Transport;
  return std::array{std::pair<T, std::string_view>{T::jtag, "jtag"}, std::pair<T, std::string_view>{T::uart, "uart"}};
}
constexpr auto jsonNames(LogicAnalyzerLayout::JTAG::TAP) {
  using T = LogicAnalyzerLayout::JTAG::TAP;
  using P = std::pair<T, std::string_view>;
  return std::array{P{T::primitive, "primitive"}, P{T::soft, "soft"}, P{T::bscane2, "bscane2"}};
}
constexpr auto jsonNames(LogicAnalyzerLayout::JTAG::Pins) {
  using T = LogicAnalyzerLayout::JTAG::Pins;
  return std::array{std::pair<T, std::string_view>{T::chip, "chip"}, std::pair<T, std::string_view>{T::board, "board"}};
}

void readJson(JsonIn& in, LogicAnalyzerLayout::Lane& lane);
void writeJson(JsonOut& out, const LogicAnalyzerLayout::Lane& lane);
void readJson(JsonIn& in, LogicAnalyzerLayout::JTAG& jtag);
void writeJson(JsonOut& out, const LogicAnalyzerLayout::JTAG& jtag);
void readJson(JsonIn& in, LogicAnalyzerLayout& layout);
void writeJson(JsonOut& out, const LogicAnalyzerLayout& layout);

}  // namespace quarnel
