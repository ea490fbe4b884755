/*
 * Reads a folder's part inventory and judges which names may become part of a path.
 */
#include "tools/PartInventory.hpp"

#include "support/Files.hpp"

#include <algorithm>

namespace quarnel {

void readJson(JsonIn& in, PartInventory::Part& part) {
  in.required("family", part.family);
  in.required("base-part", part.basePart);
  in.required("speed", part.speed);
  in.required("generated", part.generated);
}

void readJson(JsonIn& in, PartInventory& inventory) { in.required("parts", inventory.parts); }

PartInventory PartInventory::read(const std::filesystem::path& folder) {
  const auto text = readFile(folder / fileName);
  if (!text) return {};
  return decodeJsonText<PartInventory>(*text).value_or(PartInventory{});
}

bool PartInventory::isPlainName(std::string_view name) {
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-';
  };
  // "." passes the character test, so it is refused by itself, and ".." is refused anywhere: "a.b"
  // passes, "a..b" doesn't. No slash is in the set, so an accepted name stays a single path
  // component.
  return !name.empty() && name != "." && name.find("..") == std::string_view::npos && std::ranges::all_of(name, plain);
}

}  // namespace quarnel
