/*
 * Merges what the indexes offer, what is installed and what ships built in into pack rows, which
 * are worked out anew on each call instead of being stored. Refreshes and installs hand `work_`
 * two lambdas: the first works on copies and leaves the model alone, the second puts the outcome
 * into the observed fields. An install is tracked twice, with its stop source in `tasks_` and its
 * visible state in `operations`. The end of an install and a removal both go through
 * afterPacksChanged(), so the installed list is read again before the libraries are.
 */
#include "workspace/PackagesModel.hpp"

#include "library/CoreLibrary.hpp"
#include "packages/BuildSettings.hpp"
#include "packs/BoardScanner.hpp"
#include "packs/PackLoader.hpp"
#include "support/Date.hpp"
#include "support/Failure.hpp"
#include "support/Files.hpp"
#include "support/SearchText.hpp"
#include "support/TextCompare.hpp"
#include "support/TextLines.hpp"
#include "support/URLText.hpp"
#include "support/UserFolders.hpp"

#include <algorithm>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// Equal versions aren't older than each other. Ties below rely on that: the installed version
// wins, and an equal release is no update.
bool older(const std::string& a, const std::string& b) { return numericCompare(a, b) < 0; }

}  // namespace

// ---- Rows ------------------------------------------------------------------

std::optional<std::string> PackagesModel::Row::currentVersion() const {
  // With 1.2.0 installed and 1.3.0 built in the answer is 1.3.0; with both at 1.3.0 it is the
  // installed one.
  if (installed && builtIn) return older(*installed, *builtIn) ? builtIn : installed;
  return installed ? installed : builtIn;
}

bool PackagesModel::Row::hasUpdate() const {
  const auto current = currentVersion();
  return current && release && older(*current, release->version.version);
}

// Leaves `reloadLibraries` empty, so a caller that wants the libraries read again after an install
// has to set it.
PackagesModel::Options PackagesModel::Options::standard(SettingsStore* defaults) {
  const auto folders = UserFolders::fromEnvironment();
  Options options;
  options.store = PackStore::forUser();
  options.builtIn = IndexSource::BuiltIn::standard();
  options.builtInPacks = builtInPackVersions(BoardScanner::forUser(folders).builtInPacks);
  options.cacheRoot = PackageIndexLoader::cacheFolder() / "sources";
  options.defaults = defaults;
  options.download = &PackageIndexLoader::fetchIndexData;
  options.appVersion = BuildSettings::applicationVersion();
  // Answers the error's text when the pack's cores don't load, and none when they do.
  options.checkLibrary = [](const Pack& pack) -> std::optional<std::string> {
    auto cores = CoreLibrary::loadPackCores(pack);
    if (!cores) return cores.error().message();
    return std::nullopt;
  };
  return options;
}

PackagesModel::PackagesModel(Executor& mainThread, Options options)
    : main_(mainThread), options_(std::move(options)), work_(mainThread) {
  // Has to come before the loops below, which read `userSources`. With no settings store, or
  // nothing stored, the user's list stays empty.
  if (options_.defaults)
    if (auto stored = options_.defaults->get<std::vector<IndexSource>>(sourcesKey)) userSources.set(std::move(*stored));
  // These entries come from the cached copies and carry no failure, so rows can be shown before
  // the first refresh.
  std::vector<IndexSourceLoader::Result> cached;
  for (const auto& source : builtInSources())
    cached.push_back({source, IndexSourceLoader::cached(source, options_.cacheRoot, options_.builtIn), std::nullopt});
  for (const auto& source : userSources.get())
    cached.push_back({source, IndexSourceLoader::cached(source, options_.cacheRoot, options_.builtIn), std::nullopt});
  results.set(std::move(cached));
  reloadInstalled();
}

// A load or install still running ends at its next check of the stop.
PackagesModel::~PackagesModel() { work_.stop(std::chrono::seconds(5)); }

