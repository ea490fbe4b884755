#pragma once
// One optional toolchain component (openXC7, its add-on, the MachXO2
// add-on): the versions installed in its store, the releases the package
// index offers for this host, and the disk each installed version takes.
// Lives on the main thread; disk use is measured on worker threads.

#include "support/Executor.hpp"
#include "support/StoppableTasks.hpp"
#include "support/Observers.hpp"
#include "tools/InstalledToolchain.hpp"
#include "packages/PackageIndex.hpp"
#include "tools/ToolchainInstallRun.hpp"
#include "tools/ToolchainPackage.hpp"
#include "tools/ToolchainStore.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quarnel {

class ToolchainComponentModel {
 public:
  enum class Field { installed, releases, diskUsage, testedVersions, state };

  /// A component of `package` in `store`; `parent` is the component this
  /// one extends (the openXC7 add-on's openXC7) and must outlive it.
  ToolchainComponentModel(Executor& mainThread, ToolchainPackage package, ToolchainStore store,
                          const ToolchainComponentModel* parent);
  ToolchainComponentModel(const ToolchainComponentModel&) = delete;
  ToolchainComponentModel& operator=(const ToolchainComponentModel&) = delete;

  const ToolchainPackage& package() const { return package_; }
  const ToolchainStore& store() const { return store_; }
  const std::vector<InstalledToolchain>& installed() const { return installed_; }
  const std::vector<PackageIndex::ToolchainRelease>& releases() const { return releases_; }
  const std::map<std::string, std::int64_t>& diskUsage() const { return diskUsage_; }
  const std::set<std::string>& testedVersions() const { return testedVersions_; }

  void setReleases(std::vector<PackageIndex::ToolchainRelease> releases);
  void setTestedVersions(std::set<std::string> versions);
  /// Takes the index's releases and tested versions of this package.
  void applyIndex(const PackageIndex& index);
  /// The same, telling no one: at the making, or for an index read before
  /// anyone was told its releases.
  void takeIndex(const PackageIndex& index);

  /// Lists the store again, forgets the disk use of removed versions and
  /// measures the versions not measured yet.
  void refresh();
  /// Stops the disk walks and joins what ends within `limit` (see ToolchainModel::stopWork).
  bool stopWork(std::chrono::milliseconds limit) { return tasks_.stop(limit); }

  /// The release an install would fetch: for an add-on, only releases made
  /// for the parent's current version; the first tested, else the first.
  std::optional<PackageIndex::ToolchainRelease> recommendedRelease() const;
  /// The recommended release's version first, then highest version text.
  bool sortsBefore(const InstalledToolchain& a, const InstalledToolchain& b) const;
  /// `installed` in the order of `sortsBefore`.
  std::vector<InstalledToolchain> preferredInstalled() const;
  /// Whether the recommended release is missing or installed at a lower revision.
  bool needsRecommended() const;
  /// The suite version the recommended release needs and that none of
  /// `installedSuites` reaches.
  std::optional<std::string> requiredSuiteVersion(const std::vector<std::string>& installedSuites) const;

  /// The component's install: idle, running in a phase, or failed.
  const ToolchainInstallRun::State& state() const { return install_.state(); }
  /// Installs the recommended release unless there is none or an install runs.
  void install();
  void cancelInstall() { install_.cancel(); }
  void dismissInstallFailure() { install_.dismiss(); }
  ToolchainInstallRun& installRun() { return install_; }
  const ToolchainInstallRun& installRun() const { return install_; }
  /// Removes an installed version off the main thread; a failure shows as
  /// the state's failure. The store is listed again either way.
  void removeVersion(std::string version);

  static std::set<std::string> testedReleaseVersions(const PackageIndex* index, std::string_view packageId);

  [[nodiscard]] Observers<Field>::Token observe(Observers<Field>::Observer observer) {
    return observers_.add(std::move(observer));
  }

 private:
  void changed(Field field) { observers_.notify(field); }

  ToolchainPackage package_;
  ToolchainStore store_;
  const ToolchainComponentModel* parent_;
  std::vector<InstalledToolchain> installed_;
  std::vector<PackageIndex::ToolchainRelease> releases_;
  std::map<std::string, std::int64_t> diskUsage_;
  std::set<std::string> testedVersions_;
  Observers<Field> observers_;
  ToolchainInstallRun install_;
  StoppableTasks tasks_;  // last: joined before the fields its results reach
};

/// Measures what each installed version takes on disk, away from the main
/// thread, and stores it in `usage` through `store` unless measured already.
/// Also drops entries for versions no longer installed; returns whether it did.
bool pruneAndMeasure(StoppableTasks& tasks, const std::vector<InstalledToolchain>& installed,
                     std::map<std::string, std::int64_t>& usage,
                     std::function<void(std::string version, std::int64_t bytes)> store);

}  // namespace quarnel
