#pragma once
// The net of every pin of a netlist, looked up at once: for work that asks
// for many pins of one netlist (the Verilog of 5,000 parts asks 60,000
// times), where KiCadNetlist::netOf would scan every net each time.

#include "schematic/KiCadNetlist.hpp"

#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quarnel {

class NetlistPins {
 public:
  /// The netlist must outlive the index: it keeps views into its texts.
  explicit NetlistPins(const KiCadNetlist& netlist);
  /// As KiCadNetlist::netOf: the first net that has the pin.
  const KiCadNetlist::Net* netOf(std::string_view reference, std::string_view pin) const;

  /// A part's pins with their first nets, found once for many of its pins.
  using Pin = std::pair<std::string_view, const KiCadNetlist::Net*>;
  std::span<const Pin> pinsOf(std::string_view reference) const;
  static const KiCadNetlist::Net* netIn(std::span<const Pin> pins, std::string_view pin);

 private:
  std::unordered_map<std::string_view, std::vector<Pin>> parts_;
};

}  // namespace quarnel