void PackagesModel::reloadInstalled() {
  std::vector<InstalledPack> firsts;
  std::set<std::string> seen;
  // The insert succeeds only for an id not seen yet: a store listing a 2.0.0, a 1.0.0 and b 1.0.0
  // leaves a 2.0.0 and b 1.0.0. The store's order decides which version counts as installed.
  for (auto& pack : options_.store.allInstalled())
    if (seen.insert(pack.id).second) firsts.push_back(std::move(pack));
  installed.set(std::move(firsts));
}

std::vector<PackCatalog::Entry> PackagesModel::catalogEntries() const {
  std::vector<SourcedIndex> indexes;
  // A source whose last load failed still takes part through its cached copy; one without a copy
  // adds nothing.
  for (const auto& result : results.get())
    if (result.index) indexes.push_back(*result.index);
  return PackCatalog::build(indexes, options_.appVersion, PackageIndex::PackageType::packTypes()).entries;
}

// Works in three passes: offered packs become rows, installed packs are laid over them by id, and
// the result is sorted. Each call reads the manifests of the installed packs from disk, so its
// cost grows with their number.
std::vector<PackagesModel::Row> PackagesModel::rows() const {
  std::map<std::string, Row> byID;
  for (auto& entry : catalogEntries()) {
    const auto& package = entry.release.package;
    const auto& version = entry.release.version;
    const auto builtIn = options_.builtInPacks.find(package.id);
    Row row{package.id,
            entry.displayName(),
            package.description,
            package.maintainer,
            package.documentation,
            package.type,
            version.boards.value_or(std::vector<std::string>{}),
            version.cores.value_or(std::vector<std::string>{}),
            entry.release,
            entry.index,
            std::nullopt,
            builtIn == options_.builtInPacks.end() ? std::nullopt : std::optional(builtIn->second)};
    byID.insert_or_assign(package.id, std::move(row));
  }
  for (const auto& pack : installed.get()) {
    // A manifest that can't be read or decoded doesn't drop the pack: where no index offers it,
    // the id serves as its name and "boards" as its type.
    std::optional<PackManifest> manifest;
    if (auto text = readFileLimited(pack.folder / "pack.json", PackLoader::maximumFileSize))
      if (auto decoded = PackLoader::decodeManifest(*text)) manifest = std::move(*decoded);
    auto found = byID.find(pack.id);
    if (found == byID.end()) {
      // No index offers this pack, so `release` and `index` stay empty and install() does nothing
      // for the row.
      Row row;
      row.id = pack.id;
      row.name = manifest ? manifest->name : pack.id;
      row.type = manifest ? std::string(jsonName(manifest->type)) : std::string("boards");
      found = byID.emplace(pack.id, std::move(row)).first;
    }
    found->second.installed = pack.version;
    // The index's maintainer wins; the manifest only fills a gap.
    if (!found->second.maintainer && manifest) found->second.maintainer = manifest->maintainer;
  }
  std::vector<std::pair<std::string, Row>> keyed;
  // The key is computed once per row, before emplace_back moves the row itself. The map hands the
  // rows over by id and the sort is stable, so rows with equal keys stay in id order.
  for (auto& [id, row] : byID) keyed.emplace_back(naturalSortKey(row.name), std::move(row));
  std::ranges::stable_sort(keyed, {}, &std::pair<std::string, Row>::first);
  std::vector<Row> sorted;
  for (auto& [key, row] : keyed) sorted.push_back(std::move(row));
  return sorted;
}

// A row can be on several tabs: a pack installed at 1.0.0 and offered at 1.1.0 is on all three. A
// pack that merely ships built in counts as installed.
bool PackagesModel::matchesTab(const Row& row) const {
  switch (tab.get()) {
    case Tab::available: return row.release.has_value();
    case Tab::installed: return row.currentVersion().has_value();
    case Tab::updates: return row.hasUpdate();
  }
  return false;
}

