#pragma once
// A chip's boundary-scan description as far as the system uses it: ports,
// package pin maps, the instruction register with its opcodes, the IDCODE
// pattern and the cells of the boundary register.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

struct BSDL {
  struct Port {
    enum class Mode { input, output, inout, buffer, linkage };
    std::string name;
    Mode mode = Mode::input;
    std::optional<std::pair<std::int64_t, std::int64_t>> range;  ///< (left, right) as written
    static std::optional<Mode> modeFrom(std::string_view raw);
    friend bool operator==(const Port&, const Port&) = default;
  };

  struct Cell {
    enum class Function { input, clock, output2, output3, control, controlr, internal, bidir, observeOnly };
    std::int64_t number = 0;
    std::string type;
    std::optional<std::string> port;  ///< absent for the placeholder "*"
    Function function = Function::internal;
    char safe = 'X';
    std::optional<std::int64_t> controlCell;
    std::optional<std::int64_t> disableValue;
    std::optional<std::string> disableResult;
    static std::optional<Function> functionFrom(std::string_view raw);
    friend bool operator==(const Cell&, const Cell&) = default;
  };

  using PinMap = std::map<std::string, std::vector<std::string>>;

  std::string entity;
  std::optional<std::string> defaultPackage;
  std::vector<Port> ports;
  std::map<std::string, PinMap> pinMaps;
  std::int64_t instructionLength = 1;
  std::map<std::string, std::vector<std::string>> instructions;  ///< opcodes, first bit first
  std::optional<std::string> idcode;
  std::int64_t boundaryLength = 1;
  std::vector<Cell> cells;  ///< sorted by number, 0 to boundaryLength - 1

  /// The first port whose name equals `name` ignoring case.
  const Port* portNamed(std::string_view name) const;
  /// The first opcode of the instruction named `name`, ignoring case.
  std::optional<std::string> opcode(std::string_view name) const;
  /// The package pin of a cell's port reference (IO or IO(3)) in `map`.
  std::optional<std::string> packagePin(std::string_view reference, const PinMap& map) const;

  friend bool operator==(const BSDL&, const BSDL&) = default;
};

/// An optional "+" or "-", then ASCII digits and nothing else, in range.
std::optional<std::int64_t> strictDecimal(std::string_view text);

}  // namespace quarnel
