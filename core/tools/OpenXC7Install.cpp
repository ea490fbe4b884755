/*
 * Finds where a part's chip data lies on disk and, when no source serves the part, says why.
 * partLocation() asks the toolchain's own inventory first and then the add-ons in their order;
 * missingReason() runs that same search and sorts its failures. inUse() settles which installation
 * is asked, by looking for an inventory around the resolved placer. Family and die names come from
 * JSON, so they must pass isPlainName() before they become part of a path.
 */
#include "tools/OpenXC7Install.hpp"

#include "tools/OpenXC7Addon.hpp"
#include "tools/Tool.hpp"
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
  // An empty die would be a prefix of every base part, so it is passed over. The first match wins:
  // with dies "xc7s15" and "xc7k325t", base part "xc7k325t" skips the first and leads to
  // "chipdb-xc7k325t.bin".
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
    // A listed part whose family gives no folder doesn't end the search: the add-ons are still
    // asked.
    if (auto family = familyFolder(toolchain.folder, entry->second.family))
      return PartLocation{std::string(part), entry->second.family, std::nullopt, *family};
  }
  for (const auto& addon : addons)
    if (auto location = addonLocation(addon, part)) return location;
  return std::nullopt;
}

std::optional<OpenXC7Install::Missing> OpenXC7Install::missingReason(std::string_view part) const {
  if (partLocation(part)) return std::nullopt;
  // Tested before the add-ons, as an installation from inUse() has an empty list of them and would
  // otherwise be answered with addonNotInstalled.
  if (outsideStore) return Missing::notBuildable;
  if (part.starts_with("xc7k325t") || part.starts_with("xc7s15"))
    return addons.empty() ? Missing::addonNotInstalled : Missing::addonOutdated;
  return Missing::notBuildable;
}

std::filesystem::path OpenXC7Install::inventoryFile(const std::filesystem::path& folder) {
  return folder / chipDatabaseFolder / PartInventory::fileName;
}

std::vector<std::filesystem::path> OpenXC7Install::foldersAround(const std::filesystem::path& executable) {
  std::vector<std::filesystem::path> folders{executable.parent_path().parent_path()};
  std::error_code error;
  // Links are followed to reach the real installation: "/usr/bin/x" linking to "/opt/y/bin/x"
  // gives "/usr", then "/opt/y". When the path can't be resolved, the first folder stands alone.
  const auto target = std::filesystem::canonical(executable, error);
  if (!error && target.parent_path().parent_path() != folders.front())
    folders.push_back(target.parent_path().parent_path());
  return folders;
}

std::optional<OpenXC7Install> OpenXC7Install::inUse(const ToolResolver& resolver,
                                                    std::optional<OpenXC7Install> stored) {
  const auto placer = resolver.resolve(executableName(Tool::nextpnrXilinx)).tool;
  if (!placer || std::holds_alternative<ToolResolver::Source::Component>(placer->source.value)) return stored;
  for (const auto& folder : foldersAround(placer->path)) {
    std::error_code error;
    // The error overload keeps a folder that can't be examined from throwing; the loop just goes
    // on to the next.
    if (std::filesystem::is_regular_file(inventoryFile(folder), error))
      return OpenXC7Install{InstalledToolchain{{}, folder}, {}, true};
  }
  return stored;
}

}  // namespace quarnel
