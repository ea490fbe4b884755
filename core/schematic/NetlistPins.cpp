/*
 * Builds an index from part reference to pins with their nets in one pass, then answers lookups by
 * one hash access and a short scan of that part's pins.
 */
#include "schematic/NetlistPins.hpp"

#include <algorithm>

namespace quarnel {

NetlistPins::NetlistPins(const KiCadNetlist& netlist) {
  parts_.reserve(netlist.components.size());
  for (const auto& net : netlist.nets)
    for (const auto& node : net.nodes) {
      auto& pins = parts_[node.reference];
      // Keeps the first net of a repeated pin.
      if (std::ranges::find(pins, std::string_view(node.pin), &Pin::first) == pins.end()) pins.emplace_back(node.pin, &net);
    }
}

const KiCadNetlist::Net* NetlistPins::netOf(std::string_view reference, std::string_view pin) const {
  return netIn(pinsOf(reference), pin);
}

// An unknown reference gives an empty span, for which netIn() returns null.
std::span<const NetlistPins::Pin> NetlistPins::pinsOf(std::string_view reference) const {
  const auto part = parts_.find(reference);
  return part == parts_.end() ? std::span<const Pin>() : std::span<const Pin>(part->second);
}

const KiCadNetlist::Net* NetlistPins::netIn(std::span<const Pin> pins, std::string_view pin) {
  const auto found = std::ranges::find(pins, pin, &Pin::first);
  return found == pins.end() ? nullptr : found->second;
}

}  // namespace quarnel
