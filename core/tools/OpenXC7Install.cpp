#include "tools/OpenXC7Install.hpp"

#include "tools/OpenXC7Addon.hpp"
#include "support/Files.hpp"

#include <algorithm>

namespace quarnel {

namespace {

std::optional<std::filesystem::path> familyFolder(const std::filesystem::path& installation, const std::string& family) {
  if (!PartInventory::isPlainName(family)) return std::nullopt;
  auto folder = safeJoin(installation / OpenXC7Install::familyDatabaseFolder, family);
  if (!folder) return std::nullopt;
  return *folder;
}

std::optional<OpenXC7Install::PartLocation> addonLocation(const InstalledToolchain& addon, std::string_view part) {
  const auto text = readFile(addon.folder / OpenXC7Addon::manifestFile);
  if (!text) return std::nullopt;
  const auto manifest = decodeJsonText<OpenXC7Addon>(*text);
  if (!manifest) return std::nullopt;
  const auto entry = manifest->parts.find(std::string(part));
  if (entry == manifest->parts.end() || !entry->second.generated) return std::nullopt;
  const auto& found = entry->second;
  const auto die = std::ranges::find_if(manifest->dies, [&](const std::string& d) {
    return !d.empty() && found.basePart.starts_with(d);
  });
  if (die == manifest->dies.end() || !PartInventory::isPlainName(*die)) return std::nullopt;
  auto chipDatabase = safeJoin(addon.folder / OpenXC7Install::chipDatabaseFolder, "chipdb-" + *die + ".bin");
  auto family = familyFolder(addon.folder, found.family);
  if (!chipDatabase || !family) return std::nullopt;
  return OpenXC7Install::PartLocation{std::string(part), found.family, *chipDatabase, *family};
}

}  // namespace

std::optional<OpenXC7Install::PartLocation> OpenXC7Install::partLocation(std::string_view part) const {
  const auto inventory = PartInventory::read(toolchain.folder / chipDatabaseFolder);
  if (const auto entry = inventory.parts.find(std::string(part));
      entry != inventory.parts.end() && entry->second.generated) {
    if (auto family = familyFolder(toolchain.folder, entry->second.family))
      return PartLocation{std::string(part), entry->second.family, std::nullopt, *family};
  }
  for (const auto& addon : addons)
    if (auto location = addonLocation(addon, part)) return location;
  return std::nullopt;
}

std::optional<OpenXC7Install::Missing> OpenXC7Install::missingReason(std::string_view part) const {
  if (partLocation(part)) return std::nullopt;
  if (part.starts_with("xc7k325t") || part.starts_with("xc7s15"))
    return addons.empty() ? Missing::addonNotInstalled : Missing::addonOutdated;
  return Missing::notBuildable;
}

}  // namespace quarnel
