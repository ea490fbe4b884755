#include "tools/ToolResolver.hpp"

#include "support/Regex.hpp"
#include "tools/ToolchainStore.hpp"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

using Resolution = ToolResolver::Resolution;
using Note = ToolResolver::Note;

fs::path candidateIn(const InstalledToolchain& toolchain, std::string_view name) {
  return toolchain.folder / "bin" / name;
}

ToolResolver::Support supportOf(const std::set<std::string>& tested, const std::string& version) {
  return tested.contains(version) ? ToolResolver::Support::tested : ToolResolver::Support::untested;
}

}  // namespace

bool ToolResolver::isExecutableFile(const fs::path& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> ToolResolver::parseVersion(std::string_view text) {
  static const Regex version(R"((?:^|[\s(-])v?(\d+\.\d+(?:\.\d+)?(?:[-+][\w.+-]*)?))");
  auto match = version.search(text);
  if (!match) return std::nullopt;
  return std::string(*match->group(1));
}

const std::vector<fs::path>& ToolResolver::defaultWellKnownFolders() {
  static const std::vector<fs::path> folders = {"/opt/homebrew/bin", "/usr/local/bin",
                                                "/opt/oss-cad-suite/bin", "/usr/bin"};
  return folders;
}

ToolResolver::Resolution ToolResolver::resolve(std::string_view name, const std::optional<std::string>& pin) const {
  // The name may come from a board or pack file; it must stay one file
  // name inside the folders searched.
  if (!ToolchainStore::isPlainFolderName(name)) return {};
  const std::string toolName(name);
  auto found = [&](fs::path path, Source source, Support support, std::vector<Note> notes) {
    return Resolution{ResolvedTool{toolName, std::move(path), std::move(source), support}, std::move(notes)};
  };
  auto searchComponents = [&](const std::vector<InstalledToolchain>& list) -> std::optional<ResolvedTool> {
    for (const auto& toolchain : list) {
      auto path = candidateIn(toolchain, name);
      if (!isExecutableFile(path)) continue;
      const auto& record = toolchain.record;
      auto tested = testedComponents.find(record.package);
      const bool isTested = tested != testedComponents.end() && tested->second.contains(record.version);
      return ResolvedTool{toolName, path, Source{Source::Component{record.package, record.version}},
                          isTested ? Support::tested : Support::untested};
    }
    return std::nullopt;
  };

  const auto override = overrides.find(toolName);
  const bool hasOverride = override != overrides.end();
  const bool overrideWorks = hasOverride && isExecutableFile(override->second);
  if (!overrideWorks) {
    if (auto addon = searchComponents(addons)) {
      std::vector<Note> notes;
      if (hasOverride) notes.push_back(Note{Note::OverrideNotExecutable{override->second}});
      return Resolution{std::move(addon), std::move(notes)};
    }
  }

  std::vector<Note> notes;
  if (pin) {
    auto it = std::ranges::find_if(managed, [&](const auto& t) { return t.record.version == *pin; });
    if (it != managed.end()) {
      if (auto path = candidateIn(*it, name); isExecutableFile(path))
        return found(path, Source{Source::Managed{it->record.version}}, supportOf(testedVersions, *pin), {});
    } else {
      notes.push_back(Note{Note::PinnedNotInstalled{*pin}});
    }
  }

  if (hasOverride) {
    if (overrideWorks) return found(override->second, Source{Source::Override{}}, Support::external, notes);
    notes.push_back(Note{Note::OverrideNotExecutable{override->second}});
  }

  std::vector<const InstalledToolchain*> others;
  for (const auto& toolchain : managed)
    if (!pin || toolchain.record.version != *pin) others.push_back(&toolchain);
  std::ranges::stable_sort(others, [&](const InstalledToolchain* a, const InstalledToolchain* b) {
    const auto& va = a->record.version;
    const auto& vb = b->record.version;
    if (recommendedVersion && (va == *recommendedVersion) != (vb == *recommendedVersion))
      return va == *recommendedVersion;
    return vb < va;
  });
  for (const auto* toolchain : others)
    if (auto path = candidateIn(*toolchain, name); isExecutableFile(path))
      return found(path, Source{Source::Managed{toolchain->record.version}},
                   supportOf(testedVersions, toolchain->record.version), notes);

  if (auto component = searchComponents(components)) return Resolution{std::move(component), notes};

  for (const auto& folder : wellKnownFolders)
    if (auto path = folder / name; isExecutableFile(path))
      return found(path, Source{Source::WellKnown{}}, Support::external, notes);
  for (const auto& folder : pathFolders)
    if (auto path = folder / name; isExecutableFile(path))
      return found(path, Source{Source::Path{}}, Support::external, notes);
  return Resolution{std::nullopt, notes};
}

}  // namespace quarnel
