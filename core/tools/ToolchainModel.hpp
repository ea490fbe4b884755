#pragma once
// The application's one model of the toolchains it runs: the installed
// OSS CAD Suite versions and their disk use, the release the package index
// recommends and the versions it marks tested, the user's executable per
// tool, the login shell's PATH folders and the versions that executables
// report. It owns the three component models. Everything here belongs to
// the main thread; probes and disk walks run on worker threads and come
// back through the main thread's executor.
//
// Its product for the rest of the system is makeResolver(): a plain value
// that workers may use on any thread.

#include "support/Executor.hpp"
#include "support/StoppableTasks.hpp"
#include "support/Observers.hpp"
#include "support/SettingsStore.hpp"
#include "tools/OpenXC7Install.hpp"
#include "packages/PackageIndex.hpp"
#include "tools/ToolResolver.hpp"
#include "tools/ToolchainComponentModel.hpp"
#include "tools/ToolchainInstallRun.hpp"
#include "tools/ToolchainStores.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quarnel {

class ToolchainModel {
 public:
  enum class Field { installed, recommended, testedVersions, diskUsage, overrides, pathFolders, versions, probing, state };

  /// The settings key of the executable chosen per tool.
  static constexpr std::string_view overridesKey = "toolOverrides";

  /// Runs the login shell's PATH probe when `probePath` is set. Without
  /// `settings` overrides live for the run only.
  ToolchainModel(Executor& mainThread, ToolchainStores stores, std::optional<PackageIndex> index,
                 SettingsStore* settings, bool probePath);
  ToolchainModel(const ToolchainModel&) = delete;
  ToolchainModel& operator=(const ToolchainModel&) = delete;

  const std::vector<InstalledToolchain>& installed() const { return installed_; }
  const std::optional<PackageIndex::ToolchainRelease>& recommended() const {
    readPendingIndex();
    return recommended_;
  }
  const std::set<std::string>& testedVersions() const {
    readPendingIndex();
    return testedVersions_;
  }
  const std::map<std::string, std::int64_t>& diskUsage() const { return diskUsage_; }
  const std::map<std::string, std::filesystem::path>& overrides() const { return overrides_; }
  const std::vector<std::filesystem::path>& pathFolders() const { return pathFolders_; }
  const std::map<std::filesystem::path, std::string>& versions() const { return versions_; }
  const std::set<std::filesystem::path>& probing() const { return probing_; }
  const ToolchainStores& stores() const { return stores_; }

  ToolchainComponentModel& openXC7() { return component(*openXC7_); }
  ToolchainComponentModel& openXC7Addon() { return component(*openXC7Addon_); }
  ToolchainComponentModel& machXO2Addon() { return component(*machXO2Addon_); }

  /// A snapshot of everything above as a resolver, for one run.
  ToolResolver makeResolver() const;
  /// The openXC7 builds use: the one around the nextpnr-xilinx the
  /// resolver picks when that is chosen or found outside the store, else
  /// the store's version with the add-ons of that version (possibly none);
  /// nothing when neither is there.
  std::optional<OpenXC7Install> installedOpenXC7() const;
  /// The openXC7 version of the store with its add-ons, whatever the
  /// resolver picks.
  std::optional<OpenXC7Install> storedOpenXC7() const;

  /// Takes a newly verified index: recommended and tested versions here and
  /// the releases of each component. Equal values notify nobody.
  void applyIndex(const PackageIndex& index);
  /// The index to read the first time something it decides is asked for:
  /// the recommended and tested releases, a component, or a resolver once
  /// a toolchain of the stores is installed. Reading it verifies its
  /// signature, which loads OpenSSL, so a window that asks for none of
  /// these never holds it. An index applied before then replaces it.
  void applyIndexWhenAsked(std::function<std::optional<PackageIndex>()> read);
  /// The `generated` text of the last index applied; none before one.
  /// Told with `recommended`, which the index row shows beside it.
  const std::optional<std::string>& indexGenerated() const {
    readPendingIndex();
    return indexGenerated_;
  }
  void setRecommended(std::optional<PackageIndex::ToolchainRelease> release);
  /// The recommended release when something older is installed instead.
  std::optional<PackageIndex::ToolchainRelease> availableUpdate() const;
  bool hasRecommendedInstalled() const;

