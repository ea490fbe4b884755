#pragma once
// The generated top "quarnel_la_top": the user's top module as "u_top"
// with the same ports, and beside it the capture and readout cores and/or
// the virtual-input core, fed through ports that the synthesis script
// made of internal signals.

#include "design/VerilogStructure.hpp"
#include "instruments/CaptureCore.hpp"
#include "instruments/VirtualInputLayout.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quarnel {

struct LAWrapper {
  /// The readout the wrapper connects.
  struct Readout {
    /// The board's own UART signals uart_rx and uart_tx.
    struct BoardUART {
      std::int64_t clockHz = 0;
      std::int64_t baud = 0;
      friend bool operator==(const BoardUART&, const BoardUART&) = default;
    };
    /// A UART on the added ports la_uart_rx and la_uart_tx.
    struct PinUART {
      std::int64_t clockHz = 0;
      std::int64_t baud = 0;
      friend bool operator==(const PinUART&, const PinUART&) = default;
    };
    struct JTAG {
      bool onPins = false;  ///< adds la_tck, la_tms, la_tdi and la_tdo
      friend bool operator==(const JTAG&, const JTAG&) = default;
    };
    std::variant<BoardUART, PinUART, JTAG> value;
    friend bool operator==(const Readout&, const Readout&) = default;
  };

  /// Why the wrapper can't be written; every case names a port or clock.
  struct Failure {
    enum class Case { unknownPortWidth, noDirection, clockNotAnInput, portInUse, invalidName };
    Case kind = Case::unknownPortWidth;
    std::string name;
    /// The sentence in an analyzer build.
    std::string message() const;
    /// The sentence in a build with virtual inputs only.
    std::string virtualInputsMessage() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  static constexpr std::string_view moduleName = "quarnel_la_top";
  static constexpr std::string_view fileName = "quarnel_la_top.v";
  /// The capture core's instance, whose `probes` input takes every lane.
  static constexpr std::string_view coreInstance = "u_la_core";

  /// The port the synthesis script makes of an internal clock (a PLL's
  /// output inside the top), which the analyzer then runs on.
  static constexpr std::string_view internalClock = "quarnel_la_clk";
  /// The readout's clock: the sampled clock itself when a UART reads out,
  /// the JTAG clock otherwise.
  static constexpr std::string_view readoutClock = "la_rclk";

  /// The wrapper's text. Without capture parameters it is the
  /// virtual-input form. A `clock` that is no port of the top is an
  /// internal signal, taken from the `internalClock` port.
  static std::expected<std::string, Failure> generate(const VerilogStructure::Module& top,
                                                      const std::optional<CaptureCore::Parameters>& capture,
                                                      const std::string& clock, const Readout& readout,
                                                      const std::optional<VirtualInputLayout>& virtualInputs);
  /// A port of that name, input, one bit wide (no range, or equal bounds).
  static bool isOneBitInput(std::string_view name, const VerilogStructure::Module& top);
};

}  // namespace quarnel
