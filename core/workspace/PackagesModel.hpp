#pragma once
// The application's one packages model: the index sources (two built in,
// the rest the user's, kept in the setting "packageIndexSources") with the
// outcome of their last load, the packs installed in the pack store, the
// operation running or failed on each pack, and the pack rows the
// Packages settings tab, the connected-boards prompt and the agent host
// read. Loads and installs run on worker threads; everything else, and
// every field, belongs to the main thread.

#include "packages/IndexSource.hpp"
#include "packages/IndexSourceLoader.hpp"
#include "packages/PackCatalog.hpp"
#include "packages/PackStore.hpp"
#include "packages/PackageIndexLoader.hpp"
#include "packs/PackInstaller.hpp"
#include "support/Date.hpp"
#include "support/Executor.hpp"
#include "support/Observed.hpp"
#include "support/SettingsStore.hpp"
#include "support/StoppableTasks.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quarnel {

class PackagesModel {
 public:
  static constexpr const char* sourcesKey = "packageIndexSources";
  /// A cached copy younger than this is used without a download.
  static constexpr std::chrono::seconds freshness{86400};

  enum class Tab { available, installed, updates };
  /// Which view asked for an install: it alone asks about an unverified index.
  enum class InstallOrigin { settings, connectedBoards };

  struct Running {
    PackInstaller::Phase phase;
    friend bool operator==(const Running&, const Running&) = default;
  };
  struct Failed {
    std::string message;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  /// The state of the operation on one pack; no entry means idle.
  using Operation = std::variant<Running, Failed>;

  /// One pack as the lists show it: what an index offers, what is
  /// installed and what ships with the application.
  struct Row {
    std::string id;
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> maintainer;
    std::optional<std::string> documentation;
    PackageIndex::PackageType type;
    std::vector<std::string> boards;
    std::vector<std::string> cores;
    std::optional<PackageIndex::PackRelease> release;
    std::optional<SourcedIndex> index;  ///< present exactly with `release`
    std::optional<std::string> installed;
    std::optional<std::string> builtIn;

    /// The higher of the installed and the built-in version (the installed
    /// one on a tie), or the one there is.
    std::optional<std::string> currentVersion() const;
    /// An index offers a version newer than the current one.
    bool hasUpdate() const;
    friend bool operator==(const Row&, const Row&) = default;
  };

  /// How the model reaches the disk, the network and the libraries.
  struct Options {
    PackStore store;
    IndexSource::BuiltIn builtIn;  ///< the built-in sources and their keys
    std::map<std::string, std::string> builtInPacks;  ///< pack id to the version that ships
    std::filesystem::path cacheRoot;  ///< the index sources' cached copies
    SettingsStore* defaults = nullptr;  ///< where the user's sources live; none: nowhere
    PackageIndexLoader::Fetch download;
    std::string appVersion;
    /// Reads the boards and cores of installed packs again, on the main
    /// thread, after every install and removal.
    std::function<void()> reloadLibraries;
    PackInstaller::LibraryCheck checkLibrary;
    std::function<Date()> now = [] { return std::chrono::system_clock::now(); };

    /// The application's: the user's pack store and caches, the build's
    /// sources and keys, the shipped packs, fetchIndexData.
    static Options standard(SettingsStore* defaults);
  };

  PackagesModel(Executor& mainThread, Options options);
  ~PackagesModel();
  PackagesModel(const PackagesModel&) = delete;
  PackagesModel& operator=(const PackagesModel&) = delete;

  Observed<Tab> tab{Tab::available};
  Observed<std::string> search;
  Observed<std::optional<std::string>> expanded;
  Observed<std::optional<Row>> pendingUnverified;
  Observed<std::optional<InstallOrigin>> pendingUnverifiedOrigin;
  Observed<std::vector<IndexSource>> userSources;
  Observed<std::vector<IndexSourceLoader::Result>> results;
  Observed<std::vector<InstalledPack>> installed;
  Observed<bool> isRefreshing{false};
  Observed<std::map<std::string, Operation>> operations;