bool PackagesModel::matchesSearch(const Row& row, std::string_view query) {
  if (query.empty()) return true;
  const auto wanted = foldedForSearch(query);
  // Each text is searched by itself, so a query can't match across the end of one and the start of
  // the next.
  const auto holds = [&](std::string_view text) { return foldedForSearch(text).find(wanted) != std::string::npos; };
  if (holds(row.id) || holds(row.name) || holds(row.description.value_or("")) || holds(row.maintainer.value_or("")))
    return true;
  return std::ranges::any_of(row.boards, holds) || std::ranges::any_of(row.cores, holds);
}

std::vector<PackagesModel::Row> PackagesModel::visibleRows() const {
  // A search of blanks alone becomes empty here and so shows the whole tab.
  const auto query = trimmedBlanks(search.get());
  std::vector<Row> visible;
  for (auto& row : rows())
    if (matchesTab(row) && matchesSearch(row, query)) visible.push_back(std::move(row));
  return visible;
}

// Counts over all rows, so neither the tab nor the search changes the number.
std::int64_t PackagesModel::updateCount() const {
  return std::ranges::count_if(rows(), [](const Row& row) { return row.hasUpdate(); });
}

std::set<std::string> PackagesModel::installedIDs() const {
  std::set<std::string> ids;
  for (const auto& pack : installed.get()) ids.insert(pack.id);
  return ids;
}

std::optional<PackagesModel::Row> PackagesModel::row(std::string_view id) const {
  for (auto& row : rows())
    if (row.id == id) return std::move(row);
  return std::nullopt;
}

// ---- Loading sources ---------------------------------------------------------

bool PackagesModel::isCurrentSource(const std::string& url) const {
  // Addresses are compared as exact text, so two spellings of one address are two sources. The
  // answer decides both whether an added address is a duplicate and whether a loaded result still
  // has a place.
  const auto named = [&](const IndexSource& source) { return source.url == url; };
  return std::ranges::any_of(builtInSources(), named) || std::ranges::any_of(userSources.get(), named);
}

void PackagesModel::refreshAll(bool force, std::function<void()> done) {
  // The second call is dropped whole: its `done` isn't called and its `force` doesn't reach the
  // refresh under way.
  if (isRefreshing.get()) return;
  isRefreshing.set(true);
  reloadInstalled();
  std::vector<IndexSource> sources = builtInSources();
  std::ranges::copy(userSources.get(), std::back_inserter(sources));
  // The worker gets copies of the sources and options and no `this`, because the model's fields
  // belong to the main thread.
  work_.start(
      [sources, force, now = options_.now(), cacheRoot = options_.cacheRoot, download = options_.download,
       builtIn = options_.builtIn](std::stop_token stop) {
        std::vector<IndexSourceLoader::Result> loaded;
        for (const auto& source : sources) {
          auto copy = IndexSourceLoader::cached(source, cacheRoot, builtIn);
          // After a stop the remaining sources are answered from their copies without a download,
          // so the list still has an entry for each.
          if (stop.stop_requested()) {
            loaded.push_back({source, std::move(copy), std::nullopt});
            continue;
          }
          // A copy fetched 23 hours ago is 82800 seconds old and is used; at exactly 86400 seconds
          // the source is loaded again.
          if (!force && copy && now - copy->fetched < freshness) {
            loaded.push_back({source, std::move(copy), std::nullopt});
            continue;
          }
          auto fresh = IndexSourceLoader::load(source, cacheRoot, now, download, stop, builtIn);
          if (fresh) loaded.push_back({source, std::move(*fresh), std::nullopt});
          else loaded.push_back({source, std::move(copy), fresh.error()});
        }
        return loaded;
      },
      [this, done = std::move(done)](std::vector<IndexSourceLoader::Result> loaded) {
        // Sources added while this ran keep the entries written for them.
        for (const auto& result : results.get()) {
          const bool reloaded = std::ranges::any_of(
              loaded, [&](const IndexSourceLoader::Result& r) { return r.source.url == result.source.url; });
          if (!reloaded && isCurrentSource(result.source.url)) loaded.push_back(result);
        }
        results.set(std::move(loaded));
        isRefreshing.set(false);
        if (done) done();
      });
}

