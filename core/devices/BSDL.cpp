/*
 * Answers lookups on a filled-in boundary-scan description. Port, instruction and package map
 * names match in any letter case, while the mode and function words must match exactly. Turning a
 * cell's port reference into a package pin joins two tables: the pin map gives the port's list of
 * pins, and the port's own range gives the position in that list. The index between the
 * parentheses goes through the strict number reader, so a malformed one gives no pin rather than a
 * wrong one.
 */
#include "devices/BSDL.hpp"

#include "support/TextCompare.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace quarnel {

std::optional<std::int64_t> strictDecimal(std::string_view text) {
  // std::from_chars accepts a minus sign but no plus sign, so a leading plus has to go first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  if (text.empty() || (text.front() == '-' && text.size() == 1)) return std::nullopt;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Requiring the end of the text rejects trailing characters: "12a" stops after 12 and gives
  // none. A number beyond 64 bits sets the error instead.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<BSDL::Port::Mode> BSDL::Port::modeFrom(std::string_view raw) {
  using M = Mode;
  static constexpr std::array names{std::pair{M::input, "in"}, std::pair{M::output, "out"},
                                    std::pair{M::inout, "inout"}, std::pair{M::buffer, "buffer"},
                                    std::pair{M::linkage, "linkage"}};
  for (const auto& [mode, name] : names)
    if (raw == name) return mode;
  return std::nullopt;
}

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

// The pointer leads into `ports`, so it holds only as long as that vector isn't changed.
const BSDL::Port* BSDL::portNamed(std::string_view name) const {
  auto found = std::ranges::find_if(ports, [&](const Port& p) { return equalIgnoringASCIICase(p.name, name); });
  return found == ports.end() ? nullptr : &*found;
}

std::optional<std::string> BSDL::opcode(std::string_view name) const {
  // The first matching name ends the search, even when it has no opcodes.
  for (const auto& [instruction, codes] : instructions)
    if (equalIgnoringASCIICase(instruction, name)) return codes.empty() ? std::nullopt : std::optional(codes.front());
  return std::nullopt;
}

std::optional<std::string> BSDL::packagePin(std::string_view reference, const PinMap& map) const {
  auto trim = [](std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
  };
  std::string_view base = reference;
  std::optional<std::int64_t> index;
  if (auto open = reference.find('('); open != std::string_view::npos && reference.ends_with(')')) {
    base = trim(reference.substr(0, open));
    auto indexText = trim(reference.substr(open + 1, reference.size() - open - 2));
    index = strictDecimal(indexText);
    if (!index) return std::nullopt;
  }
  auto entry = std::ranges::find_if(map, [&](const auto& e) { return equalIgnoringASCIICase(e.first, base); });
  if (entry == map.end()) return std::nullopt;
  const auto& pins = entry->second;
  // A reference without an index takes the first pin, even when the port is a bus.
  if (!index) return pins.empty() ? std::nullopt : std::optional(pins.front());
  const Port* port = portNamed(base);
  if (!port || !port->range) return std::nullopt;
  auto [left, right] = *port->range;
  // The bounds may run either way, so the smaller and larger are worked out before the index is
  // compared.
  if (*index < std::min(left, right) || *index > std::max(left, right)) return std::nullopt;
  // Pins are listed from the left bound on. Index 5 is at 7 - 5 = 2 for the range (7, 0) and at 5
  // - 0 = 5 for (0, 7).
  auto position = static_cast<std::size_t>(*index > left ? *index - left : left - *index);
  return position < pins.size() ? std::optional(pins[position]) : std::nullopt;
}

}  // namespace quarnel
