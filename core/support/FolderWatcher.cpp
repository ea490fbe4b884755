/*
 * Turns inotify events into batches that cross from the reader thread to an executor. The handler
 * of each watch queues its event under the mutex and posts at most one delayed flush. The flush
 * takes the queue, brings the set of watches in line with the folders now on disk, and only then
 * calls the consumer. Handlers and posted flushes hold weak pointers, so work that arrives after
 * the owner let go finds nothing to do.
 */
#include "support/FolderWatcher.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

#include <sys/inotify.h>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                        IN_DELETE_SELF | IN_MOVE_SELF;
// The same set less IN_CLOSE_WRITE: new contents in a file leave the folder tree as it was.
constexpr std::uint32_t structuralEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                           IN_MOVE_SELF;

std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  return path;
}

}  // namespace

// What the reader thread, the delivering executor and the owner share.
struct FolderWatcher::Shared {
  // The fields above the mutex are set before the first watch exists and stay unchanged, so every
  // thread reads them without the lock.
  fs::path root;
  std::chrono::milliseconds latency{};
  Executor* deliver = nullptr;
  Consumer consumer;
  std::vector<std::string> skipped;
  std::shared_ptr<Inotify> inotify;

  std::mutex mutex;  // guards what follows
  bool stopped = false;
  bool flushPosted = false;
  bool lostEvents = false;
  std::vector<Event> pending;
  std::map<fs::path, Inotify::Watch> watches;

  bool isSkipped(const fs::path& entry) const {
    const std::string name = entry.filename().string();
    return name.starts_with('.') || std::ranges::find(skipped, name) != skipped.end();
  }

  // Watches `folder` and the folders below it; false when the kernel's
  // watches ran out. Runs on the owner's or the delivering thread.
  bool watchTree(const std::shared_ptr<Shared>& self, const fs::path& folder) {
    // The list grows while the loop walks it, level by level, hence the index: push_back would
    // invalidate iterators.
    std::vector<fs::path> folders{folder};
    for (std::size_t i = 0; i < folders.size(); ++i) {
      std::error_code error;
      for (fs::directory_iterator it(folders[i], error), end; !error && it != end; it.increment(error))
        if (it->is_directory(error) && !it->is_symlink(error) && !isSkipped(it->path())) folders.push_back(it->path());
    }
    for (const auto& each : folders) {
      {
        std::scoped_lock lock(mutex);
        // Folders already watched are passed over, so walking a tree again adds only what is new.
        if (stopped || watches.contains(each)) continue;
      }
      // A strong pointer here could let Shared keep itself alive through the watches it owns.
      auto watch = inotify->watch(each, watchedEvents, [weak = std::weak_ptr(self), each](const Inotify::Event& e) {
        if (auto shared = weak.lock()) shared->take(shared, each, e);
      });
      if (!watch) {
        if (watch.error().code == std::errc::no_space_on_device) return false;
        continue;  // a folder that went away meanwhile
      }
      std::scoped_lock lock(mutex);
      // After a stop in the meantime the new watch is not stored and ends with this scope.
      if (!stopped) watches.emplace(each, std::move(*watch));
    }
    return true;
  }

  // On the reader thread: must not block, and never touches the watches.
  void take(const std::shared_ptr<Shared>& self, const fs::path& folder, const Inotify::Event& event) {
    std::scoped_lock lock(mutex);
    if (stopped) return;
    // With 4096 events pending, the next one discards them all. Until the flush, later events are
    // dropped too, since the root event will cover them. IN_IGNORED only tells that a watch ended,
    // so it is not queued.
    if (event.overflow || pending.size() >= batchLimit) {
      lostEvents = true;
      pending.clear();
    } else if (!lostEvents && !(event.mask & IN_IGNORED)) {
      // inotify gives no name when the event concerns the watched folder itself.
      const bool isFolderItself = event.name.empty();
      pending.push_back(Event{withoutTrailingSlash((isFolderItself ? folder : folder / event.name).string()),
                              (event.mask & structuralEvents) != 0, isFolderItself || (event.mask & IN_ISDIR) != 0});
    }
    // Later events join the flush already posted without putting it off: with a latency of 100 ms,
    // changes at 0, 30 and 80 ms go out together at about 100 ms.
    if (flushPosted || (pending.empty() && !lostEvents)) return;
    flushPosted = true;
    deliver->postAfter(latency, [weak = std::weak_ptr(self)] {
      if (auto shared = weak.lock()) shared->flush(shared);
    });
  }