// Takes no account of the copy's age and neither tests nor sets `isRefreshing`, so it can run
// beside a refreshAll().
void PackagesModel::refreshSource(const IndexSource& source, std::function<void()> done) {
  work_.start(
      [source, now = options_.now(), cacheRoot = options_.cacheRoot, download = options_.download,
       builtIn = options_.builtIn](std::stop_token stop) {
        auto copy = IndexSourceLoader::cached(source, cacheRoot, builtIn);
        auto fresh = IndexSourceLoader::load(source, cacheRoot, now, download, stop, builtIn);
        if (fresh) return IndexSourceLoader::Result{source, std::move(*fresh), std::nullopt};
        return IndexSourceLoader::Result{source, std::move(copy), fresh.error()};
      },
      [this, done = std::move(done)](IndexSourceLoader::Result loaded) {
        // A source removed during the load has its result discarded. Otherwise the old entry goes
        // before the new one is added, which keeps one entry per address, now at the end of the
        // list. `done` runs in both cases.
        if (isCurrentSource(loaded.source.url)) {
          auto current = results.get();
          std::erase_if(current, [&](const auto& r) { return r.source.url == loaded.source.url; });
          current.push_back(std::move(loaded));
          results.set(std::move(current));
        }
        if (done) done();
      });
}

std::vector<std::pair<IndexSource, std::string>> PackagesModel::sourceFailures() const {
  std::vector<std::pair<IndexSource, std::string>> failures;
  for (const auto& result : results.get())
    if (result.failure) failures.emplace_back(result.source, indexFailureText(*result.failure, result.index.has_value()));
  return failures;
}

std::string PackagesModel::indexFailureText(const PackageIndexLoader::Failure& failure, bool showingCopy) {
  using F = PackageIndexLoader::Failure;
  // There is no catch-all case, so a new kind of failure needs its own sentence here before this
  // compiles.
  std::string text = std::visit(
      Overloaded{[](const F::Signature&) { return std::string("The index's signature doesn't match its key; it was ignored."); },
                 [](const F::Index& f) {
                   return std::string(std::holds_alternative<PackageIndex::DecodeError::NewerSchema>(f.error.reason)
                                          ? "The index needs a newer Quarnel."
                                          : "The index isn't a valid Quarnel index.");
                 },
                 [](const F::Download& f) { return "The index couldn't be downloaded: " + f.text; },
                 [](const F::Missing&) { return std::string("The index wasn't found."); }},
      failure.reason);
  if (showingCopy) text += " Showing the copy from the last download.";
  return text;
}

std::string PackagesModel::lastReadText(const IndexSourceLoader::Result& result) {
  if (!result.index) return "No copy of it has been read yet.";
  // A time at or before distantPast() stands for an unknown one and must not be printed as a date.
  if (result.index->fetched <= IndexSourceLoader::distantPast()) return "Last read at an unknown time.";
  return "Last read " + localDateTimeText(result.index->fetched) + ".";
}

// ---- Sources -------------------------------------------------------------------

