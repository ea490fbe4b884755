#pragma once
// The user's toolchain stores: the main store of the OSS CAD Suite and,
// inside it, one store per component; and the resolver built from them.

#include "support/Failure.hpp"
#include "support/UserFolders.hpp"
#include "tools/ToolResolver.hpp"
#include "tools/ToolchainStore.hpp"

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct ToolchainStores {
  static constexpr std::string_view mainPackage = "oss-cad-suite";
  static constexpr std::string_view openXC7Package = "openxc7";
  static constexpr std::string_view openXC7AddonPackage = "openxc7-addon";
  static constexpr std::string_view machXO2AddonPackage = "machxo2-addon";

  /// What the package index says about releases, as far as resolution asks.
  struct IndexFacts {
    std::optional<std::string> recommendedVersion;  ///< of the main toolchain
    std::set<std::string> testedVersions;            ///< of the main toolchain
    std::map<std::string, std::string> recommendedComponentVersions;  ///< package id to version
    std::map<std::string, std::set<std::string>> testedComponentVersions;
    friend bool operator==(const IndexFacts&, const IndexFacts&) = default;
  };

  ToolchainStore main;
  ToolchainStore openXC7;
  ToolchainStore openXC7Addons;
  ToolchainStore machXO2Addons;

  /// The stores below `root`, each component store in a folder named after
  /// its package.
  static ToolchainStores inFolder(const std::filesystem::path& root);
  /// The user's stores: "Toolchains" in the data folder.
  static ToolchainStores forUser(const UserFolders& folders);
  /// Creates the store folders that do not exist yet.
  std::expected<void, FileError> create() const;

  /// The resolver for one run: the user's overrides, the installed
  /// toolchains, components and add-ons in their preferred order, the
  /// well-known folders and the login shell's PATH folders.
  ToolResolver makeResolver(const std::map<std::string, std::filesystem::path>& overrides,
                            const IndexFacts& index, std::vector<std::filesystem::path> pathFolders) const;

  /// The host's name in release archives and changelogs ("linux-x64").
  static std::string_view hostArchitecture();
  /// The machine triple that toolchain records name ("x86_64-unknown-linux-gnu").
  static std::string_view hostTriple();

  friend bool operator==(const ToolchainStores&, const ToolchainStores&) = default;
};

}  // namespace quarnel
