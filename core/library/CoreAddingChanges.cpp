/*
 * Plans the update and the removal of a project's core from texts and paths the caller has already
 * gathered; nothing here reads or writes the disk. Both plans rest on `localEdits`, which compares
 * the disk texts with what the installed version generates, and whose absent result means that
 * edits can't be told. `updatePlan` sets the new version's files against the disk, path by path.
 * `removePlan` filters candidate paths and takes the edits as an argument instead of computing
 * them.
 */
#include "library/CoreAdding.hpp"

#include <algorithm>
#include <ranges>
#include <set>

namespace quarnel {
namespace {

// Null for a path that isn't in the map as well as for an entry without text, so missing and
// unreadable look the same here; `isUnreadable` tells them apart.
const std::string* textOf(const std::map<std::string, CoreAdding::Existing>& onDisk, const std::string& path) {
  const auto found = onDisk.find(path);
  return found == onDisk.end() ? nullptr : std::get_if<std::string>(&found->second);
}

bool isUnreadable(const std::map<std::string, CoreAdding::Existing>& onDisk, const std::string& path) {
  const auto found = onDisk.find(path);
  return found != onDisk.end() && std::holds_alternative<CoreAdding::Unreadable>(found->second);
}

std::optional<std::string> maybeText(const std::string* text) { return text ? std::optional(*text) : std::nullopt; }

}  // namespace

std::optional<std::vector<std::string>> CoreAdding::localEdits(const LibraryCore* installed,
                                                               const std::map<std::string, Existing>& onDisk) {
  if (!installed) return std::nullopt;
  std::vector<std::string> edited;
  for (const auto& [path, text] : projectFiles(*installed)) {
    const auto* now = textOf(onDisk, path);
    // The paths come out ascending because `projectFiles` returns a map; the binary searches in
    // `trashed` and `removePlan` depend on that order.
    if (!now || *now != text) edited.push_back(path);
  }
  return edited;
}

std::vector<std::string> CoreAdding::UpdatePlan::trashed() const {
  std::vector<std::string> paths;
  for (const auto& change : changes)
    if (change.old && (!localEdits || std::ranges::binary_search(*localEdits, change.path)))
      paths.push_back(change.path);
  return paths;
}

std::optional<CoreAdding::UpdatePlan> CoreAdding::updatePlan(const LibraryCore& core, const Project& project,
                                                             const LibraryCore* installed,
                                                             const std::map<std::string, Existing>& onDisk) {
  const auto& entries = project.cores.value_or(std::vector<CoreEntry>{});
  const auto entry = std::ranges::find(entries, core.id(), &CoreEntry::id);
  if (entry == entries.end()) return std::nullopt;

  UpdatePlan plan{core, *entry, {}, localEdits(installed, onDisk), {}, project, {}};
  const auto newFiles = projectFiles(core);
  const auto installedFiles = installed ? projectFiles(*installed) : std::map<std::string, std::string>{};
  std::set<std::string> paths;
  for (const auto& path : newFiles | std::views::keys) paths.insert(path);
  for (const auto& path : onDisk | std::views::keys) paths.insert(path);
  for (const auto& path : paths) {
    // Comes before the comparison because `textOf` would pass an unreadable file off as missing,
    // and the plan would then try to create it.
    if (isUnreadable(onDisk, path)) {
      plan.unreadable.push_back(path);
      continue;
    }
    const auto old = maybeText(textOf(onDisk, path));
    const auto found = newFiles.find(path);
    const auto fresh = found == newFiles.end() ? std::nullopt : std::optional(found->second);
    // This also drops a path that is missing on disk and unknown to the new version, where both
    // sides are absent.
    if (old == fresh) continue;
    // A file that neither version brought isn't the core's and stays. Without the installed
    // version that can't be told, so the file is planned for removal, and `trashed` names it
    // because `localEdits` is absent too.
    if (!fresh && installed && !installedFiles.contains(path)) continue;
    plan.changes.push_back({path, old, fresh});
  }
  for (const auto& dependency : core.manifest.dependencies.value_or(std::vector<std::string>{}))
    if (std::ranges::find(entries, dependency, &CoreEntry::id) == entries.end())
      plan.missingDependencies.push_back(dependency);
  // `entries` has the same order as the list in the plan's project, so the position found there is
  // valid here.
  auto& changed = (*plan.project.cores)[std::size_t(entry - entries.begin())];
  changed = {core.id(), core.packID, core.manifest.version, core.manifest.licence};
  return plan;
}

CoreAdding::RemovePlan CoreAdding::removePlan(std::string_view id, const Project& project,
                                              const std::vector<LibraryCore>& cores,
                                              const std::vector<std::string>& candidates,
                                              const std::optional<std::vector<std::string>>& localEdits) {
  RemovePlan plan{{}, project, {}};
  if (plan.project.cores) {
    std::erase_if(*plan.project.cores, [&](const CoreEntry& entry) { return entry.id == id; });
    // Taking out the last core leaves the list absent, not empty.
    if (plan.project.cores->empty()) plan.project.cores.reset();
  }
  for (const auto& entry : project.cores.value_or(std::vector<CoreEntry>{})) {
    if (entry.id == id) continue;
    const auto core = std::ranges::find(cores, entry.id, &LibraryCore::id);
    // A core the library doesn't know has no manifest to ask, so it can't be reported as needing
    // this one.
    if (core == cores.end()) continue;
    const auto needs = core->manifest.dependencies.value_or(std::vector<std::string>{});
    if (std::ranges::find(needs, id) != needs.end()) plan.neededBy.push_back(entry.id);
  }
  // The closing slash keeps ids with a common start apart: removing "uart" doesn't match
  // "src/lib/uart2/a.v".
  const auto source = "src/lib/" + std::string(id) + "/", testbench = "sim/lib/" + std::string(id) + "/";
  for (const auto& path : candidates)
    if (path.starts_with(source) || path.starts_with(testbench)) plan.deletes.push_back(path);
  std::ranges::sort(plan.deletes);
  for (const auto& path : plan.deletes)
    if (!localEdits || std::ranges::binary_search(*localEdits, path)) plan.trashed.push_back(path);
  return plan;
}

}  // namespace quarnel
