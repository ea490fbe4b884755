#include "schematic/SchematicPartModel.hpp"

#include "support/Regex.hpp"

#include <algorithm>
#include <cctype>

namespace quarnel {

std::optional<std::string> SchematicPartModel::logicPartNumber(std::string_view value) {
  static const Regex series74("^(?:SN|DM|MC|HD|M|N)?74[A-Z]{0,4}?([0-9]{2,4})");
  static const Regex series4000("^(?:CD|HEF|MC1|MC)?(4[0-9]{3})(?:[A-Z]|$)");
  std::string upper(value);
  std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return std::toupper(c); });
  if (auto match = series74.search(upper)) return "74x" + std::string(*match->group(1));
  if (auto match = series4000.search(upper)) return std::string(*match->group(1));
  return std::nullopt;
}

}  // namespace quarnel
