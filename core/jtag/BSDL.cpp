/*
 * Small lookups and text conversions for BSDL data. Port and instruction names are matched without
 * regard to case, as BSDL follows VHDL, while the mode and function keywords are matched exactly.
 * A name or text that isn't recognised gives an empty optional or a null pointer.
 */
#include "jtag/BSDL.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace quarnel {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // Taking the characters as unsigned char keeps std::tolower defined for bytes above 127. Texts
  // of different length are unequal.
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

// The whole text must be a number: "12" gives 12, while "12a", " 12", a lone sign and a value
// outside 64 signed bits give none.
std::optional<std::int64_t> strictDecimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  if (text.empty() || (text.front() == '-' && text.size() == 1)) return std::nullopt;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The comparison is case-sensitive, so a caller has to pass lower case: "in" is found, "IN" is
// not.
std::optional<BSDL::Port::Mode> BSDL::Port::modeFrom(std::string_view raw) {
  using M = Mode;
  static constexpr std::array names{std::pair{M::input, "in"}, std::pair{M::output, "out"},
                                    std::pair{M::inout, "inout"}, std::pair{M::buffer, "buffer"},
                                    std::pair{M::linkage, "linkage"}};
  for (const auto& [mode, name] : names)
    if (raw == name) return mode;
  return std::nullopt;
}

// Needs lower case too, with the underscore in observe_only.
std::optional<BSDL::Cell::Function> BSDL::Cell::functionFrom(std::string_view raw) {
  using F = Function;
  static constexpr std::array names{
      std::pair{F::input, "input"},       std::pair{F::clock, "clock"},
      std::pair{F::output2, "output2"},   std::pair{F::output3, "output3"},
      std::pair{F::control, "control"},   std::pair{F::controlr, "controlr"},
      std::pair{F::internal, "internal"}, std::pair{F::bidir, "bidir"},
      std::pair{F::observeOnly, "observe_only"}};
  for (const auto& [function, name] : names)
    if (raw == name) return function;
  return std::nullopt;
}

// The pointer leads into this object's ports and is valid only while they stay unchanged.
const BSDL::Port* BSDL::portNamed(std::string_view name) const {
  auto found = std::ranges::find_if(ports, [&](const Port& p) { return equalsIgnoringCase(p.name, name); });
  return found == ports.end() ? nullptr : &*found;
}

std::optional<std::string> BSDL::opcode(std::string_view name) const {
  // The first instruction with the name decides. If it has several codes the first is taken; if it
  // has none, the result is the same as for an unknown instruction.
  for (const auto& [instruction, codes] : instructions)
    if (equalsIgnoringCase(instruction, name)) return codes.empty() ? std::nullopt : std::optional(codes.front());
  return std::nullopt;
}

}  // namespace quarnel
