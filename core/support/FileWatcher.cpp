#include "support/FileWatcher.hpp"

#include <cerrno>
#include <mutex>
#include <optional>

#include <sys/inotify.h>

namespace quarnel {

namespace {

// A file that was modified and not yet closed is still being written (a
// tool writing its output in place, as yosys does): it is told once closed,
// or after this long without a change from a writer that keeps it open.
constexpr std::chrono::milliseconds openWriteLimit{5000};
constexpr std::chrono::milliseconds openWriteRecheck{100};

}  // namespace

// Reached from the reader thread (events) and the executor (deliveries).
// At most one delivery waits on the executor: a burst of events (a large
// file written in many pieces) costs one timer per quiet spell, not one per
// event.
struct FileWatcher::Shared : std::enable_shared_from_this<Shared> {
  std::mutex mutex;
  bool alive = true;
  bool scheduled = false;
  bool writing = false;                  ///< modified since it was last closed
  std::chrono::milliseconds heldFor{};  ///< quiet time spent waiting for the close
  std::uint64_t generation = 0;
  Executor* executor = nullptr;
  std::chrono::milliseconds debounce{};
  std::function<void()> onChange;

  // Called with the mutex held.
  void schedule(std::uint64_t seen, std::chrono::milliseconds delay) {
    scheduled = true;
    executor->postAfter(delay, [self = shared_from_this(), seen] { self->deliver(seen); });
  }

  void deliver(std::uint64_t seen) {
    std::function<void()> call;
    {
      std::lock_guard lock(mutex);
      if (!alive) return;
      if (generation != seen) {  // more came meanwhile: wait for quiet
        schedule(generation, debounce);
        return;
      }
      if (writing && heldFor < openWriteLimit) {
        heldFor += openWriteRecheck;
        schedule(generation, openWriteRecheck);
        return;
      }
      scheduled = false;
      call = onChange;
    }
    call();
  }

  /// `stillWriting` is none for events that say nothing about a writer
  /// (attributes, creation).
  void changed(std::optional<bool> stillWriting) {
    std::lock_guard lock(mutex);
    if (!alive) return;
    ++generation;
    writing = stillWriting.value_or(writing);
    heldFor = {};
    if (!scheduled) schedule(generation, debounce);
  }
};

FileWatcher::FileWatcher(std::filesystem::path file, Executor& executor, std::function<void()> onChange,
                         std::chrono::milliseconds debounce, std::shared_ptr<Inotify> inotify)
    : file_(std::move(file)), shared_(std::make_shared<Shared>()) {
  shared_->executor = &executor;
  shared_->debounce = debounce;
  shared_->onChange = std::move(onChange);
  if (!inotify) {
    failure_ = FileError{file_.string(), std::error_code(ENOSYS, std::generic_category())};
    return;
  }
  const std::filesystem::path folder = file_.has_parent_path() ? file_.parent_path() : std::filesystem::path(".");
  constexpr std::uint32_t mask = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                 IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
  auto watched = inotify->watch(
      folder, mask, [shared = std::weak_ptr<Shared>(shared_), name = file_.filename().string()](const Inotify::Event& event) {
        const bool folderGone = (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) != 0;
        if (!event.overflow && !folderGone && event.name != name) return;
        std::optional<bool> writing;
        if (event.overflow || folderGone || (event.mask & (IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE)))
          writing = false;
        else if (event.mask & IN_MODIFY)
          writing = true;
        if (const auto state = shared.lock()) state->changed(writing);
      });
  if (watched) {
    watch_ = std::move(*watched);
  } else {
    failure_ = watched.error();
  }
}

FileWatcher::~FileWatcher() { stop(); }

void FileWatcher::stop() {
  watch_.reset();
  std::lock_guard lock(shared_->mutex);
  shared_->alive = false;
}

bool FileWatcher::isWatching() const { return static_cast<bool>(watch_); }

}  // namespace quarnel
