#include "library/CoreLibrary.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace quarnel {
namespace {

std::vector<std::string> pieces(std::string_view path) {
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    if (end > start) result.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

bool areFamilyVariants(const std::vector<const LibraryCore*>& owners) {
  std::set<std::string> bases;
  std::set<std::string> families;
  std::size_t familyCount = 0;
  for (const auto* core : owners) {
    bases.insert(core->manifest.variantOf.value_or(core->manifest.id));
    if (!core->manifest.requiresFamilies) return false;
    familyCount += core->manifest.requiresFamilies->size();
    families.insert(core->manifest.requiresFamilies->begin(), core->manifest.requiresFamilies->end());
  }
  return bases.size() == 1 && families.size() == familyCount;
}

}  // namespace

std::expected<std::vector<LibraryCore>, LibraryCore::Failure> CoreLibrary::loadPackCores(const Pack& pack) {
  std::vector<LibraryCore> cores;
  for (const auto& [path, bytes] : pack.contents) {
    const auto parts = pieces(path);
    if (parts.size() != 3 || parts[0] != "cores" || parts[2] != "core.json") continue;
    auto core = LibraryCore::load(parts[1], path, pack);
    if (!core) return std::unexpected(core.error());
    cores.push_back(std::move(*core));
  }
  std::map<std::string, std::vector<const LibraryCore*>> owners;
  for (const auto& core : cores)
    for (const auto& module : core.modules) owners[module].push_back(&core);
  for (const auto& [module, list] : owners) {
    if (list.size() < 2 || areFamilyVariants(list)) continue;
    std::vector<std::string> ids;
    for (const auto* core : list) ids.push_back(core->id());
    std::ranges::sort(ids);
    return std::unexpected(LibraryCore::Failure{LibraryCore::Failure::DuplicateModule{module, std::move(ids)}});
  }
  std::ranges::sort(cores, {}, [](const LibraryCore& core) { return core.manifest.id; });
  return cores;
}

}  // namespace quarnel
