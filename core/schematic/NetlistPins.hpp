#pragma once
// The net of every pin of a netlist, looked up at once: for work that asks
// for many pins of one netlist (the Verilog of 5,000 parts asks 60,000
// times), where KiCadNetlist::netOf would scan every net each time.

#include "schematic/KiCadNetlist.hpp"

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

 private:
  using Pin = std::pair<std::string_view, const KiCadNetlist::Net*>;
  std::unordered_map<std::string_view, std::vector<Pin>> parts_;
};

}  // namespace quarnel
