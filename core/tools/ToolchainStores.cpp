/*
 * Lays out the main store and the component stores nested in its folder, then turns what they hold
 * into a ToolResolver. The installed lists are read from disk when the resolver is made, so a
 * later install or removal needs a new resolver. Release facts come from the caller and only order
 * or annotate what is installed.
 */
#include "tools/ToolchainStores.hpp"

#include "packages/PackageIndex.hpp"

#include <algorithm>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// The component's recommended release first, then newest by text.
std::vector<InstalledToolchain> preferred(const ToolchainStore& store, const ToolchainStores::IndexFacts& index) {
  auto list = store.installed();
  // Needs a store whose package is set, which the main store's is not.
  auto recommended = index.recommendedComponentVersions.find(*store.package);
  // The stable partition keeps the newest-first order behind the match: 3, 2, 1 with 2 recommended
  // becomes 2, 3, 1.
  if (recommended != index.recommendedComponentVersions.end())
    std::ranges::stable_partition(list, [&](const auto& t) { return t.record.version == recommended->second; });
  return list;
}

}  // namespace

ToolchainStores ToolchainStores::inFolder(const fs::path& root) {
  auto component = [&](std::string_view package) {
    return ToolchainStore{root / package, std::string(package)};
  };
  return {ToolchainStore{root, std::nullopt}, component(openXC7Package), component(openXC7AddonPackage),
          component(machXO2AddonPackage)};
}

ToolchainStores ToolchainStores::forUser(const UserFolders& folders) { return inFolder(folders.data / "Toolchains"); }

std::expected<void, FileError> ToolchainStores::create() const {
  // The main store needs no entry, since its root is the parent of these and is created on the
  // way. The first failure ends the loop and leaves the folders already made.
  for (const auto* store : {&openXC7, &openXC7Addons, &machXO2Addons}) {
    std::error_code error;
    fs::create_directories(store->root, error);  // writes: makes the user's toolchain folders
    if (error) return std::unexpected(FileError{store->root.string(), error});
  }
  return {};
}

ToolResolver ToolchainStores::makeResolver(const std::map<std::string, fs::path>& overrides,
                                           const IndexFacts& index, std::vector<fs::path> pathFolders) const {
  ToolResolver resolver;
  resolver.overrides = overrides;
  resolver.managed = main.installed();
  resolver.recommendedVersion = index.recommendedVersion;
  resolver.testedVersions = index.testedVersions;
  resolver.components = preferred(openXC7, index);
  resolver.addons = preferred(machXO2Addons, index);
  for (auto package : {openXC7Package, machXO2AddonPackage}) {
    auto tested = index.testedComponentVersions.find(std::string(package));
    // A package the index doesn't mention still gets an entry, an empty set.
    resolver.testedComponents[std::string(package)] =
        tested == index.testedComponentVersions.end() ? std::set<std::string>{} : tested->second;
  }
  resolver.wellKnownFolders = ToolResolver::defaultWellKnownFolders();
  resolver.pathFolders = std::move(pathFolders);
  return resolver;
}

std::string_view ToolchainStores::hostArchitecture() {
#if defined(__aarch64__)
  return "linux-arm64";
#else
  return "linux-x64";
#endif
}

std::string_view ToolchainStores::hostTriple() { return PackageIndex::hostTriple(); }

}  // namespace quarnel
