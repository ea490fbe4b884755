#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quarnel {

/// The installed openXC7 toolchain's data, as far as planning needs it.
struct OpenXC7Install {
  /// Where the installation keeps one part's data.
  struct PartLocation {
    std::string part;
    std::string family;
    std::optional<std::filesystem::path> chipDatabase;  ///< nextpnr-xilinx chip database
    std::filesystem::path prjxrayFamily;  ///< holds one folder per part with its "part.yaml"
    friend bool operator==(const PartLocation&, const PartLocation&) = default;
  };
};

}  // namespace quarnel
