#pragma once
// Where a module that the design instantiates but no source declares can
// come from: files of the folder that the build doesn't read, and library
// cores. Both lookups are pure and may run on any thread.

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct ModuleProviders {
  /// A file's name as the caller shows it and adds it later (the workspace
  /// passes a project-relative path), with its text.
  struct Source {
    std::string file;
    std::string text;
    friend bool operator==(const Source&, const Source&) = default;
  };

  /// For every module the texts declare, the names of the files that
  /// declare it, each once, in ascending order. Protected and incomplete
  /// texts count like any other.
  static std::map<std::string, std::vector<std::string>> declaringFiles(const std::vector<Source>& sources);

  /// The cores whose `modules` list names `module` exactly: the one whose
  /// `manifest.id` is the module's name first, the others by id. `Core` is
  /// any record with those two members, such as LibraryCore.
  template <class Core>
  static std::vector<Core> coresProviding(std::string_view module, const std::vector<Core>& cores) {
    std::vector<Core> found;
    for (const auto& core : cores)
      if (std::ranges::find(core.modules, module) != core.modules.end()) found.push_back(core);
    std::ranges::stable_sort(found, [module](const Core& a, const Core& b) {
      const bool aNamed = a.manifest.id == module, bNamed = b.manifest.id == module;
      if (aNamed != bNamed) return aNamed;
      return a.manifest.id < b.manifest.id;
    });
    return found;
  }
};

}  // namespace quarnel
