/*
 * Holds the current library behind a mutex and replaces it in two hops: reload() posts reading and
 * indexing to the background executor, which posts the finished snapshot to the main one, where
 * publish() swaps it in. The ticket, stop source and stopped flag need no lock because they belong
 * to the main thread. Readers hold shared pointers, so a swap leaves the snapshot they already
 * have intact.
 */
#include "library/LibraryStore.hpp"

namespace quarnel {

std::vector<const LibraryCore*> LibraryStore::Snapshot::search(std::string_view query,
                                                               const std::optional<std::string>& family) const {
  return CoreLibrary::search(query, family, library->cores, searchTexts);
}

std::shared_ptr<LibraryStore::Snapshot> LibraryStore::index(std::shared_ptr<const CoreLibrary> library,
                                                                  std::optional<std::string> language,
                                                                  std::int64_t revision) {
  // A null library counts as an empty one, since its cores are read next.
  if (!library) library = std::make_shared<const CoreLibrary>();
  auto texts = CoreLibrary::searchTexts(library->cores, language);
  return std::make_shared<Snapshot>(Snapshot{std::move(library), std::move(language), std::move(texts), revision});
}

LibraryStore::LibraryStore(std::shared_ptr<Executor> main, std::shared_ptr<Executor> background, Load load,
                           std::optional<std::string> language)
    : main_(std::move(main)), background_(std::move(background)), load_(std::move(load)), language_(std::move(language)) {}

std::shared_ptr<LibraryStore> LibraryStore::make(std::shared_ptr<Executor> main, std::shared_ptr<Executor> background,
                                                 Load load, std::optional<std::string> language) {
  std::shared_ptr<LibraryStore> store(
      new LibraryStore(std::move(main), std::move(background), std::move(load), std::move(language)));
  // A load that yields nothing leaves an empty library at revision 0, so snapshot_ is not null
  // once make() returns.
  auto first = store->load_(std::stop_token{});
  store->snapshot_ = index(std::make_shared<const CoreLibrary>(first.value_or(CoreLibrary{})), store->language_);
  return store;
}

std::shared_ptr<LibraryStore> LibraryStore::make(std::shared_ptr<Executor> main, std::shared_ptr<Executor> background,
                                                 PackLocations locations, std::optional<std::string> language) {
  return make(std::move(main), std::move(background),
              [locations = std::move(locations)](std::stop_token stop) { return CoreLibrary::load(locations, stop); },
              std::move(language));
}

std::shared_ptr<const LibraryStore::Snapshot> LibraryStore::snapshot() const {
  std::lock_guard lock(mutex_);
  return snapshot_;
}

std::shared_ptr<const CoreLibrary> LibraryStore::library() const { return snapshot()->library; }

std::int64_t LibraryStore::revision() const { return snapshot()->revision; }

std::shared_ptr<const LibraryStore::Snapshot> LibraryStore::snapshotFor(
    const std::shared_ptr<const CoreLibrary>& library) const {
  // Compares by address, not content: an equal library in another object is indexed afresh, with
  // revision 0.
  auto kept = snapshot();
  if (kept->library == library) return kept;
  return index(library, language_);
}

void LibraryStore::reload() {
  if (stopped_) return;
  // The earlier load is of no use now: the packs changed again since it began.
  current_.request_stop();
  current_ = std::stop_source{};
  // Two quick reloads take tickets 1 and 2; if the first was already queued for publishing, its 1
  // no longer equals ticket_ and it is dropped, which the stop request alone could not ensure.
  const auto ticket = ++ticket_;
  {
    // Counted before posting, so stopWork() also waits for a load still queued.
    std::lock_guard lock(running_->mutex);
    ++running_->loads;
  }
  background_->post([weak = weak_from_this(), load = load_, language = language_, main = main_, running = running_,
                     stop = current_.get_token(), ticket] {
    std::shared_ptr<Snapshot> made;
    if (auto loaded = load(stop); loaded && !stop.stop_requested())
      made = index(std::make_shared<const CoreLibrary>(std::move(*loaded)), language);
    {
      // Counted down even when nothing was made, and before the post to main, which stopWork() may
      // be blocking.
      std::lock_guard lock(running->mutex);
      --running->loads;
      running->ended.notify_all();
    }
    if (!made) return;
    main->post([weak, made, ticket] {
      const auto store = weak.lock();
      // A reload asked for later is the one whose library counts.
      if (!store || store->stopped_ || ticket != store->ticket_) return;
      store->publish(made);
    });
  });
}

LibraryStore::Subscription LibraryStore::observe(std::function<void()> observer) {
  return observers_.add(std::move(observer));
}

bool LibraryStore::stopWork(std::chrono::milliseconds limit) {
  stopped_ = true;
  current_.request_stop();
  std::unique_lock lock(running_->mutex);
  return running_->ended.wait_for(lock, limit, [&] { return running_->loads == 0; });
}

void LibraryStore::publish(std::shared_ptr<Snapshot> made) {
  {
    std::lock_guard lock(mutex_);
    made->revision = snapshot_->revision + 1;
    snapshot_ = std::move(made);
  }
  // Runs after the lock is released, as an observer that calls snapshot() would otherwise lock
  // mutex_ twice.
  observers_.notify();
}

}  // namespace quarnel