  /// The OSS CAD Suite install: idle, running in a phase, or failed.
  const ToolchainInstallRun::State& state() const { return install_.state(); }
  /// Installs the recommended release unless there is none or an install
  /// runs; the installed list is read again when it ends.
  void install();
  void cancelInstall() { install_.cancel(); }
  void dismissInstallFailure() { install_.dismiss(); }
  /// The run itself, whose installer tests replace.
  ToolchainInstallRun& installRun() { return install_; }
  const ToolchainInstallRun& installRun() const { return install_; }
  bool isInstalled(std::string_view version) const;

  void refresh();
  /// At the application's end: stops the probes, disk walks and removals of
  /// this model and its components and joins what ends within `limit`;
  /// nothing is delivered afterwards. Returns whether every thread ended.
  bool stopWork(std::chrono::milliseconds limit);
  /// Removes an installed OSS CAD Suite version off the main thread, then
  /// reloads the installed list whatever happened; `done` gets the failure's
  /// sentence, or nothing.
  void removeToolchain(std::string version, std::function<void(std::optional<std::string> failure)> done);
  /// Chooses the executable for a tool (by executable name); nothing goes
  /// back to the default.
  void setOverride(std::optional<std::filesystem::path> executable, const std::string& tool);
  /// Asks the executable for its version once per run; the answer lands in
  /// versions() (empty when it said nothing).
  void probeVersion(const std::filesystem::path& executable, std::vector<std::string> arguments);

  /// Texts of a tool's row.
  static std::string sourceLabel(const ToolResolver::ResolvedTool& tool);
  static std::string supportLabel(ToolResolver::Support support);
  /// Where a tool comes from and how far it is vouched for, as every view
  /// shows it: "Found in /usr/bin · Tested"; the source alone while the
  /// verdict waits for the tool's version.
  static std::string statusLabel(const ToolResolver::ResolvedTool& tool);
  static std::string noteMessage(const ToolResolver::Note& note);
  /// The tools that builds take from outside the installed toolchains and
  /// components, each with the version it reported: "yosys 0.23, icepack";
  /// empty when there are none.
  static std::string outsideToolsText(const std::vector<ToolResolver::ResolvedTool>& tools);

  [[nodiscard]] Observers<Field>::Token observe(Observers<Field>::Observer observer) {
    return observers_.add(std::move(observer));
  }

 private:
  void changed(Field field) { observers_.notify(field); }
  /// The index applied as at the model's making, telling no one: no one
  /// has been told what it decides before it is read.
  void take(const PackageIndex& index);
  /// Reads and takes the index waiting to be read, if one is.
  void readPendingIndex() const;
  ToolchainComponentModel& component(ToolchainComponentModel& model) {
    readPendingIndex();
    return model;
  }
  /// Whether any of the stores holds an installed toolchain, whose order
  /// and verdicts the index decides.
  bool holdsToolchains() const;

  ToolchainStores stores_;
  SettingsStore* settings_;
  std::vector<InstalledToolchain> installed_;
  std::optional<PackageIndex::ToolchainRelease> recommended_;
  std::optional<std::string> indexGenerated_;
  std::set<std::string> testedVersions_;
  std::map<std::string, std::int64_t> diskUsage_;
  std::map<std::string, std::filesystem::path> overrides_;
  std::vector<std::filesystem::path> pathFolders_;
  std::map<std::filesystem::path, std::string> versions_;
  std::set<std::filesystem::path> probing_;
  std::unique_ptr<ToolchainComponentModel> openXC7_;
  std::unique_ptr<ToolchainComponentModel> openXC7Addon_;
  std::unique_ptr<ToolchainComponentModel> machXO2Addon_;
  mutable std::function<std::optional<PackageIndex>()> pendingIndex_;
  Observers<Field> observers_;
  ToolchainInstallRun install_;
  StoppableTasks tasks_;  // last: joined before the fields its results reach
};

}  // namespace quarnel
