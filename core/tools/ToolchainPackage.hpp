#pragma once
// An installable toolchain package: what its archive holds and where its
// versions live.

#include <cstdint>
#include <optional>
#include <string>

namespace quarnel {

struct ToolchainPackage {
  std::string id;
  std::string displayName;
  std::optional<std::string> archiveFolder;  ///< the one folder the archive unpacks to
  std::string probe;                         ///< a path the unpacked content must hold
  bool probeIsExecutable = true;
  std::int64_t spaceFactor = 1;               ///< free space needed, in download sizes
  std::optional<std::string> storeFolder;     ///< the package's folder in the toolchain store
  std::optional<std::string> extends;         ///< the package whose same version this completes

  static ToolchainPackage ossCadSuite();
  static ToolchainPackage openXC7();
  static ToolchainPackage openXC7Addon();
  static ToolchainPackage machXO2Addon();

  friend bool operator==(const ToolchainPackage&, const ToolchainPackage&) = default;
};

}  // namespace quarnel
