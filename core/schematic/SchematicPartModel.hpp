#pragma once
// How logic parts of a schematic are named when they are matched with the
// cores that model them.

#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

struct SchematicPartModel {
  /// The canonical logic part number of a component value: "74x" and the
  /// type digits for the 74 series (maker prefix and family letters
  /// dropped: 74LS123 and SN74HC123N give 74x123), the four digits for the
  /// 4000 series (CD4011BE gives 4011); nothing for anything else.
  static std::optional<std::string> logicPartNumber(std::string_view value);
};

}  // namespace quarnel
