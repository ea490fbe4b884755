#include "support/Inotify.hpp"

#include "support/Files.hpp"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace quarnel {

struct Inotify::Watch::State {
  struct Subscription {
    int descriptor = -1;
    std::uint32_t mask = 0;
    std::shared_ptr<Handler> handler;
  };

  int fd = -1;
  int wake = -1;  ///< eventfd that ends the reader's poll
  std::mutex mutex;
  std::uint64_t nextId = 1;
  std::map<std::uint64_t, Subscription> subscriptions;

  ~State() {
    ::close(fd);
    ::close(wake);
  }

  void remove(std::uint64_t id) {
    std::lock_guard lock(mutex);
    const auto found = subscriptions.find(id);
    if (found == subscriptions.end()) return;
    const int descriptor = found->second.descriptor;
    subscriptions.erase(found);
    for (const auto& [other, subscription] : subscriptions)
      if (subscription.descriptor == descriptor) return;
    ::inotify_rm_watch(fd, descriptor);
  }

  void dispatch(int descriptor, const Event& event) {
    std::vector<std::shared_ptr<Handler>> handlers;
    {
      std::lock_guard lock(mutex);
      for (const auto& [id, subscription] : subscriptions)
        if (event.overflow || (subscription.descriptor == descriptor && (subscription.mask & event.mask) != 0))
          handlers.push_back(subscription.handler);
    }
    // Outside the lock, so that a handler may end its own watch.
    for (const auto& handler : handlers) (*handler)(event);
  }

  void read(std::stop_token stop) {
    alignas(inotify_event) char buffer[64 * 1024];
    while (!stop.stop_requested()) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      for (;;) {
        const ssize_t length = ::read(fd, buffer, sizeof buffer);
        if (length <= 0) break;
        for (ssize_t offset = 0; offset < length;) {
          const auto* raw = reinterpret_cast<const inotify_event*>(buffer + offset);
          Event event;
          event.mask = raw->mask;
          event.overflow = (raw->mask & IN_Q_OVERFLOW) != 0;
          if (raw->len > 0) event.name = std::string(raw->name, ::strnlen(raw->name, raw->len));
          dispatch(raw->wd, event);
          offset += ssize_t(sizeof(inotify_event) + raw->len);
        }
      }
    }
  }
};

Inotify::Watch& Inotify::Watch::operator=(Watch&& other) noexcept {
  if (this != &other) {
    reset();
    owner_ = std::move(other.owner_);
    id_ = other.id_;
  }
  return *this;
}

void Inotify::Watch::reset() {
  if (auto owner = owner_.lock()) owner->remove(id_);
  owner_.reset();
}

std::expected<std::shared_ptr<Inotify>, FileError> Inotify::open() {
  auto state = std::make_shared<State>();
  state->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (state->fd < 0) return std::unexpected(fileError("inotify", errno));
  state->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (state->wake < 0) return std::unexpected(fileError("eventfd", errno));
  return std::shared_ptr<Inotify>(new Inotify(std::move(state)));
}

std::shared_ptr<Inotify> Inotify::shared() {
  // One descriptor for the whole process: the kernel limits instances per
  // user (128 by default), not watches.
  static const std::shared_ptr<Inotify> instance = [] {
    auto opened = open();
    return opened ? *opened : nullptr;
  }();
  return instance;
}

Inotify::Inotify(std::shared_ptr<State> state)
    : state_(std::move(state)), reader_([state = state_](std::stop_token stop) { state->read(stop); }) {}

Inotify::~Inotify() {
  reader_.request_stop();
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(state_->wake, &one, sizeof one);
  // The last owner may let go from a handler, on the reader itself; the
  // reader keeps the state alive until it returns.
  if (reader_.get_id() == std::this_thread::get_id()) reader_.detach();
}

std::expected<Inotify::Watch, FileError> Inotify::watch(const std::filesystem::path& folder, std::uint32_t mask,
                                                        Handler handler) {
  // Under the lock, so that removing another handler of the same folder
  // cannot drop the kernel's watch between the add and the record.
  std::lock_guard lock(state_->mutex);
  // IN_MASK_ADD: a second handler of the same folder widens the kernel's
  // watch instead of replacing the first handler's events.
  const int descriptor = ::inotify_add_watch(state_->fd, folder.c_str(), mask | IN_ONLYDIR | IN_MASK_ADD);
  if (descriptor < 0) return std::unexpected(fileError(folder, errno));
  const std::uint64_t id = state_->nextId++;
  state_->subscriptions[id] = State::Subscription{descriptor, mask, std::make_shared<Handler>(std::move(handler))};
  return Watch(state_, id);
}

}  // namespace quarnel
