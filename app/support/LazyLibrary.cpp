/*
 * Finds a shared library by its short name, loads it on first use and looks up symbols in it,
 * returning a message when either step fails.
 */
#include "support/LazyLibrary.hpp"

#include "support/SystemLibrary.hpp"

#include <fmt/format.h>

#include <map>
#include <mutex>

namespace quarnel {

namespace fs = std::filesystem;

// A program at /opt/q/bin/app yields /opt/q/lib/quarnel first; if the link can't be read, only the
// build tree's folder remains.
std::vector<fs::path> LazyLibrary::places(const std::string& name) {
  const std::string file = "lib" + name + ".so";
  std::vector<fs::path> found;
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (!error) found.push_back(executable.parent_path().parent_path() / "lib" / "quarnel" / file);
  found.push_back(fs::path(QUARNEL_BUILD_MODULES) / file);
  return found;
}

std::expected<void*, std::string> LazyLibrary::address(const std::string& name, const char* symbol) {
  // The lock covers loading too, so two threads can't load one library twice. Only successes enter
  // the map: after a failure the next call searches again.
  static std::mutex mutex;
  static std::map<std::string, SystemLibrary> loaded;
  std::lock_guard lock(mutex);
  auto library = loaded.find(name);
  if (library == loaded.end()) {
    std::string tried;
    for (const auto& place : places(name)) {
      std::error_code error;
      if (!fs::exists(place, error)) continue;
      // Every symbol now: a library that doesn't fit fails here, not halfway through a call.
      auto opened = SystemLibrary::open(place.c_str());
      if (opened) {
        library = loaded.emplace(name, std::move(*opened)).first;
        break;
      }
      // Only the last failure is reported; it stays empty when no file existed.
      tried = opened.error();
    }
    if (library == loaded.end())
      return std::unexpected(tried.empty() ? fmt::format("lib{}.so isn't installed beside the program.", name)
                                           : fmt::format("lib{}.so doesn't load: {}.", name, tried));
  }
  void* found = nullptr;
  library->second.find(found, symbol);
  if (found) return found;
  return std::unexpected(fmt::format("lib{}.so has no {}.", name, symbol));
}

}  // namespace quarnel
