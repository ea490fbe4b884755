#pragma once
// Which JTAG port each chip family offers the logic analyzer, and the
// readout cores that speak the readout protocol over it or over a UART.

#include "instruments/LogicAnalyzerLayout.hpp"
#include "support/Json.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quarnel::LAReadout {

/// The package pins of a TAP of the system's own.
struct JTAGPins {
  std::string tck;
  std::string tms;
  std::string tdi;
  std::string tdo;
  friend bool operator==(const JTAGPins&, const JTAGPins&) = default;
};

/// The JTAG port a family offers the analyzer.
struct ChipJTAG {
  /// The design takes over the chip's JTAG pins with its own TAP.
  struct Pins {
    JTAGPins pins;
    friend bool operator==(const Pins&, const Pins&) = default;
  };
  /// The chip's user-JTAG primitive with its ER1 instruction (ECP5 JTAGG).
  struct Primitive {
    friend bool operator==(const Primitive&, const Primitive&) = default;
  };
  /// The AMD 7-series BSCANE2 user register.
  struct BSCANE2 {
    friend bool operator==(const BSCANE2&, const BSCANE2&) = default;
  };
  std::variant<Pins, Primitive, BSCANE2> value;
  /// The four pins of the `Pins` case, none for the others.
  std::optional<JTAGPins> pins() const;
  friend bool operator==(const ChipJTAG&, const ChipJTAG&) = default;
};

/// The family's JTAG port by its exact database id; none when it has none.
std::optional<ChipJTAG> chipJTAG(std::string_view family);

/// The file "quarnel_la_jtag.v" for a TAP kind; the widths are parameters.
const std::string& jtagModule(LogicAnalyzerLayout::JTAG::TAP tap);
/// The file "quarnel_la_uart.v"; clock, baud and widths are parameters.
const std::string& uartModule();

inline constexpr std::string_view jtagFile = "quarnel_la_jtag.v";
inline constexpr std::string_view uartFile = "quarnel_la_uart.v";

void readJson(JsonIn& in, JTAGPins& pins);
void writeJson(JsonOut& out, const JTAGPins& pins);

}  // namespace quarnel::LAReadout
