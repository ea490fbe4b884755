#pragma once
// The one layer over the kernel's inotify: an instance with a reader
// thread that watches any number of folders (each one level deep) and hands
// every event to the handlers of its folder. The file watcher and the
// recursive project-folder watcher both sit on it.

#include "support/Failure.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace quarnel {

class Inotify {
 public:
  struct Event {
    std::string name;        ///< the entry within the watched folder; empty for the folder itself
    std::uint32_t mask = 0;  ///< IN_* bits of the event
    /// The kernel's queue overflowed: events were lost, everything watched
    /// must be looked at again.
    bool overflow = false;
    friend bool operator==(const Event&, const Event&) = default;
  };
  /// Called on the reader thread; must not block.
  using Handler = std::function<void(const Event&)>;

  /// Ends one handler's watching when destroyed (or reset).
  class Watch {
   public:
    Watch() = default;
    Watch(Watch&& other) noexcept : owner_(std::move(other.owner_)), id_(other.id_) {}
    Watch& operator=(Watch&& other) noexcept;
    ~Watch() { reset(); }
    void reset();
    explicit operator bool() const { return !owner_.expired(); }

   private:
    friend class Inotify;
    struct State;
    Watch(std::weak_ptr<State> owner, std::uint64_t id) : owner_(std::move(owner)), id_(id) {}
    std::weak_ptr<State> owner_;
    std::uint64_t id_ = 0;
  };

  /// A new instance with its own descriptor and reader thread.
  static std::expected<std::shared_ptr<Inotify>, FileError> open();
  /// The process's shared instance, opened on first use; absent when
  /// inotify is not available.
  static std::shared_ptr<Inotify> shared();

  ~Inotify();
  Inotify(const Inotify&) = delete;
  Inotify& operator=(const Inotify&) = delete;

  /// Watches `folder` for the IN_* events of `mask`; several handlers of
  /// one folder share the kernel's watch. Overflow reaches every handler.
  [[nodiscard]] std::expected<Watch, FileError> watch(const std::filesystem::path& folder, std::uint32_t mask,
                                                      Handler handler);

 private:
  using State = Watch::State;
  explicit Inotify(std::shared_ptr<State> state);

  // Shared with the reader thread, which may outlive this handle when the
  // last owner lets go from inside a handler.
  std::shared_ptr<State> state_;
  std::jthread reader_;
};

}  // namespace quarnel
