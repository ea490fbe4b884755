/*
 * Turns packs into a library of cores and answers lookups on it. `load` reads the packs; `build`
 * gathers their cores through `loadPackCores`, drops those with unmet dependencies and sorts the
 * rest. The result keeps two views: `cores` has one usable core per id, while `versions` also has
 * replaced and dropped copies and those of earlier packs. Lookups by family and dependency work on
 * `cores`; `versions` serves the lookup with a version, which `projectManifests` tries first.
 */
#include "library/CoreLibrary.hpp"

#include "support/TextCompare.hpp"
#include "support/TextLines.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace quarnel {
namespace {

// A core without a family list suits every family.
bool suits(const LibraryCore& core, std::string_view family) {
  const auto& families = core.manifest.requiresFamilies;
  return !families || std::ranges::find(*families, family) != families->end();
}

// Several cores may declare the same module if they share one base id and no family is claimed
// twice, so at most one of them suits a given family. The sum of the list sizes must equal the
// number of distinct families: {A, B} and {C} give 3 and 3 and pass, {A, B} and {B} give 3 and 2
// and fail.
bool areFamilyVariants(const std::vector<const LibraryCore*>& owners) {
  std::set<std::string> bases;
  std::set<std::string> families;
  std::size_t familyCount = 0;
  for (const auto* core : owners) {
    bases.insert(core->manifest.variantOf.value_or(core->manifest.id));
    // A core without a list suits every family and would overlap with the other owners.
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
    const auto parts = splitPieces(path, '/');
    // Only a manifest directly in a core's folder counts: "cores/uart/core.json" has three parts,
    // "cores/uart/rtl/core.json" has four and is passed over.
    if (parts.size() != 3 || parts[0] != "cores" || parts[2] != "core.json") continue;
    auto core = LibraryCore::load(parts[1], path, pack);
    // One core that fails to load fails the whole pack.
    if (!core) return std::unexpected(core.error());
    cores.push_back(std::move(*core));
  }
  // The pointers lead into `cores`, so the map is filled once the vector is complete and used up
  // before the sort below moves the elements.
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

std::optional<CoreLibrary> CoreLibrary::load(const PackLocations& locations, std::stop_token stop) {
  auto loaded = PackLoader::loadPacks(locations);
  if (stop.stop_requested()) return std::nullopt;
  std::vector<Problem> problems;
  for (auto& problem : loaded.problems)
    problems.push_back({Problem::PackFailed{std::move(problem.location), std::move(problem.failure)}});
  std::vector<Pack> packs;
  for (auto& entry : loaded.packs) packs.push_back(std::move(entry.pack));
  // Must run before the packs are moved into `earlier` below.
  auto library = build(packs, std::move(problems), stop);
  if (stop.stop_requested()) return std::nullopt;
  // Earlier versions of installed packs stay on disk after an update. Their
  // cores join `versions` only, so that an update of a project's core knows
  // what the recorded version wrote; they raise no problems of their own.
  std::vector<Pack> earlier;
  if (locations.installedPacks)
    for (const auto& folder : PackLoader::earlierVersions(*locations.installedPacks))
      if (auto pack = PackLoader::load(folder); pack && pack->manifest.type == PackType::library && loadPackCores(*pack))
        earlier.push_back(std::move(*pack));
  if (!earlier.empty()) {
    // The current packs go behind the earlier ones, because the lookup with a version searches
    // from the back: when both hold the same version of a core, the current copy wins.
    earlier.insert(earlier.end(), std::make_move_iterator(packs.begin()), std::make_move_iterator(packs.end()));
    // The cores and problems of this second build are dropped; `library` keeps those of the
    // current packs alone.
    library.versions = build(earlier, {}, stop).versions;
    if (stop.stop_requested()) return std::nullopt;
  }
  return library;
}

CoreLibrary CoreLibrary::build(const std::vector<Pack>& packs, std::vector<Problem> packProblems,
                               std::stop_token stop) {
  CoreLibrary library;
  library.problems = std::move(packProblems);
  std::map<std::string, LibraryCore> current;
  for (const auto& pack : packs) {
    // Leaves a partial library, which `load` discards when it checks the token after the call.
    if (stop.stop_requested()) break;
    if (pack.manifest.type != PackType::library) continue;
    auto cores = loadPackCores(pack);
    if (!cores) {
      library.problems.push_back({Problem::CoreFailed{pack.manifest.id, cores.error()}});
      continue;
    }
    for (auto& core : *cores) {
      library.versions[core.id()].push_back(core);
      // A later pack replaces a core of the same id here, while `versions` keeps both. The move
      // has to follow the copy above.
      current.insert_or_assign(core.id(), std::move(core));
    }
  }
  // Dropping a core can leave another without its dependency, so passes repeat until one removes
  // nothing. If a needs b and b needs a missing c, the first pass keeps a and drops b, the second
  // drops a, the third ends the loop. Cores that need each other in a circle stay.
  for (bool removed = true; removed;) {
    removed = false;
    for (auto it = current.begin(); it != current.end();) {
      const auto& dependencies = it->second.manifest.dependencies.value_or(std::vector<std::string>{});
      const auto missing = std::ranges::find_if(dependencies, [&](const auto& id) { return !current.contains(id); });
      if (missing == dependencies.end()) {
        ++it;
        continue;
      }
      library.problems.push_back({Problem::MissingDependency{it->first, *missing}});
      it = current.erase(it);
      removed = true;
    }
  }
  for (auto& [id, core] : current) library.cores.push_back(std::move(core));
  std::ranges::stable_sort(library.cores, [](const LibraryCore& a, const LibraryCore& b) {
    const int byName = naturalCompare(a.manifest.name, b.manifest.name);
    // Equal names fall back to the id, which gives a fixed order.
    return byName != 0 ? byName < 0 : a.id() < b.id();
  });
  return library;
}

// The pointer leads into `cores` and holds only as long as that vector isn't changed.
const LibraryCore* CoreLibrary::core(std::string_view id) const {
  const auto it = std::ranges::find(cores, id, &LibraryCore::id);
  return it == cores.end() ? nullptr : &*it;
}

const LibraryCore* CoreLibrary::core(std::string_view id, std::string_view version) const {
  const auto list = versions.find(std::string(id));
  if (list == versions.end()) return nullptr;
  for (auto it = list->second.rbegin(); it != list->second.rend(); ++it)
    if (it->manifest.version == version) return &*it;
  return nullptr;
}

std::vector<CoreManifest> CoreLibrary::projectManifests(const Project& project) const {
  std::vector<CoreManifest> manifests;
  for (const auto& entry : project.cores.value_or(std::vector<CoreEntry>{})) {
    const auto* taken = core(entry.id, entry.version);
    // When the recorded version is gone, the current core stands in; an id unknown to both is left
    // out, so the result can be shorter than the project's list.
    if (!taken) taken = core(entry.id);
    if (taken) manifests.push_back(taken->manifest);
  }
  return manifests;
}

// The base wins if it suits the family, then the first variant in list order that does. With no
// match the unsuitable base comes back, so callers must test the family themselves, as
// `unsuitableCores` does; null means an unknown id.
const LibraryCore* CoreLibrary::coreForFamily(std::string_view id, std::string_view family) const {
  const LibraryCore* base = core(id);
  if (!base || suits(*base, family)) return base;
  for (const auto& candidate : cores)
    if (candidate.manifest.variantOf == id && suits(candidate, family)) return &candidate;
  return base;
}

// Absent both for an unknown id and for a base without a list, which suits every family. Otherwise
// the base's families come first, followed by those of its variants.
std::optional<std::vector<std::string>> CoreLibrary::families(std::string_view id) const {
  const LibraryCore* base = core(id);
  if (!base || !base->manifest.requiresFamilies) return std::nullopt;
  std::vector<std::string> result = *base->manifest.requiresFamilies;
  for (const auto& candidate : cores)
    if (candidate.manifest.variantOf == id && candidate.manifest.requiresFamilies)
      std::ranges::copy(*candidate.manifest.requiresFamilies, std::back_inserter(result));
  return result;
}

void CoreLibrary::collectDependencies(const LibraryCore& start, std::set<std::string>& visited,
                                      std::vector<const LibraryCore*>& into) const {
  // Marked before its dependencies are visited, so a circle of cores ends here instead of
  // recursing forever.
  if (!visited.insert(start.id()).second) return;
  for (const auto& id : start.manifest.dependencies.value_or(std::vector<std::string>{}))
    if (const auto* dependency = core(id)) collectDependencies(*dependency, visited, into);
  // Added after its dependencies: if a needs b and c, and b needs c, the order is c, b, a.
  into.push_back(&start);
}

// Unknown ids aren't reported, since no core is found to judge.
std::vector<std::string> CoreLibrary::unsuitableCores(const std::vector<std::string>& ids,
                                                      std::string_view family) const {
  std::vector<std::string> result;
  for (const auto& id : ids)
    if (const auto* best = coreForFamily(id, family); best && !suits(*best, family)) result.push_back(id);
  return result;
}

std::map<std::string, const LibraryCore*> CoreLibrary::updates(const std::vector<CoreEntry>& entries) const {
  std::map<std::string, const LibraryCore*> result;
  // Only a strictly higher version counts, so a project that is level with the library or ahead of
  // it gets no entry.
  for (const auto& entry : entries)
    if (const auto* current = core(entry.id); current && numericCompare(current->manifest.version, entry.version) > 0)
      result[entry.id] = current;
  return result;
}

}  // namespace quarnel