  const std::vector<IndexSource>& builtInSources() const { return options_.builtIn.sources; }
  const IndexSource::BuiltIn& builtIn() const { return options_.builtIn; }
  const std::map<std::string, std::string>& builtInPacks() const { return options_.builtInPacks; }
  const PackStore& store() const { return options_.store; }
  const std::string& appVersion() const { return options_.appVersion; }

  // ---- Rows --------------------------------------------------------------
  /// Re-reads the installed packs: the first version the store lists of
  /// each pack.
  void reloadInstalled();
  /// What can be installed now: one entry per pack id, from every source
  /// with an index.
  std::vector<PackCatalog::Entry> catalogEntries() const;
  /// Every row, sorted by name as a file browser sorts.
  std::vector<Row> rows() const;
  /// The rows of the current tab that match the search.
  std::vector<Row> visibleRows() const;
  std::int64_t updateCount() const;
  std::set<std::string> installedIDs() const;
  std::optional<Row> row(std::string_view id) const;
  bool matchesTab(const Row& row) const;
  /// Whether one of the row's texts contains the whole query, without
  /// regard to case or diacritics; an empty query matches every row.
  static bool matchesSearch(const Row& row, std::string_view query);

  // ---- Loading sources -----------------------------------------------------
  /// Loads every source one after the other: a cached copy younger than a
  /// day is used as it is unless `force`, a failed load keeps the cached
  /// copy beside its failure. A refresh asked while one runs returns at
  /// once. `done` runs on the main thread when it has ended.
  void refreshAll(bool force, std::function<void()> done = {});
  /// Downloads one source and replaces its entry, unless it was removed.
  void refreshSource(const IndexSource& source, std::function<void()> done = {});
  /// Each source whose last load failed, with the sentence to show.
  std::vector<std::pair<IndexSource, std::string>> sourceFailures() const;
  /// The sentence for a failed index load; `showingCopy` adds that the
  /// copy from the last download is shown.
  static std::string indexFailureText(const PackageIndexLoader::Failure& failure, bool showingCopy);
  /// When the copy of a source's index in use was read: "Last read <date
  /// and time>.", or that none has been read.
  static std::string lastReadText(const IndexSourceLoader::Result& result);

  // ---- Sources -------------------------------------------------------------
  /// Adds a source from an address and a key as typed and loads it;
  /// answers the sentence that refuses it, or none.
  std::optional<std::string> addSource(std::string_view address, std::string_view key);
  void removeSource(const std::string& url);
  void saveSources();
  /// The search text read as the address of an index: trimmed of spaces
  /// and tabs, an https, http or file URL whose path ends in ".json". It
  /// only decides what an empty list offers; `addSource` checks again.
  static std::optional<std::string> indexAddress(std::string_view search);

  // ---- Packs ---------------------------------------------------------------
  /// Installs or updates the row's release; a release from an unverified
  /// index waits in `pendingUnverified` unless `allowUnverified`.
  void install(const Row& row, InstallOrigin origin, bool allowUnverified);
  bool isConfirmingUnverified(InstallOrigin origin) const;
  void cancel(const std::string& id);
  /// Drops a failure shown for the pack.
  void dismiss(const std::string& id);
  /// Removes every installed version of the pack.
  void remove(const std::string& id);
  bool isInstalling(const std::string& id) const { return tasks_.contains(id); }
  static std::string installFailureText(const PackInstaller::Failure& failure);

  /// The versions of the packs that ship with the application: the packs
  /// at these locations that load, by id.
  static std::map<std::string, std::string> builtInPackVersions(const std::vector<std::filesystem::path>& packs);

  /// At quit: stops loads and installs within `limit`; nothing is
  /// delivered afterwards. Returns whether all ended.
  bool stopWork(std::chrono::milliseconds limit) { return work_.stop(limit); }

 private:
  void finishInstall(const std::string& id, const std::expected<InstalledPack, PackInstaller::Failure>& result);
  void afterPacksChanged();
  bool isCurrentSource(const std::string& url) const;

  Executor& main_;
  Options options_;
  Lifetime lifetime_;
  std::map<std::string, std::stop_source> tasks_;
  StoppableTasks work_;
};

}  // namespace quarnel
