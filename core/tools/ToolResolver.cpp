/*
 * Turns a tool name into an executable's path by trying the sources in a fixed order and stopping
 * at the first file that can be run. resolve() drives it: it checks the name, then asks a
 * short-lived Search, which borrows the resolver's lists, for one source after another. Finds in
 * toolchains and components are judged by their recorded version, finds elsewhere by the output
 * the caller has put into `versions`, since nothing is run here. isVersionPending() tells when
 * such output could still change the verdict.
 */
#include "tools/ToolResolver.hpp"

#include "support/Regex.hpp"
#include "tools/Tool.hpp"
#include "tools/ToolchainStore.hpp"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnel {

std::string ToolResolver::NotFound::message() const {
  // The OSS CAD Suite doesn't carry openXC7's tools, so installing it would not help.
  if (const auto known = toolNamed(tool); known && !isInOSSCADSuite(*known))
    return tool + " isn't installed. It comes with openXC7: choose it in Settings \u25B8 Toolchains \u25B8 openXC7.";
  // Names that toolNamed() doesn't know end here as well.
  return tool + " isn't installed. Install the toolchain in Settings \u25B8 Toolchains.";
}

namespace fs = std::filesystem;

namespace {

using Note = ToolResolver::Note;
using ResolvedTool = ToolResolver::ResolvedTool;
using Source = ToolResolver::Source;
using Support = ToolResolver::Support;

// An absolute name would replace the folder in this join, so resolve() checks the name before any
// search.
fs::path candidateIn(const InstalledToolchain& toolchain, std::string_view name) {
  return toolchain.folder / "bin" / name;
}

ToolResolver::Support supportOf(const std::set<std::string>& tested, const std::string& version) {
  return tested.contains(version) ? ToolResolver::Support::tested : ToolResolver::Support::untested;
}

}  // namespace

