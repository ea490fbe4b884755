#include "support/FileWatcher.hpp"

#include <cerrno>
#include <mutex>

#include <sys/inotify.h>

namespace quarnel {

// Reached from the reader thread (events) and the executor (deliveries).
struct FileWatcher::Shared {
  std::mutex mutex;
  bool alive = true;
  std::uint64_t generation = 0;
  Executor* executor = nullptr;
  std::chrono::milliseconds debounce{};
  std::function<void()> onChange;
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
        const auto state = shared.lock();
        if (!state) return;
        std::lock_guard lock(state->mutex);
        if (!state->alive) return;
        const std::uint64_t generation = ++state->generation;
        state->executor->postAfter(state->debounce, [state, generation] {
          std::function<void()> deliver;
          {
            std::lock_guard lock(state->mutex);
            if (!state->alive || state->generation != generation) return;
            deliver = state->onChange;
          }
          deliver();
        });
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
