#pragma once
// A board's clocks and signals matched to the ports of a design that was
// written for the board under other names: its own (case aside), the
// board's silkscreen names and the forms designs commonly use (CLK, TX,
// LEDR_N for the red LED, FLASH_SCK).

#include "boards/BoardDefinition.hpp"
#include "design/VerilogStructure.hpp"

#include <string>
#include <vector>

namespace quarnel {

struct BoardPortMatch {
  /// The board with each clock and signal that a port (or a bit of a bus
  /// port) matches renamed to it, and the others left out, so that its
  /// constraints name only ports the design has.
  static BoardDefinition ontoPorts(const BoardDefinition& board, const std::vector<VerilogStructure::Port>& ports);
  /// The ports that `ontoPorts` gives no clock or signal of the board: a
  /// bus none of whose bits has one as "SPEAKER[1:0]", else each bit left.
  static std::vector<std::string> unmatchedPorts(const BoardDefinition& board,
                                                 const std::vector<VerilogStructure::Port>& ports);
  /// The names, in lower case, a design may give a board's signal, its own first.
  static std::vector<std::string> namesFor(const BoardSignal& signal, std::optional<double> frequencyMHz = std::nullopt);
};

}  // namespace quarnel
