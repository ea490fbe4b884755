/*
 * Works out folders from the environment, the password database and the executable's place,
 * reading them anew at each call. Every lookup is a chain in which the first usable answer wins.
 * installedShareFolder decides between an installed program and a build tree for both the
 * resources and the guide.
 */
#include "support/UserFolders.hpp"

#include <cstdlib>
#include <string_view>
#include <pwd.h>
#include <unistd.h>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

fs::path homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

// With HOME=/home/u and no XDG_DATA_HOME, the data folder is /home/u/.local/share/quarnel.
// "quarnel" must stay the single last component, since Trash::homeFolder takes the data folder's
// parent to find the Trash.
fs::path xdgFolder(const char* variable, const char* fallback) {
  // The XDG rules ignore relative values.
  if (const char* value = std::getenv(variable); value && *value == '/') return fs::path(value) / "quarnel";
  return homeFolder() / fallback / "quarnel";
}

}  // namespace

UserFolders UserFolders::fromEnvironment() {
  return UserFolders{xdgFolder("XDG_CONFIG_HOME", ".config"), xdgFolder("XDG_DATA_HOME", ".local/share"),
                     xdgFolder("XDG_CACHE_HOME", ".cache")};
}

bool isTestEnvironment() { return std::getenv("QUARNEL_TESTING") != nullptr; }

bool isRunningForPreviews() {
  const char* value = std::getenv("QUARNEL_TESTING");
  return value && std::string_view(value) == "preview";
}

std::optional<fs::path> installedShareFolder() {
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  // /p/bin/app gives /p/share: one parent_path drops the program's name, the next drops "bin".
  const fs::path share = executable.parent_path().parent_path() / "share";
  if (!fs::is_directory(share / "quarnel", error)) return std::nullopt;
  return fs::weakly_canonical(share, error);
}

fs::path resourcesFolder() {
  if (const char* value = std::getenv("QUARNEL_RESOURCES"); value && *value) return value;
  if (auto share = installedShareFolder()) return *share / "quarnel";
  return QUARNEL_SOURCE_RESOURCES;
}

std::optional<fs::path> guideFolder() {
  std::error_code error;
  const auto share = installedShareFolder();
  const fs::path guide = share ? *share / "doc" / "quarnel" / "guide"
                               : fs::path(QUARNEL_SOURCE_RESOURCES).parent_path() / "docs" / "guide";
  if (!fs::is_regular_file(guide / "README.md", error)) return std::nullopt;
  return guide;
}

}  // namespace quarnel
