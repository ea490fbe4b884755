#pragma once
// The parts an openXC7 installation carries chip data for, as its
// "XILINX-PARTS-INVENTORY.json" lists them; an add-on's manifest lists its
// own parts in the same form.

#include "support/Json.hpp"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace quarnel {

struct PartInventory {
  struct Part {
    std::string family;    ///< the Project X-Ray family, also its folder's name
    std::string basePart;  ///< without package and speed grade
    std::string speed;
    bool generated = false;  ///< whether the installation holds the part's chip database
    friend bool operator==(const Part&, const Part&) = default;
  };

  static constexpr std::string_view fileName = "XILINX-PARTS-INVENTORY.json";

  std::map<std::string, Part> parts;  ///< by full part name

  /// The inventory in `folder`; empty when it is missing or doesn't decode.
  static PartInventory read(const std::filesystem::path& folder);
  /// Whether a name read from an inventory or manifest may name a file or
  /// folder: letters, digits, "_", "." and "-" only, and no "..".
  static bool isPlainName(std::string_view name);

  friend bool operator==(const PartInventory&, const PartInventory&) = default;
};

void readJson(JsonIn& in, PartInventory::Part& part);
void readJson(JsonIn& in, PartInventory& inventory);

}  // namespace quarnel