bool ToolResolver::isExecutableFile(const fs::path& path) {
  struct stat info;
  // Folders commonly carry the execute bit too, so X_OK alone would let them through. A dangling
  // link already fails at stat.
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> ToolResolver::parseVersion(std::string_view text) {
  // The number must open the text or follow white space, "(" or "-", so the 40 in "nextpnr-ice40"
  // is passed over while "nextpnr-0.4-1+b1" gives "0.4-1+b1". At least two dotted parts are
  // needed, a leading v is dropped, and the first match wins.
  static const Regex version(R"((?:^|[\s(-])v?(\d+\.\d+(?:\.\d+)?(?:[-+][\w.+-]*)?))");
  auto match = version.search(text);
  if (!match) return std::nullopt;
  return std::string(*match->group(1));
}

// outside() compares these with releaseOf(), so they must be bare releases and match exactly:
// "0.23" doesn't cover "0.23.1". The empty list of icepack works because a tool without a version
// option is accepted by name alone.
const std::vector<ToolResolver::TestedBuild>& ToolResolver::testedOutsideBuilds() {
  // The versions Debian 12 ships, which the real-tool tests build, simulate,
  // lint and program with.
  static const std::vector<TestedBuild> builds{
      {"yosys", {"0.23"}},          {"nextpnr-ice40", {"0.4"}}, {"icepack", {}},
      {"iverilog", {"11.0"}},       {"vvp", {"11.0"}},          {"verilator", {"5.006"}},
      {"openFPGALoader", {"0.10.0"}},
  };
  return builds;
}

std::string ToolResolver::releaseOf(std::string_view version) {
  // Without a suffix `end` is npos and substr keeps the whole text. "0.47+61" gives "0.47"; text
  // that doesn't start with a digit or dot gives an empty release.
  const auto end = version.find_first_not_of("0123456789.");
  std::string_view release = version.substr(0, end);
  while (release.ends_with('.')) release.remove_suffix(1);
  return std::string(release);
}

// Only an external verdict can still change, and only for a known tool with a version option; for
// others there is nothing to ask.
bool ToolResolver::ResolvedTool::isVersionPending() const {
  if (support != Support::external || version) return false;
  const auto tool = toolNamed(name);
  return tool && versionOption(*tool);
}

const std::vector<fs::path>& ToolResolver::defaultWellKnownFolders() {
  static const std::vector<fs::path> folders = {"/opt/homebrew/bin", "/usr/local/bin",
                                                "/opt/oss-cad-suite/bin", "/usr/bin"};
  return folders;
}

namespace {

// One resolution in progress: the name asked for and the notes so far.
class Search {
 public:
  Search(const ToolResolver& resolver, std::string_view name) : r_(resolver), name_(name) {}

  // The first toolchain in the list holding an executable of this name wins, even if a later one
  // is tested. A package without an entry in `testedComponents` counts as untested.
  std::optional<ResolvedTool> inComponents(const std::vector<InstalledToolchain>& list) const {
    for (const auto& toolchain : list) {
      auto path = candidateIn(toolchain, name_);
      if (!ToolResolver::isExecutableFile(path)) continue;
      const auto& record = toolchain.record;
      auto tested = r_.testedComponents.find(record.package);
      const bool isTested = tested != r_.testedComponents.end() && tested->second.contains(record.version);
      return ResolvedTool{name_, path, Source{Source::Component{record.package, record.version}},
                          isTested ? Support::tested : Support::untested};
    }
    return std::nullopt;
  }

  std::optional<ResolvedTool> inManaged(const InstalledToolchain& toolchain) const {
    auto path = candidateIn(toolchain, name_);
    if (!ToolResolver::isExecutableFile(path)) return std::nullopt;
    return ResolvedTool{name_, path, Source{Source::Managed{toolchain.record.version}},
                        supportOf(r_.testedVersions, toolchain.record.version)};
  }

  // The managed toolchains but the pinned one: recommended first, then
  // newest by plain text order.
  std::optional<ResolvedTool> inOtherManaged(const std::optional<std::string>& pin) const {
    // The pinned version is left out because resolve() has already tried it.
    std::vector<const InstalledToolchain*> others;
    for (const auto& toolchain : r_.managed)
      if (!pin || toolchain.record.version != *pin) others.push_back(&toolchain);
    const auto& recommended = r_.recommendedVersion;
    std::ranges::stable_sort(others, [&](const InstalledToolchain* a, const InstalledToolchain* b) {
      const auto& va = a->record.version;
      const auto& vb = b->record.version;
      // Decides only when exactly one of the two is the recommended version; otherwise the text
      // order below does. With 2 recommended, the versions 10, 9 and 2 are tried as 2, 9, 10,
      // since "9" sorts above "10" as text.
      if (recommended && (va == *recommended) != (vb == *recommended)) return va == *recommended;
      return vb < va;
    });
    for (const auto* toolchain : others)
      if (auto tool = inManaged(*toolchain)) return tool;
    return std::nullopt;
  }

  std::optional<ResolvedTool> inFolders(const std::vector<fs::path>& folders, Source source) const {
    for (const auto& folder : folders)
      if (auto path = folder / name_; ToolResolver::isExecutableFile(path)) return outside(path, source);
    return std::nullopt;
  }

  /// A tool outside the toolchains: tested when it is a build the tests run
  /// with, else external.
  ResolvedTool outside(const fs::path& path, Source source) const {
    ResolvedTool tool{name_, path, std::move(source), Support::external};
    // The key is the very path searched, so output stored under another spelling of it isn't found
    // and the version stays empty.
    if (const auto probed = r_.versions.find(path); probed != r_.versions.end())
      tool.version = ToolResolver::parseVersion(probed->second);
    const auto& builds = ToolResolver::testedOutsideBuilds();
    const auto build = std::ranges::find(builds, std::string_view(name_), &ToolResolver::TestedBuild::tool);
    if (build == builds.end()) return tool;
    const auto release = tool.version ? ToolResolver::releaseOf(*tool.version) : std::string();
    const auto asks = toolNamed(name_).and_then(versionOption).has_value();
    // A yosys reporting "0.23" becomes tested, one reporting "0.47+61" stays external, and so does
    // one not asked yet.
    if (!asks || std::ranges::find(build->versions, std::string_view(release)) != build->versions.end())
      tool.support = Support::tested;
    return tool;
  }

 private:
  // Borrowed, so a Search must not outlive its resolver.
  const ToolResolver& r_;
  std::string name_;
};

}  // namespace

ToolResolver::Resolution ToolResolver::resolve(std::string_view name, const std::optional<std::string>& pin) const {
  // The name may come from a board or pack file; it must stay one file
  // name inside the folders searched.
  if (!ToolchainStore::isPlainFolderName(name)) return {};
  const Search search(*this, name);
  const auto override = overrides.find(std::string(name));
  const bool hasOverride = override != overrides.end();
  const bool overrideWorks = hasOverride && isExecutableFile(override->second);
  std::vector<Note> notes;
  // A working override makes the add-ons step aside, but the pin below still goes before it. An
  // add-on found here ends the search before the pin is looked at, so no note tells of a missing
  // pinned version.
  if (!overrideWorks)
    if (auto addon = search.inComponents(addons)) {
      if (hasOverride) notes.push_back(Note{Note::OverrideNotExecutable{override->second}});
      return {std::move(addon), std::move(notes)};
    }

  // Only a pinned version that isn't installed earns a note. One that is installed but lacks this
  // tool lets the search go on silently, and one that has it returns without notes, even beside a
  // broken override.
  if (pin) {
    auto pinned = std::ranges::find_if(managed, [&](const auto& t) { return t.record.version == *pin; });
    if (pinned == managed.end()) notes.push_back(Note{Note::PinnedNotInstalled{*pin}});
    else if (auto tool = search.inManaged(*pinned)) return {std::move(tool), {}};
  }
  if (overrideWorks) return {search.outside(override->second, Source{Source::Override{}}), notes};
  // Added only now, past the returns above, so that it appears once; with a missing pin it is the
  // second note.
  if (hasOverride) notes.push_back(Note{Note::OverrideNotExecutable{override->second}});

  // Each step runs only if those before it found nothing, and the notes go back even when all
  // fail.
  auto tool = search.inOtherManaged(pin);
  if (!tool) tool = search.inComponents(components);
  if (!tool) tool = search.inFolders(wellKnownFolders, Source{Source::WellKnown{}});
  if (!tool) tool = search.inFolders(pathFolders, Source{Source::Path{}});
  return {std::move(tool), std::move(notes)};
}

}  // namespace quarnel
