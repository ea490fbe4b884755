/*
 * Runs board scans and hands out immutable snapshots of what they found. Both factories publish a
 * first scan before they return; later results come through reload on the calling thread, or
 * through rescan by way of the background executor, and end in publish. Readers take the shared
 * snapshot under a mutex and work on it unlocked, while the scan flags belong to the main thread.
 * A separate shared record tells stopWork whether a background scan is still running.
 */
#include "packs/BoardStore.hpp"

#include <algorithm>

namespace quarnel {

BoardStore::BoardStore(std::shared_ptr<Executor> main, std::shared_ptr<Executor> background, Scan scan)
    : main_(std::move(main)), background_(std::move(background)), scan_(std::move(scan)) {}

std::shared_ptr<BoardStore> BoardStore::make(std::shared_ptr<Executor> main, std::shared_ptr<Executor> background,
                                             Scan scan) {
  std::shared_ptr<BoardStore> store(new BoardStore(std::move(main), std::move(background), std::move(scan)));
  // The first scan is published here, so the readers can dereference the result without a null
  // check.
  store->publish(store->scan_());
  return store;
}

std::shared_ptr<BoardStore> BoardStore::make(std::shared_ptr<Executor> main, std::shared_ptr<Executor> background,
                                             BoardScanner::Locations locations, const DeviceDatabase* database) {
  // Copied before the lambda below moves the locations away.
  auto userBoards = locations.userBoards;
  auto store = make(std::move(main), std::move(background),
                    [locations = std::move(locations), database] { return BoardScanner::scan(locations, database); });
  store->userBoards_ = std::move(userBoards);
  store->database_ = database;
  return store;
}

std::shared_ptr<const BoardScanner::Result> BoardStore::result() const {
  std::lock_guard lock(mutex_);
  return result_;
}

std::shared_ptr<const BoardLibrary> BoardStore::library() const {
  auto scanned = result();
  // The pointer aims at the library but shares ownership of the whole scan, so the library
  // outlives a later publish for as long as the caller holds it.
  return {scanned, &scanned->library};
}

std::vector<BoardScanner::Problem> BoardStore::problems() const { return result()->problems; }

std::vector<BoardStore::Entry> BoardStore::entries(bool withReplaced) const {
  const auto scanned = result();
  auto found = scanned->library.entries;
  if (withReplaced) found.insert(found.end(), scanned->library.replaced.begin(), scanned->library.replaced.end());
  return found;
}

std::optional<BoardStore::Entry> BoardStore::entryWithID(std::string_view id) const {
  const auto scanned = result();
  const auto& inForce = scanned->library.entries;
  const auto found = std::ranges::find(inForce, id, [](const BoardLibrary::Entry& entry) { return entry.board.id; });
  if (found == inForce.end()) return std::nullopt;
  return *found;
}

void BoardStore::reload() { publish(scan_()); }

std::expected<std::filesystem::path, UserBoards::Failure> BoardStore::save(
    const BoardDefinition& board, const std::optional<std::filesystem::path>& original) {
  if (!userBoards_)
    return std::unexpected(UserBoards::Failure{UserBoards::Failure::FileSystem{"No folder for user boards."}});
  auto saved = UserBoards::save(board, *userBoards_, original);
  if (saved) reload();
  return saved;
}

std::uint64_t BoardStore::revision() const {
  std::lock_guard lock(mutex_);
  return revision_;
}

void BoardStore::rescan() {
  if (stopped_) return;
  if (scanning_) {
    scanAgain_ = true;
    return;
  }
  scanning_ = true;
  {
    // Set before the post, so that stopWork can't miss a scan that is queued but hasn't begun.
    std::lock_guard lock(running_->mutex);
    running_->scan = true;
  }
  // Holds the store only weakly, so a queued scan doesn't keep it alive; what the scan itself
  // needs is captured by copy.
  background_->post([weak = weak_from_this(), scan = scan_, main = main_, running = running_] {
    auto result = std::make_shared<BoardScanner::Result>(scan());
    {
      std::lock_guard lock(running->mutex);
      // Cleared before the result goes to the main thread: stopWork blocks that thread, so it
      // can't wait for the publication as well.
      running->scan = false;
      running->ended.notify_all();
    }
    main->post([weak, result] {
      auto store = weak.lock();
      if (!store || store->stopped_) return;
      store->scanning_ = false;
      store->publish(std::move(*result));
      // Requests made during a scan collapse into one: three calls to rescan set the same flag,
      // and one more scan follows.
      if (std::exchange(store->scanAgain_, false)) store->rescan();
    });
  });
}

BoardStore::Subscription BoardStore::observe(std::function<void()> observer) {
  return observers_.add(std::move(observer));
}

void BoardStore::follow(const std::vector<std::filesystem::path>& folders) {
  using namespace std::chrono_literals;
  for (const auto& folder : folders) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);  // writes: the board packs in the user's data folder
    auto watcher = FolderWatcher::start(
        folder, 300ms, *main_,
        [weak = weak_from_this()](std::vector<FolderWatcher::Event>) {
          if (auto store = weak.lock()) store->rescan();
        },
        {});
    if (watcher) watchers_.push_back(std::move(watcher));
  }
}

bool BoardStore::stopWork(std::chrono::milliseconds limit) {
  // Set first, so a watcher callback or a scan result already on its way finds the store stopped.
  stopped_ = true;
  for (const auto& watcher : watchers_) watcher->stop();
  watchers_.clear();
  std::unique_lock lock(running_->mutex);
  return running_->ended.wait_for(lock, limit, [&] { return !running_->scan; });
}

void BoardStore::publish(BoardScanner::Result result) {
  {
    std::lock_guard lock(mutex_);
    result_ = std::make_shared<const BoardScanner::Result>(std::move(result));
    ++revision_;
  }
  // Told after the lock is released, since an observer that calls result() takes the same mutex.
  observers_.notify();
}

}  // namespace quarnel
