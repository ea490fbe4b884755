#pragma once
// The manifest at the top of an openXC7 add-on: the chip databases it
// brings (one per die) and the parts they serve.

#include "tools/PartInventory.hpp"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct OpenXC7Addon {
  static constexpr std::string_view manifestFile = "QUARNEL-OPENXC7-ADDON.json";

  std::string releaseTag;
  std::string chipdbID;
  std::vector<std::string> dies;  ///< each names "chipdb-<die>.bin"
  std::map<std::string, PartInventory::Part> parts;
  friend bool operator==(const OpenXC7Addon&, const OpenXC7Addon&) = default;
};

void readJson(JsonIn& in, OpenXC7Addon& addon);

}  // namespace quarnel
