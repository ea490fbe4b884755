/*
 * Moves a user's data and cache folders from the old product name to the new one and carries the
 * old settings over into the store. The old settings are read first, the folders renamed next,
 * then the values copied with their paths rewritten, and the marker key is written last. The
 * rename is passed in, so a caller can replace that file system step.
 */
#include "support/ProductMigration.hpp"

#include "support/Files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

fs::path xdgBase(const char* variable, const char* fallback) {
  // A relative value is ignored like an unset one, as the XDG rules ask.
  if (const char* value = std::getenv(variable); value && *value == '/') return value;
  const char* home = std::getenv("HOME");
  return fs::path(home ? home : "/") / fallback;
}

// Appending an empty name adds the final slash, so a path ending in "vintrop/" can't match a
// sibling such as "vintrop2/".
std::string folderText(const fs::path& folder) { return (folder / "").string(); }

}  // namespace

ProductMigration::Locations ProductMigration::Locations::fromEnvironment() {
  return {xdgBase("XDG_DATA_HOME", ".local/share"), xdgBase("XDG_CACHE_HOME", ".cache"),
          xdgBase("XDG_CONFIG_HOME", ".config")};
}

std::error_code ProductMigration::renameFolder(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::rename(from, to, error);  // writes: moves the user's data, cache and settings folders to the product's new name
  return error;
}

Json ProductMigration::rewritePath(const Json& value, const std::vector<std::pair<std::string, std::string>>& paths) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    for (const auto& [from, to] : paths)
      if (text.starts_with(from)) return to + text.substr(from.size());
    return value;
  }
  if (value.is_array()) {
    Json list = Json::array();
    for (const auto& element : value) list.push_back(rewritePath(element, paths));
    return list;
  }
  return value;
}

std::optional<std::string> ProductMigration::migrate(const Locations& locations, SettingsStore& store,
                                                     const Rename& rename) {
  if (store.value(key)) return std::nullopt;
  const std::vector<std::pair<fs::path, fs::path>> folders{
      {locations.data / oldName, locations.data / newName}, {locations.cache / oldName, locations.cache / newName}};
  const auto oldSettings = locations.config / oldName / SettingsStore::defaultLocation().filename();
  std::error_code error;
  std::optional<Json> oldValues;
  if (auto text = readFileLimited(oldSettings, 16 << 20))
    if (auto json = parseJson(*text); json && json->is_object() && !json->empty()) oldValues = std::move(*json);
  const bool anyFolder = std::ranges::any_of(folders, [&](const auto& pair) { return fs::is_directory(pair.first, error); });
  if (!oldValues && !anyFolder) {
    // False records that there was nothing to move, true that a migration ran; the check at the
    // top looks just for the key, so either ends later runs.
    store.set(key, false);
    return std::nullopt;
  }
  std::optional<std::string> told;
  std::vector<std::pair<std::string, std::string>> paths;
  for (const auto& [from, to] : folders) {
    paths.emplace_back(folderText(from), folderText(to));
    // An existing target is never replaced or merged into.
    if (!fs::is_directory(from, error) || fs::exists(to, error)) continue;
    // One rename moves all of it or nothing; across file systems it fails
    // and the folder stays whole where it is, never half copied.
    if (const auto moved = rename(from, to); moved && !told)
      told = "Quarnel couldn't move " + from.string() + " to " + to.string() + " (" + moved.message() +
             "); it left the folder where it is. Move its contents yourself to keep them.";
  }
  if (oldValues)
    for (const auto& [name, value] : oldValues->items()) {
      // A value the store already has wins over the old one.
      if (name.starts_with("NS") || name.starts_with("com_apple_") || store.value(name)) continue;
      store.setValue(name, rewritePath(value, paths));
    }
  // Written last: a run cut short before this starts over, skips folders already renamed and keeps
  // values already stored.
  store.set(key, true);
  return told;
}

}  // namespace quarnel
