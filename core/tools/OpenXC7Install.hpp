#pragma once

#include "tools/InstalledToolchain.hpp"

#include <filesystem>
#include <optional>
#include <string>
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

  InstalledToolchain toolchain;
  std::vector<InstalledToolchain> addons;
  friend bool operator==(const OpenXC7Install&, const OpenXC7Install&) = default;
};

}  // namespace quarnel
