#pragma once
// The application's current board library: scanned once when made, then
// scanned again away from the main thread whenever something that feeds it
// changed (a user board saved or removed, a pack installed), and published
// on the main thread with a notification that views and the agent host
// follow.

#include "packs/BoardScanner.hpp"
#include "support/Executor.hpp"
#include "support/FolderWatcher.hpp"
#include "support/Observers.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quarnel {

class BoardStore : public std::enable_shared_from_this<BoardStore> {
 public:
  using Scan = std::function<BoardScanner::Result()>;
  using Subscription = Observers<>::Subscription;

  /// Scans at once on the calling thread; later scans run on `background`
  /// and are published on `main`.
  static std::shared_ptr<BoardStore> make(std::shared_ptr<Executor> main, std::shared_ptr<Executor> background,
                                          Scan scan);
  /// The same over the locations of `BoardScanner`, checking boards
  /// against the device database when there is one (it outlives the store).
  static std::shared_ptr<BoardStore> make(std::shared_ptr<Executor> main, std::shared_ptr<Executor> background,
                                          BoardScanner::Locations locations, const DeviceDatabase* database = nullptr);

  /// The library of the last published scan; safe from any thread.
  std::shared_ptr<const BoardLibrary> library() const;
  /// What the last published scan couldn't use.
  std::vector<BoardScanner::Problem> problems() const;
  /// Raised by one with every published scan.
  std::uint64_t revision() const;

  /// Reads every location again and publishes the result on the main
  /// thread, then tells the observers. Asked while a scan runs, one more
  /// scan follows it, so the last change is always seen. Main thread.
  void rescan();
  /// Told on the main thread after each published scan.
  [[nodiscard]] Subscription observe(std::function<void()> observer);
  /// Rescans after any change below the folders (a user board saved or
  /// removed, a pack installed), whoever made it. A missing folder is made
  /// first so that it can be watched. Main thread.
  void follow(const std::vector<std::filesystem::path>& folders);

 private:
  BoardStore(std::shared_ptr<Executor> main, std::shared_ptr<Executor> background, Scan scan);
  void publish(BoardScanner::Result result);

  std::shared_ptr<Executor> main_;
  std::shared_ptr<Executor> background_;
  Scan scan_;
  Observers<> observers_;
  std::vector<std::shared_ptr<FolderWatcher>> watchers_;
  bool scanning_ = false;     // main thread
  bool scanAgain_ = false;    // main thread

  mutable std::mutex mutex_;  // guards the three fields below
  std::shared_ptr<const BoardLibrary> library_;
  std::vector<BoardScanner::Problem> problems_;
  std::uint64_t revision_ = 0;
};

}  // namespace quarnel
