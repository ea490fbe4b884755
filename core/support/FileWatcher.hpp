#pragma once
// Watches one file for changes by other programs and by this one.
//
// The file is watched through its parent folder, filtered by its name: an
// atomic replacement (a rename over the file, as every save here does)
// swaps the inode, and a watch on the file itself would be lost with it.
// Events are gathered and delivered once, after a quiet spell, on the
// given executor (the main thread).

#include "support/Executor.hpp"
#include "support/Failure.hpp"
#include "support/Inotify.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace quarnel {

class FileWatcher {
 public:
  static constexpr std::chrono::milliseconds defaultDebounce{100};

  /// Begins watching at once; `onChange` runs on `executor`, which must
  /// outlive the watcher's deliveries (the main thread does). A folder
  /// that cannot be watched leaves the watcher idle with `failure()` set.
  FileWatcher(std::filesystem::path file, Executor& executor, std::function<void()> onChange,
              std::chrono::milliseconds debounce = defaultDebounce,
              std::shared_ptr<Inotify> inotify = Inotify::shared());
  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  /// Ends the watching; no change is delivered afterwards, even one
  /// already waiting on the executor.
  void stop();

  const std::filesystem::path& file() const { return file_; }
  bool isWatching() const;
  const std::optional<FileError>& failure() const { return failure_; }

 private:
  struct Shared;

  std::filesystem::path file_;
  std::shared_ptr<Shared> shared_;
  Inotify::Watch watch_;
  std::optional<FileError> failure_;
};

}  // namespace quarnel
