#include "schematic/NetlistPins.hpp"

#include <algorithm>

namespace quarnel {

NetlistPins::NetlistPins(const KiCadNetlist& netlist) {
  parts_.reserve(netlist.components.size());
  for (const auto& net : netlist.nets)
    for (const auto& node : net.nodes) {
      auto& pins = parts_[node.reference];
      if (std::ranges::find(pins, std::string_view(node.pin), &Pin::first) == pins.end()) pins.emplace_back(node.pin, &net);
    }
}

const KiCadNetlist::Net* NetlistPins::netOf(std::string_view reference, std::string_view pin) const {
  const auto part = parts_.find(reference);
  if (part == parts_.end()) return nullptr;
  const auto found = std::ranges::find(part->second, pin, &Pin::first);
  return found == part->second.end() ? nullptr : found->second;
}

}  // namespace quarnel
