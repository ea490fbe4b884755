/*
 * Tells whether a part is one of the MachXO2 sizes that need the add-on, and whether an installed
 * add-on covers it. The second answer comes from the marker JSON in each add-on's folder, so that
 * file decides and not the installation record alone. Both questions upper-case the part name
 * first, so a caller may pass any letter case.
 */
#include "flow/MachXO2Addon.hpp"

#include "support/Files.hpp"

#include <algorithm>
#include <cctype>

namespace quarnel {

namespace {

std::string uppercased(std::string_view text) {
  std::string upper(text);
  // std::toupper is undefined for negative values, so the character goes through unsigned char
  // first.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

}  // namespace

void readJson(JsonIn& in, MachXO2Addon& addon) {
  in.required("version", addon.version);
  in.required("builtFromSuite", addon.builtFromSuite);
  in.required("addedDevices", addon.addedDevices);
  in.required("addedParts", addon.addedParts);
}

bool MachXO2Addon::partNeedsAddon(std::string_view part) {
  const auto upper = uppercased(part);
  return upper.starts_with("LCMXO2-4000") || upper.starts_with("LCMXO2-7000");
}

std::optional<MachXO2Addon::Missing> MachXO2Addon::missing(std::string_view part,
                                                           const std::vector<InstalledToolchain>& addons) {
  const auto upper = uppercased(part);
  bool any = false;
  for (const auto& addon : addons) {
    if (addon.record.package != package) continue;
    any = true;
    const auto text = readFile(addon.folder / markerFile);
    if (!text) continue;
    const auto record = decodeJsonText<MachXO2Addon>(*text);
    // The whole name must equal an entry exactly, and only `part` was upper-cased, so a marker
    // entry matches only when written in upper case.
    if (record && std::ranges::find(record->addedParts, upper) != record->addedParts.end()) return std::nullopt;
  }
  return any ? Missing::partNotInAddon : Missing::addonNotInstalled;
}

}  // namespace quarnel
