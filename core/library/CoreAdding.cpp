/*
 * Works out what adding a library core would do to a project and returns it as a plan, without
 * writing anything itself. plan() gathers the core's dependencies, sets aside those the project
 * has, and checks the rest for device fit, module names and file conflicts, in that order,
 * stopping at the first refusal. The texts to write then decide which source and testbench
 * patterns the project needs. Existing files are seen only through the caller's ExistingText
 * callback.
 */
#include "library/CoreAdding.hpp"

#include "devices/DeviceDatabase.hpp"
#include "library/SPDXLicence.hpp"
#include "project/PathGlob.hpp"
#include "support/ListText.hpp"
#include "support/TextCompare.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <ranges>
#include <set>

namespace quarnel {
namespace {

using Refusal = CoreAdding::Refusal;

std::unexpected<Refusal> refuse(auto reason) { return std::unexpected(Refusal{std::move(reason)}); }

// Header files (vh, svh) do not count, so they never cause a source pattern to be added.
bool isVerilogFile(std::string_view path) {
  const auto extension = PackLoader::lowerExtension(path);
  return extension == "v" || extension == "sv";
}

/// The written paths under the folder that the project lists as sources
/// or testbenches, ascending.
std::vector<std::string> listedPaths(const std::map<std::string, std::string>& writes, std::string_view folder) {
  std::vector<std::string> paths;
  // The map's keys are sorted, which gives the ascending order.
  for (const auto& path : writes | std::views::keys)
    if (path.starts_with(folder) && isVerilogFile(path)) paths.push_back(path);
  return paths;
}

// Patterns already present are not repeated, and the existing order is kept.
void appendMissing(std::vector<std::string>& patterns, std::initializer_list<const char*> wanted) {
  for (const char* pattern : wanted)
    if (std::ranges::find(patterns, pattern) == patterns.end()) patterns.emplace_back(pattern);
}

/// Step 8: the cores list, the source patterns and the testbench patterns.
Project changedProject(const Project& project, const std::vector<LibraryCore>& added,
                       const std::map<std::string, std::string>& writes) {
  Project changed = project;
  // A project without a cores list gets an empty one first.
  auto& cores = changed.cores ? *changed.cores : changed.cores.emplace();
  for (const auto& core : added)
    cores.push_back({core.manifest.id, core.packID, core.manifest.version, core.manifest.licence});
  // The broad patterns are added only when some new source is matched by none of the project's
  // own. With no new sources, patternsCover() is true and nothing changes.
  if (const auto sources = listedPaths(writes, "src/lib/"); !CoreAdding::patternsCover(sources, changed.sources))
    appendMissing(changed.sources, {"src/lib/**/*.v", "src/lib/**/*.sv"});
  const auto testbenches = listedPaths(writes, "sim/lib/");
  // Without testbenches the simulation settings stay as they are, even when absent.
  if (testbenches.empty()) return changed;
  auto simulation = changed.simulation.value_or(SimulationSettings{"iverilog", {"sim/*_tb.v", "sim/*_tb.sv"}, {}});
  if (!CoreAdding::patternsCover(testbenches, simulation.testbenches))
    appendMissing(simulation.testbenches, {"sim/lib/**/*_tb.v", "sim/lib/**/*_tb.sv"});
  // Catches testbenches outside the naming pattern: sim/lib/uart/check.v does not end in _tb.v, so
  // unless another pattern matches it, it is listed by its own path.
  for (const auto& path : testbenches)
    if (!PathGlob::matchesAny(simulation.testbenches, path)) simulation.testbenches.push_back(path);
  changed.simulation = std::move(simulation);
  return changed;
}

// A manifest that names no families fits every target.
std::optional<Refusal> wrongFamily(const LibraryCore& core, const DeviceTarget& target) {
  if (const auto& families = core.manifest.requiresFamilies;
      families && std::ranges::find(*families, target.family) == families->end())
    return Refusal{Refusal::WrongFamily{core.id(), *families, target.family}};
  return std::nullopt;
}

std::optional<Refusal> wrongDevice(const LibraryCore& core, const DeviceTarget& target) {
  // The target's name is lower-cased but the manifest's entries are not, so those must already be
  // lower case to match.
  if (const auto& devices = core.manifest.requiresDevices;
      devices && std::ranges::find(*devices, asciiLower(target.device)) == devices->end())
    return Refusal{Refusal::WrongDevice{core.id(), *devices, target.device}};
  return std::nullopt;
}

// Two passes, so a wrong family in any added core is reported before a wrong device in another.
std::optional<Refusal> suitability(const std::vector<LibraryCore>& added, const DeviceTarget& target) {
  for (const auto& core : added)
    if (auto refusal = wrongFamily(core, target)) return refusal;
  for (const auto& core : added)
    if (auto refusal = wrongDevice(core, target)) return refusal;
  return std::nullopt;
}

// Checks each module first against the cores being added together, then against the files that
// define it in the project.
std::optional<Refusal> moduleCollision(const std::vector<LibraryCore>& added,
                                       const std::map<std::string, std::vector<std::string>>& modules) {
  std::map<std::string, std::string> claims;
  for (const auto& core : added) {
    const auto source = "src/lib/" + core.id() + "/", testbench = "sim/lib/" + core.id() + "/";
    for (const auto& module : core.modules) {
      // emplace() fails when a core earlier in the list has claimed the name, and `claim` then
      // points at that core.
      if (const auto [claim, fresh] = claims.emplace(module, core.id()); !fresh)
        return Refusal{Refusal::ModuleCollision{module, core.id(), "core " + claim->second}};
      const auto found = modules.find(module);
      if (found == modules.end()) continue;
      auto paths = found->second;
      // Sorted so that the path named in the refusal does not depend on the order the caller
      // supplied.
      std::ranges::sort(paths);
      // Definitions inside the core's own two folders are no collision; plannedWrites() compares
      // the text of the files it would write there.
      for (const auto& path : paths)
        if (!path.starts_with(source) && !path.starts_with(testbench))
          return Refusal{Refusal::ModuleCollision{module, core.id(), path}};
    }
  }
  return std::nullopt;
}

// A file that already holds exactly the planned text is no conflict, while a differing or
// unreadable one is. The text includes the header comment for headed files, so a Verilog file left
// by another version of the core conflicts even if its body is the same.
std::expected<std::map<std::string, std::string>, Refusal> plannedWrites(const std::vector<LibraryCore>& added,
                                                                         const CoreAdding::ExistingText& existing) {
  std::map<std::string, std::string> writes;
  for (const auto& core : added)
    for (auto& [path, text] : CoreAdding::projectFiles(core)) {
      const auto now = existing(path);
      if (std::holds_alternative<CoreAdding::Unreadable>(now) ||
          (std::holds_alternative<std::string>(now) && std::get<std::string>(now) != text))
        return refuse(Refusal::FileConflict{path});
      writes.insert_or_assign(path, std::move(text));
    }
  return writes;
}

// Every licence kind other than public domain and permissive asks for confirmation, including any
// kind added later.
bool needsConsent(const LibraryCore& core) {
  const auto kind = SPDXLicence::kindOf(core.manifest.licence).kind;
  return kind != SPDXLicence::Kind::publicDomain && kind != SPDXLicence::Kind::permissive;
}

// Falls back to the raw family id when the database is unavailable or does not know the family, so
// a message can still be built.
std::string familyName(const std::string& family) {
  const auto& database = DeviceDatabase::shared();
  const auto* descriptor = database ? database->familyWithID(family) : nullptr;
  return descriptor ? descriptor->displayName : family;
}

}  // namespace

std::optional<CoreAdding::Refusal> CoreAdding::placementRefusal(const LibraryCore& core, const DeviceTarget& target) {
  if (auto refusal = wrongFamily(core, target)) return refusal;
  return wrongDevice(core, target);
}

// Maps a path in the pack to its place in the project. For core uart, rtl/fifo/sync.v becomes
// src/lib/uart/fifo/sync.v, tb/uart_tb.v becomes sim/lib/uart/uart_tb.v and a top-level LICENSE
// becomes src/lib/uart/LICENSE. A file in any other folder, such as docs/notes.md, has no place
// and is left out.
std::optional<std::string> CoreAdding::destinationPath(std::string_view path, std::string_view id) {
  const std::string core(id);
  if (path.starts_with("rtl/")) return "src/lib/" + core + "/" + std::string(path.substr(4));
  if (path.starts_with("tb/")) return "sim/lib/" + core + "/" + std::string(path.substr(3));
  if (path.find('/') != std::string_view::npos) return std::nullopt;
  return "src/lib/" + core + "/" + std::string(path);
}

// plannedWrites() compares this text with what is on disk, so a change of wording makes files
// added earlier count as different.
std::string CoreAdding::headerComment(const LibraryCore& core) {
  const auto& m = core.manifest;
  return fmt::format(
      "// Quarnel library core {} {} (pack {}), licence {}.\n"
      "// Updating the core in Quarnel shows a diff before it replaces this file.\n",
      m.id, m.version, core.packID, m.licence);
}

std::map<std::string, std::string> CoreAdding::projectFiles(const LibraryCore& core) {
  // Only these types get the header, because `//` starts a comment in them; everything else is
  // copied unchanged.
  static const std::set<std::string, std::less<>> headed = {"v", "sv", "vh", "svh"};
  std::map<std::string, std::string> files;
  const auto header = headerComment(core);
  for (const auto& [path, text] : core.files)
    if (auto destination = destinationPath(path, core.id()))
      files.emplace(std::move(*destination),
                    headed.contains(PackLoader::lowerExtension(path)) ? header + text : text);
  return files;
}

// True when each path is matched by at least one pattern. Patterns that PathGlob cannot parse are
// skipped, and an empty path list counts as covered.
bool CoreAdding::patternsCover(const std::vector<std::string>& paths, const std::vector<std::string>& patterns) {
  std::vector<PathGlob> globs;
  for (const auto& pattern : patterns)
    if (auto glob = PathGlob::make(pattern)) globs.push_back(std::move(*glob));
  return std::ranges::all_of(paths, [&](const std::string& path) {
    return std::ranges::any_of(globs, [&](const PathGlob& glob) { return glob.match(path); });
  });
}

std::expected<CoreAdding::Plan, Refusal> CoreAdding::plan(
    const LibraryCore& core, const CoreLibrary& library, const Project& project,
    const std::map<std::string, std::vector<std::string>>& modules,
    const std::map<std::string, std::string>& parameterValues, const ExistingText& existingText,
    std::string_view clock, std::optional<double> clockMHz) {
  // Points into project.cores, which outlives this call.
  std::map<std::string, const CoreEntry*> present;
  if (project.cores)
    for (const auto& entry : *project.cores) present[entry.id] = &entry;
  // Only the requested core is refused for being present; a dependency that is already there is
  // listed in alreadyPresent and keeps its version.
  if (const auto found = present.find(core.id()); found != present.end())
    return refuse(Refusal::AlreadyAdded{core.id(), found->second->version});

  std::set<std::string> visited;
  std::vector<const LibraryCore*> closure;
  library.collectDependencies(core, visited, closure);
  Plan plan;
  for (const auto* needed : closure) {
    if (present.contains(needed->id())) plan.alreadyPresent.push_back(needed->id());
    else plan.added.push_back(*needed);
  }
  // The checks look at the added cores alone, so those already in the project are not judged
  // again.
  if (auto refusal = suitability(plan.added, project.target)) return std::unexpected(std::move(*refusal));
  if (auto refusal = moduleCollision(plan.added, modules)) return std::unexpected(std::move(*refusal));
  auto writes = plannedWrites(plan.added, existingText);
  if (!writes) return std::unexpected(std::move(writes.error()));
  plan.writes = std::move(*writes);
  // Needs plan.writes filled in, because the patterns are chosen from the written paths.
  plan.project = changedProject(project, plan.added, plan.writes);
  for (const auto& added : plan.added)
    if (needsConsent(added)) plan.needsConfirmation.push_back(added);
  // The snippet instantiates the requested core, not its dependencies.
  plan.snippet = core.instantiationText(std::nullopt, parameterValues, "", clock, clockMHz);
  return plan;
}

std::expected<CoreAdding::Plan, Refusal> CoreAdding::plan(
    const LibraryCore& core, const CoreLibrary& library, const Project& project,
    const std::map<std::string, std::vector<std::string>>& modules,
    const std::map<std::string, std::string>& parameterValues, const std::map<std::string, std::string>& existingTexts) {
  // Adapts a plain map of texts to the callback form: a path missing from the map means no file is
  // there, and Unreadable is never reported.
  return plan(core, library, project, modules, parameterValues, [&](const std::string& path) -> Existing {
    const auto found = existingTexts.find(path);
    if (found == existingTexts.end()) return std::monostate{};
    return found->second;
  });
}

std::string CoreAdding::Refusal::message() const {
  return std::visit(
      [](const auto& r) -> std::string {
        using R = std::decay_t<decltype(r)>;
        // The final else handles WrongDevice without naming it, so a new refusal reason needs its
        // own branch above it.
        if constexpr (std::is_same_v<R, AlreadyAdded>)
          return fmt::format(
              "Core “{}” is already in the project (version {}). Update it in Project Settings ▸ Libraries.", r.core,
              r.version);
        else if constexpr (std::is_same_v<R, ModuleCollision>)
          return fmt::format(
              "Core “{}” defines the module “{}”, which already exists in {}. Rename one of them first.", r.core,
              r.module, r.definedIn);
        else if constexpr (std::is_same_v<R, FileConflict>)
          return fmt::format("A different file is already at {}. Move it away, then add the core again.", r.path);
        else if constexpr (std::is_same_v<R, WrongFamily>) {
          std::vector<std::string> names;
          for (const auto& family : r.families) names.push_back(familyName(family));
          return fmt::format(
              "Core “{}” is built on another family's primitives and works only on {}, not on this project's part.",
              r.core, alternativesText(names));
        } else {
          std::vector<std::string> names;
          // Device names are matched in lower case, so they are upper-cased for display.
          for (const auto& device : r.devices) names.push_back(asciiUpper(device));
          return fmt::format(
              "Core “{}” needs blocks only some parts have and works only on {}, not on this project's part.", r.core,
              alternativesText(names));
        }
      },
      reason);
}

}  // namespace quarnel
