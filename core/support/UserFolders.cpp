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

fs::path resourcesFolder() {
  if (const char* value = std::getenv("QUARNEL_RESOURCES"); value && *value) return value;
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    const fs::path installed = executable.parent_path() / ".." / "share" / "quarnel";
    if (fs::is_directory(installed, error)) return fs::weakly_canonical(installed, error);
  }
  return QUARNEL_SOURCE_RESOURCES;
}

}  // namespace quarnel
