#pragma once
// Which connection each project folder's board was last reached through,
// as the user chose it: "usb", "upload:<name>" or "jtag:<name>", kept in
// the settings under "networkRouteForProject" across launches.

#include "support/SettingsStore.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace quarnel {

class NetworkRouteChoices {
 public:
  static constexpr const char* settingsKey = "networkRouteForProject";

  /// Without a store the choices last as long as this object.
  explicit NetworkRouteChoices(SettingsStore* settings = nullptr);

  std::optional<std::string> route(const std::filesystem::path& folder) const;
  /// Stores the choice into the settings as they are now, so that other
  /// windows' entries written since this one read them are kept.
  void remember(const std::string& route, const std::filesystem::path& folder);

 private:
  static std::string key(const std::filesystem::path& folder);
  std::map<std::string, std::string> stored() const;

  SettingsStore* settings_;
  std::map<std::string, std::string> routes_;
};

}  // namespace quarnel
