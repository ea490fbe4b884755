#pragma once
// Reports changes anywhere below one folder, in batches, through the shared
// inotify layer. inotify watches one folder level, so every folder that
// the project scanner keeps (no hidden ones, no skipped caches, links not
// followed) gets its own watch, and a folder that appears is watched once
// its batch is delivered. Whatever was lost (a queue overflow, a flood of
// changes) becomes one structural event for the root: look at everything.

#include "support/Executor.hpp"
#include "support/Inotify.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

class FolderWatcher {
 public:
  struct Event {
    std::string path;           ///< absolute, no trailing "/"
    bool isStructural = false;  ///< the change can alter the folder tree
    bool isDirectory = false;   ///< a folder, or a whole subtree to look at again
    friend bool operator==(const Event&, const Event&) = default;
  };
  using Consumer = std::function<void(std::vector<Event>)>;

  /// Pending events above this count collapse into one root rescan.
  static constexpr std::size_t batchLimit = 4096;

  /// Watches `folder` and hands each batch to `consumer` on `deliver`, the
  /// first change after a quiet spell `latency` later with what followed.
  /// Nothing when inotify is missing, the folder cannot be watched or the
  /// kernel's watches run out (ENOSPC): the owner then runs without a
  /// watcher and rescans on activation.
  static std::shared_ptr<FolderWatcher> start(const std::filesystem::path& folder, std::chrono::milliseconds latency,
                                              Executor& deliver, Consumer consumer,
                                              std::span<const std::string_view> skippedNames,
                                              std::shared_ptr<Inotify> inotify = Inotify::shared());

  /// Ends the watching; no batch is delivered afterwards. Safe twice.
  void stop();
  ~FolderWatcher();
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  const std::filesystem::path& root() const { return root_; }
  /// How many folders are watched.
  std::size_t watchedFolders() const;

  struct Shared;

 private:
  FolderWatcher() = default;
  std::filesystem::path root_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace quarnel