std::optional<std::string> PackagesModel::addSource(std::string_view address, std::string_view key) {
  // Nothing is stored until the address, the duplicate test and the key have all passed, so a
  // refusal leaves the model as it was.
  static constexpr std::string_view notAnAddress = "Enter the full address of an index, starting with https://.";
  const std::string url = trimmedOfSpace(address);
  const auto scheme = asciiLower(urlScheme(url));
  // A file URL has to yield a path, the other two schemes a host.
  if (!isURLText(url) || (scheme != "https" && scheme != "http" && scheme != "file") ||
      (scheme == "file" ? !fileURLPath(url) : urlHost(url).empty()))
    return std::string(notAnAddress);
  if (isCurrentSource(url)) return std::string("This index is already in the list.");
  const auto keyText = trimmedOfSpace(key);
  // A blank key is kept as no key at all, so the test below refuses only a key that was typed and
  // yields no usable one.
  IndexSource source{url, keyText.empty() ? std::nullopt : std::optional<std::string>(keyText)};
  if (source.publicKey && source.trustedKeys(options_.builtIn).empty())
    return std::string(
        "The public key isn't valid. It is the base64 text the index's maintainer publishes (32 bytes, Ed25519).");
  // The source has to be in this list before refreshSource() delivers, or its result would be
  // discarded. The entry added below shows the cached copy, if there is one, until then.
  userSources.modify([&](auto& sources) { sources.push_back(source); });
  saveSources();
  results.modify([&](auto& list) {
    list.push_back({source, IndexSourceLoader::cached(source, options_.cacheRoot, options_.builtIn), std::nullopt});
  });
  refreshSource(source);
  return std::nullopt;
}

// Both lists have to change: a result left behind would go on supplying rows.
void PackagesModel::removeSource(const std::string& url) {
  auto sources = userSources.get();
  std::erase_if(sources, [&](const IndexSource& s) { return s.url == url; });
  userSources.set(std::move(sources));
  auto list = results.get();
  std::erase_if(list, [&](const IndexSourceLoader::Result& r) { return r.source.url == url; });
  results.set(std::move(list));
  saveSources();
}

// Looks at neither the host nor the file path, so an address taken here can still be refused by
// addSource().
std::optional<std::string> PackagesModel::indexAddress(std::string_view search) {
  const std::string text(trimmedBlanks(search));
  const auto scheme = asciiLower(urlScheme(text));
  if (!isURLText(text) || (scheme != "https" && scheme != "http" && scheme != "file")) return std::nullopt;
  if (urlPathExtension(text) != "json") return std::nullopt;
  return text;
}

// Writes the user's whole list, so callers change `userSources` first. The built-in sources come
// from the options and aren't stored.
void PackagesModel::saveSources() {
  if (!options_.defaults) return;
  options_.defaults->set(sourcesKey, userSources.get());
}

// ---- Packs ---------------------------------------------------------------------

bool PackagesModel::isConfirmingUnverified(InstallOrigin origin) const {
  // Comparing the origin keeps a question raised in one view from also appearing in the other.
  return pendingUnverified.get() && pendingUnverifiedOrigin.get() == origin;
}

