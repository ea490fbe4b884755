/*
 * Turns the package index into the toolchain releases one host can install. toolchainReleases()
 * filters and sorts; the other two methods work on its result, so all agree on which versions
 * count.
 */
#include "tools/PackageIndex.hpp"

#include "support/TextCompare.hpp"

#include <algorithm>

namespace quarnel {

std::vector<PackageIndex::ToolchainRelease> PackageIndex::toolchainReleases(std::string_view packageId,
                                                                            std::string_view type,
                                                                            std::string_view host) const {
  std::vector<ToolchainRelease> releases;
  auto package = std::ranges::find(packages, packageId, &Package::id);
  if (package == packages.end() || package->type != type) return releases;
  for (const auto& version : package->versions) {
    // A host table replaces the single download entirely: a host absent from a non-empty table
    // drops the version even when `download` is set.
    std::optional<Download> download = version.download;
    if (!version.hosts.empty()) {
      auto forHost = version.hosts.find(std::string(host));
      download = forHost == version.hosts.end() ? std::nullopt : std::optional(forHost->second);
    }
    if (!download) continue;
    releases.push_back({version.version, *download, version.tested.value_or(false), version.required,
                        version.revision.value_or(1)});
  }
  // Highest first, so "1.10" comes before "1.9"; the stable sort leaves versions that compare
  // equal in index order.
  std::ranges::stable_sort(releases, [](const auto& a, const auto& b) {
    return naturalCompare(a.version, b.version) > 0;
  });
  return releases;
}

std::optional<PackageIndex::ToolchainRelease> PackageIndex::preferredToolchainRelease(
    std::string_view host, std::string_view packageId) const {
  auto releases = toolchainReleases(packageId, "toolchain", host);
  if (releases.empty()) return std::nullopt;
  // The list is sorted, so this finds the highest tested release, which wins over a newer untested
  // one: 1.0 untested and 0.9 tested give 0.9.
  auto tested = std::ranges::find_if(releases, &ToolchainRelease::tested);
  return tested != releases.end() ? *tested : releases.front();
}

std::set<std::string> PackageIndex::testedToolchainVersions(std::string_view packageId,
                                                            std::string_view host) const {
  std::set<std::string> versions;
  for (const auto& release : toolchainReleases(packageId, "toolchain", host))
    if (release.tested) versions.insert(release.version);
  return versions;
}

}  // namespace quarnel
