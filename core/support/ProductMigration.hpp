#pragma once
// The one move from the product's older name: $XDG_DATA_HOME/vintrop and
// $XDG_CACHE_HOME/vintrop become the quarnel folders (renamed, never
// copied), and the keys of the old settings file under $XDG_CONFIG_HOME
// are copied into the store without overwriting one the user set, paths
// into the old folders rewritten. "migratedFromVintrop" records that it
// was considered, so it runs once per user. A folder on another file
// system is left where it is, and said once.

#include "support/Json.hpp"
#include "support/SettingsStore.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace quarnel {

struct ProductMigration {
  static constexpr const char* key = "migratedFromVintrop";
  static constexpr const char* oldName = "vintrop";
  static constexpr const char* newName = "quarnel";

  /// The XDG base folders (without a product's name).
  struct Locations {
    std::filesystem::path data;
    std::filesystem::path cache;
    std::filesystem::path config;
    /// From XDG_DATA_HOME, XDG_CACHE_HOME and XDG_CONFIG_HOME (or their
    /// defaults below HOME).
    static Locations fromEnvironment();
  };
  /// Renames a folder; the error of the move (EXDEV across file systems).
  using Rename = std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>;

  /// Runs the migration unless `store` has the key; answers what the user
  /// should be told, once (a folder that couldn't be moved), or nothing.
  static std::optional<std::string> migrate(const Locations& locations, SettingsStore& store,
                                            const Rename& rename = renameFolder);
  static std::error_code renameFolder(const std::filesystem::path& from, const std::filesystem::path& to);

  /// A text that starts with an old folder's path (ending in "/") gets the
  /// new one instead; lists are rewritten element by element; nothing else.
  static Json rewritePath(const Json& value, const std::vector<std::pair<std::string, std::string>>& paths);
};

}  // namespace quarnel
