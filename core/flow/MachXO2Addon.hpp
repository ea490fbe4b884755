#pragma once
// The add-on that teaches OSS CAD Suite's nextpnr-machxo2 the larger
// MachXO2 parts; its marker file lists what it adds.

#include "support/Json.hpp"
#include "tools/InstalledToolchain.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct MachXO2Addon {
  enum class Missing { addonNotInstalled, partNotInAddon };
  static constexpr std::string_view markerFile = "QUARNEL-MACHXO2-ADDON.json";
  static constexpr std::string_view package = "machxo2-addon";

  std::string version;
  std::string builtFromSuite;
  std::vector<std::string> addedDevices;
  std::vector<std::string> addedParts;

  /// The parts the suite's own placer cannot place.
  static bool partNeedsAddon(std::string_view part);
  /// Why none of the installed add-ons places `part`; nothing when one
  /// does. Unreadable marker files are passed over.
  static std::optional<Missing> missing(std::string_view part, const std::vector<InstalledToolchain>& addons);
  friend bool operator==(const MachXO2Addon&, const MachXO2Addon&) = default;
};

void readJson(JsonIn& in, MachXO2Addon& addon);

}  // namespace quarnel
