/*
 * Combines what the store has installed with what the index offers to decide which release to
 * recommend, and runs installs, removals and disk measurements around that choice.
 * `recommendedRelease` is worked out anew on each call, from the current releases and, for an
 * add-on, from the parent's installed versions; ordering, the update check and the suite
 * requirement build on it. Installs and removals both end in `refresh`, which lists the store
 * again and starts measuring versions whose size is unknown.
 */
#include "tools/ToolchainComponentModel.hpp"

#include "support/TextCompare.hpp"
#include "tools/ToolchainStores.hpp"

#include <algorithm>

namespace quarnel {

ToolchainComponentModel::ToolchainComponentModel(Executor& mainThread, ToolchainPackage package,
                                                 ToolchainStore store, const ToolchainComponentModel* parent)
    : package_(std::move(package)), store_(std::move(store)), parent_(parent),
      install_(mainThread, [this] { changed(Field::state); }, [this] { refresh(); }), tasks_(mainThread) {
  refresh();
}

void ToolchainComponentModel::takeIndex(const PackageIndex& index) {
  releases_ = index.toolchainReleases(package_.id, "toolchain", ToolchainStores::hostTriple());
  testedVersions_ = testedReleaseVersions(&index, package_.id);
}

void ToolchainComponentModel::setReleases(std::vector<PackageIndex::ToolchainRelease> releases) {
  if (assignIfChanged(releases_, std::move(releases))) changed(Field::releases);
}

void ToolchainComponentModel::setTestedVersions(std::set<std::string> versions) {
  if (assignIfChanged(testedVersions_, std::move(versions))) changed(Field::testedVersions);
}

void ToolchainComponentModel::applyIndex(const PackageIndex& index) {
  setReleases(index.toolchainReleases(package_.id, "toolchain", ToolchainStores::hostTriple()));
  setTestedVersions(testedReleaseVersions(&index, package_.id));
}

// Observers are told only of real differences. Sizes arrive later, one notification per measured
// version, while the last call here reports entries that were dropped.
void ToolchainComponentModel::refresh() {
  if (assignIfChanged(installed_, store_.installed())) changed(Field::installed);
  if (pruneAndMeasure(tasks_, installed_, diskUsage_, [this](std::string version, std::int64_t bytes) {
        diskUsage_[version] = bytes;
        changed(Field::diskUsage);
      }))
    changed(Field::diskUsage);
}

void ToolchainComponentModel::install() {
  if (auto release = recommendedRelease()) install_.start(*release, package_, store_, tasks_);
}

void ToolchainComponentModel::removeVersion(std::string version) {
  // The worker gets its own copy of the store and hands back only the error text, empty on
  // success, so the model itself is touched just in the second function.
  tasks_.start(
      [store = store_, version = std::move(version)](std::stop_token) -> std::optional<std::string> {
        auto removed = store.remove(version);
        return removed ? std::nullopt : std::optional(removed.error().message());
      },
      [this](std::optional<std::string> failure) {
        if (failure) install_.fail({ToolchainInstaller::Failure::FileSystem{*failure}});
        refresh();
      });
}

std::optional<PackageIndex::ToolchainRelease> ToolchainComponentModel::recommendedRelease() const {
  std::vector<const PackageIndex::ToolchainRelease*> candidates;
  for (const auto& release : releases_) candidates.push_back(&release);
  if (parent_ && package_.extends) {
    // The parent's current version is the first in its preferred order, not simply the newest. If
    // that is 1.2, a release requiring 1.1 is dropped, as is one that names no requirement for the
    // parent; with no parent installed there is nothing to recommend.
    auto parentInstalled = parent_->preferredInstalled();
    if (parentInstalled.empty()) return std::nullopt;
    const auto& current = parentInstalled.front().record.version;
    std::erase_if(candidates, [&](const auto* release) {
      auto required = release->required.find(*package_.extends);
      return required == release->required.end() || required->second != current;
    });
  }
  if (candidates.empty()) return std::nullopt;
  // Filtering keeps the order of `releases_`, so with none tested the fallback is the first
  // remaining release in that order.
  auto tested = std::ranges::find_if(candidates, [](const auto* release) { return release->tested; });
  return **(tested != candidates.end() ? tested : candidates.begin());
}

namespace {

bool preferredBefore(const InstalledToolchain& a, const InstalledToolchain& b,
                     const std::optional<PackageIndex::ToolchainRelease>& recommended) {
  if (recommended) {
    const bool aIs = a.record.version == recommended->version;
    const bool bIs = b.record.version == recommended->version;
    // The recommendation decides only when exactly one of the two matches it. Otherwise the
    // versions compare as text, highest first: 2025-02-01 comes before 2025-01-09.
    if (aIs != bIs) return aIs;
  }
  return b.record.version < a.record.version;
}

}  // namespace

bool ToolchainComponentModel::sortsBefore(const InstalledToolchain& a, const InstalledToolchain& b) const {
  return preferredBefore(a, b, recommendedRelease());
}

std::vector<InstalledToolchain> ToolchainComponentModel::preferredInstalled() const {
  auto list = installed_;
  // The recommendation is computed once and captured, which keeps the order consistent during the
  // sort and avoids filtering the releases for each comparison.
  std::ranges::stable_sort(list, [recommended = recommendedRelease()](const auto& a, const auto& b) {
    return preferredBefore(a, b, recommended);
  });
  return list;
}

bool ToolchainComponentModel::needsRecommended() const {
  auto recommended = recommendedRelease();
  if (!recommended) return false;
  // An installed record without a revision counts as revision 1: it satisfies a recommended
  // revision 1 but not 2. A higher installed revision of the same version also satisfies it.
  return std::ranges::none_of(installed_, [&](const InstalledToolchain& toolchain) {
    return toolchain.record.version == recommended->version &&
           toolchain.record.revision.value_or(1) >= recommended->revision;
  });
}

// Empty covers three cases: no recommended release, a release that needs no suite, and a suite
// that is already new enough. An equal version is enough, and with no suites installed the
// required version is returned.
std::optional<std::string> ToolchainComponentModel::requiredSuiteVersion(
    const std::vector<std::string>& installedSuites) const {
  auto recommended = recommendedRelease();
  if (!recommended) return std::nullopt;
  auto suite = recommended->required.find("oss-cad-suite");
  if (suite == recommended->required.end()) return std::nullopt;
  const bool reached = std::ranges::any_of(installedSuites, [&](const std::string& version) {
    return numericCompare(version, suite->second) >= 0;
  });
  return reached ? std::nullopt : std::optional(suite->second);
}

std::set<std::string> ToolchainComponentModel::testedReleaseVersions(const PackageIndex* index,
                                                                     std::string_view packageId) {
  if (!index) return {};
  return index->testedToolchainVersions(packageId, ToolchainStores::hostTriple());
}

bool pruneAndMeasure(StoppableTasks& tasks, const std::vector<InstalledToolchain>& installed,
                     std::map<std::string, std::int64_t>& usage,
                     std::function<void(std::string version, std::int64_t bytes)> store) {
  // Pruning comes first, so a version that was removed and later installed again is measured
  // afresh instead of keeping its old size.
  const auto removed = std::erase_if(usage, [&](const auto& entry) {
    return std::ranges::none_of(installed, [&](const auto& t) { return t.record.version == entry.first; });
  });
  for (const auto& toolchain : installed) {
    if (usage.contains(toolchain.record.version)) continue;
    tasks.start([folder = toolchain.folder](std::stop_token) {
                  return std::int64_t(InstalledToolchain::allocatedSize(folder));
                },
                [store, version = toolchain.record.version](std::int64_t bytes) { store(version, bytes); });
  }
  // Only removals count here, since new sizes reach the caller through `store` once their walks
  // end.
  return removed > 0;
}

}  // namespace quarnel
