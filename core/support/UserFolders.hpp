#pragma once
// The user's folders for Quarnel: settings, support data and caches, after
// the XDG base directory rules, and the shipped resources.

#include <filesystem>
#include <optional>

namespace quarnel {

struct UserFolders {
  std::filesystem::path config;  ///< $XDG_CONFIG_HOME/quarnel: the settings store
  std::filesystem::path data;    ///< $XDG_DATA_HOME/quarnel: boards, packs, toolchains, agent store
  std::filesystem::path cache;   ///< $XDG_CACHE_HOME/quarnel: package indexes, pid files

  /// The folders the environment names (tests point XDG_* at temporary
  /// folders). Nothing is created.
  static UserFolders fromEnvironment();
  friend bool operator==(const UserFolders&, const UserFolders&) = default;
};

/// Whether the process runs under a test runner or as a preview: the
/// environment has QUARNEL_TESTING, whatever its value. Read at every call;
/// start-up and models skip their background work and devices then.
bool isTestEnvironment();
/// Whether the process runs as a preview: QUARNEL_TESTING is "preview"
/// exactly. Read at every call.
bool isRunningForPreviews();

/// <prefix>/share of an installed program: the executable is in
/// <prefix>/bin and <prefix>/share/quarnel exists. None for a program in a
/// build tree.
std::optional<std::filesystem::path> installedShareFolder();
/// The folder of shipped data: QUARNEL_RESOURCES when set, else
/// ../share/quarnel beside the executable, else the source tree's resources.
std::filesystem::path resourcesFolder();
/// The guide, the folder of its README.md: share/doc/quarnel/guide of an
/// installed program, the source tree's docs/guide of a built one; none
/// when it isn't there (an install without its documentation).
std::optional<std::filesystem::path> guideFolder();

}  // namespace quarnel
