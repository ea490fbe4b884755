#pragma once

#include "tools/InstalledToolchain.hpp"
#include "tools/ToolResolver.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

/// The installed openXC7 toolchain that builds use, with the add-ons made
/// for its version, and its data as far as planning needs it.
struct OpenXC7Install {
  /// Where the installation keeps one part's data.
  struct PartLocation {
    std::string part;
    std::string family;
    std::optional<std::filesystem::path> chipDatabase;  ///< nextpnr-xilinx chip database
    std::filesystem::path prjxrayFamily;  ///< holds one folder per part with its "part.yaml"
    friend bool operator==(const PartLocation&, const PartLocation&) = default;
  };

  /// Why a part can't be built with the installation.
  enum class Missing { addonNotInstalled, addonOutdated, notBuildable };

  static constexpr std::string_view chipDatabaseFolder = "share/nextpnr/himbaechel/xilinx";
  static constexpr std::string_view familyDatabaseFolder = "share/nextpnr/external/prjxray-db";

  InstalledToolchain toolchain;
  std::vector<InstalledToolchain> addons;
  /// An installation outside the toolchain store: the folder around a
  /// nextpnr-xilinx chosen in the settings or found on the PATH. It has no
  /// record and takes no add-ons, which are made for a store version.
  bool outsideStore = false;

  /// The installation around the nextpnr-xilinx that `resolver` picks, so
  /// that the part data always matches the placer that runs: `stored` when
  /// the placer is the store's, or when no folder around it (its own or its
  /// link target's, one above its bin folder) holds a part inventory.
  static std::optional<OpenXC7Install> inUse(const ToolResolver& resolver, std::optional<OpenXC7Install> stored);
  /// The folder one above the executable's, and that of the file its links
  /// lead to when that is another.
  static std::vector<std::filesystem::path> foldersAround(const std::filesystem::path& executable);
  /// Where an installation in `folder` keeps its part inventory.
  static std::filesystem::path inventoryFile(const std::filesystem::path& folder);

  /// Where the toolchain or, failing that, the first add-on that serves
  /// it keeps the part's data. The inventory and the manifests are read on
  /// every call (it blocks on the files); a family or die that is no plain
  /// name counts as a part not carried.
  std::optional<PartLocation> partLocation(std::string_view part) const;
  /// Nothing when the part can be built, else why not.
  std::optional<Missing> missingReason(std::string_view part) const;
  friend bool operator==(const OpenXC7Install&, const OpenXC7Install&) = default;
};

}  // namespace quarnel