  // On the delivering executor.
  void flush(const std::shared_ptr<Shared>& self) {
    std::vector<Event> batch;
    {
      std::scoped_lock lock(mutex);
      // Reset under the same lock that takes the queue, so an event coming right after posts a
      // flush of its own.
      flushPosted = false;
      if (stopped) return;
      // Marked as a structural folder event, so the loop below walks the whole tree again and
      // finds folders whose creation was lost.
      if (lostEvents) batch.push_back(Event{withoutTrailingSlash(root.string()), true, true});
      else batch = std::move(pending);
      pending.clear();
      lostEvents = false;
    }
    for (const auto& event : batch) {
      if (!event.isStructural || !event.isDirectory) continue;
      // The disk decides, not the event: a folder made and removed within one batch ends up in
      // forgetBelow.
      if (fs::is_directory(event.path)) watchTree(self, event.path);
      else forgetBelow(event.path);
    }
    // Called without the lock, so the consumer may call stop() or watchedFolders().
    if (!batch.empty()) consumer(std::move(batch));
  }

  void forgetBelow(const fs::path& folder) {
    // Declared outside the locked block, so the watches end after the mutex is released.
    std::vector<Inotify::Watch> dropped;
    {
      std::scoped_lock lock(mutex);
      for (auto it = watches.begin(); it != watches.end();) {
        // Compares whole path components: forgetting /a/b drops /a/b and /a/b/c but keeps /a/bc.
        auto [a, b] = std::ranges::mismatch(folder, it->first);
        if (a == folder.end()) {
          dropped.push_back(std::move(it->second));
          it = watches.erase(it);
        } else {
          ++it;
        }
      }
    }
  }
};

std::shared_ptr<FolderWatcher> FolderWatcher::start(const fs::path& folder, std::chrono::milliseconds latency,
                                                    Executor& deliver, Consumer consumer,
                                                    std::span<const std::string_view> skippedNames,
                                                    std::shared_ptr<Inotify> inotify) {
  if (!inotify) return nullptr;
  std::error_code error;
  fs::path root = fs::weakly_canonical(folder, error);
  if (error) root = folder;
  auto shared = std::make_shared<Shared>();
  shared->root = root;
  shared->latency = latency;
  shared->deliver = &deliver;
  shared->consumer = std::move(consumer);
  for (auto name : skippedNames) shared->skipped.emplace_back(name);
  shared->inotify = std::move(inotify);
  // Without a watch on the root itself (a folder that is gone) there is
  // nothing to run.
  if (!shared->watchTree(shared, root) || shared->watches.empty()) {
    std::scoped_lock lock(shared->mutex);
    // Watches made before the failure may already have posted a flush; this flag makes it return
    // without a batch.
    shared->stopped = true;
    shared->watches.clear();
    return nullptr;
  }
  std::shared_ptr<FolderWatcher> watcher(new FolderWatcher);
  watcher->root_ = std::move(root);
  watcher->shared_ = std::move(shared);
  return watcher;
}

void FolderWatcher::stop() {
  if (!shared_) return;
  std::map<fs::path, Inotify::Watch> watches;
  {
    std::scoped_lock lock(shared_->mutex);
    shared_->stopped = true;
    watches = std::move(shared_->watches);
    shared_->pending.clear();
  }
  // The watches end outside the lock: ending one waits for nothing, but a
  // handler of the reader may be waiting for this lock.
  watches.clear();
}

FolderWatcher::~FolderWatcher() { stop(); }

std::size_t FolderWatcher::watchedFolders() const {
  std::scoped_lock lock(shared_->mutex);
  return shared_->watches.size();
}

}  // namespace quarnel
