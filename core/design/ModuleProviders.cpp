/*
 * Collects, for each module name found by parsing the given texts, the files that declare it, then
 * sorts each list and drops repeats.
 */
#include "design/ModuleProviders.hpp"

#include "design/VerilogStructure.hpp"

namespace quarnel {

std::map<std::string, std::vector<std::string>> ModuleProviders::declaringFiles(const std::vector<Source>& sources) {
  std::map<std::string, std::vector<std::string>> files;
  for (const auto& source : sources)
    for (const auto& module : VerilogStructure::parseText(std::string_view(source.text)).modules)
      files[module.name].push_back(source.file);
  for (auto& [module, names] : files) {
    std::ranges::sort(names);
    // std::unique removes only neighbours, so the sort must come first.
    names.erase(std::unique(names.begin(), names.end()), names.end());
  }
  return files;
}

}  // namespace quarnel