// An unverified release takes two calls: the first parks the row and its origin and starts
// nothing, the second comes with `allowUnverified` set and goes on to the worker.
void PackagesModel::install(const Row& row, InstallOrigin origin, bool allowUnverified) {
  if (!row.release || !row.index) return;
  // A repeated request is ignored while the install runs. After a failure the entry is gone, so
  // the pack can be tried again.
  if (tasks_.contains(row.id)) return;
  if (!row.index->trust.isVerified() && !allowUnverified) {
    pendingUnverified.set(row);
    pendingUnverifiedOrigin.set(origin);
    return;
  }
  pendingUnverified.set(std::nullopt);
  pendingUnverifiedOrigin.set(std::nullopt);
  PackInstaller::Item item{row.release->package.id, row.release->version.version, row.release->package.type,
                           row.release->download,   row.release->version.minAppVersion, row.index->trust,
                           row.index->source.url};
  // Must be in place before the worker reports, because a report for a pack without a Running
  // entry is ignored. It also replaces the failure of an earlier try.
  operations.modify([&](auto& map) {
    map.insert_or_assign(row.id, Running{{PackInstaller::Phase::Downloading{0, item.download.size}}});
  });
  // cancel() and isInstalling() go by this entry, which stays until finishInstall() erases it.
  auto& source = tasks_[row.id];
  // Each report hops to the main thread, where one that comes after the
  // operation ended changes nothing.
  auto report = lifetime_.guard([this](const std::string& id, const PackInstaller::Phase& phase) {
    const auto found = operations->find(id);
    if (found == operations->end() || !std::holds_alternative<Running>(found->second)) return;
    operations.modify([&](auto& map) { map.insert_or_assign(id, Running{phase}); });
  });
  // `progress` touches no field of the model; it copies the phase and posts it to the main thread.
  const PackInstaller::Options installOptions{
      .appVersion = options_.appVersion,
      .allowUnverified = allowUnverified,
      .progress = [&main = main_, report, id = row.id](const PackInstaller::Phase& phase) {
        main.post([report, id, phase]() mutable { report(id, phase); });
      },
      .checkLibrary = options_.checkLibrary};
  work_.start(
      [item, store = options_.store, installOptions, token = source.get_token()](std::stop_token stop) {
        // Stopped by a cancel of this pack or by the application's end.
        std::stop_source both;
        // A stop_callback runs at once if its stop was already requested, so a cancel made before
        // the worker got here isn't lost. Both are declared after `both` and so are destroyed
        // before it.
        const std::stop_callback byPack(token, [&] { both.request_stop(); });
        const std::stop_callback byEnd(stop, [&] { both.request_stop(); });
        return PackInstaller::install(item, store, installOptions, both.get_token());
      },
      [this, id = row.id](std::expected<InstalledPack, PackInstaller::Failure> result) { finishInstall(id, result); });
}

void PackagesModel::finishInstall(const std::string& id,
                                  const std::expected<InstalledPack, PackInstaller::Failure>& result) {
  // A cancelled install leaves no trace, like a successful one; any other failure stays as Failed
  // until it is dismissed, tried again or cleared by a removal.
  const bool cancelled = !result && std::holds_alternative<PackInstaller::Failure::Cancelled>(result.error().reason);
  operations.modify([&](auto& map) {
    if (result || cancelled) map.erase(id);
    else map.insert_or_assign(id, Failed{installFailureText(result.error())});
  });
  tasks_.erase(id);
  afterPacksChanged();
}

// The installed list comes first, so `reloadLibraries` finds it up to date.
void PackagesModel::afterPacksChanged() {
  reloadInstalled();
  if (options_.reloadLibraries) options_.reloadLibraries();
}

// Only asks for the stop: the pack stays Running until the worker ends and finishInstall() clears
// it. An id with no install is ignored.
void PackagesModel::cancel(const std::string& id) {
  if (const auto found = tasks_.find(id); found != tasks_.end()) found->second.request_stop();
}

// A Running entry is left alone, since its progress reports still need it.
void PackagesModel::dismiss(const std::string& id) {
  const auto found = operations->find(id);
  if (found == operations->end() || !std::holds_alternative<Failed>(found->second)) return;
  operations.modify([&](auto& map) { map.erase(id); });
}

// Success clears the state shown for the pack; a failure is shown like a failed install, so
// dismiss() can drop it. The packs are read again either way.
void PackagesModel::remove(const std::string& id) {
  const auto removed = options_.store.remove(id);
  auto current = operations.get();
  if (removed) current.erase(id);
  else current.insert_or_assign(id, Failed{removed.error().code.message()});
  operations.set(std::move(current));
  afterPacksChanged();
}

std::string PackagesModel::installFailureText(const PackInstaller::Failure& failure) { return failure.message(); }

// A location that doesn't load is skipped; where two hold the same id, the later one wins.
std::map<std::string, std::string> PackagesModel::builtInPackVersions(const std::vector<fs::path>& packs) {
  std::map<std::string, std::string> versions;
  for (const auto& location : packs)
    if (auto pack = PackLoader::load(location)) versions.insert_or_assign(pack->manifest.id, pack->manifest.version);
  return versions;
}

}  // namespace quarnel
