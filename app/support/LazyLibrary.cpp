#include "support/LazyLibrary.hpp"

#include <QLibrary>

#include <fmt/format.h>

#include <map>
#include <memory>
#include <mutex>

namespace quarnel {

namespace fs = std::filesystem;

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
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<QLibrary>> loaded;
  std::lock_guard lock(mutex);
  auto& library = loaded[name];
  if (!library) {
    std::string tried;
    for (const auto& place : places(name)) {
      std::error_code error;
      if (!fs::exists(place, error)) continue;
      auto candidate = std::make_unique<QLibrary>(QString::fromStdString(place.string()));
      // Every symbol now: a library that doesn't fit fails here, not halfway through a call.
      candidate->setLoadHints(QLibrary::ResolveAllSymbolsHint);
      if (candidate->load()) {
        library = std::move(candidate);
        break;
      }
      tried = candidate->errorString().toStdString();
    }
    if (!library) {
      loaded.erase(name);
      return std::unexpected(tried.empty() ? fmt::format("lib{}.so isn't installed beside the program.", name)
                                           : fmt::format("lib{}.so doesn't load: {}.", name, tried));
    }
  }
  if (auto* found = reinterpret_cast<void*>(library->resolve(symbol))) return found;
  return std::unexpected(fmt::format("lib{}.so has no {}.", name, symbol));
}

}  // namespace quarnel
