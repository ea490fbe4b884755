#pragma once
// The application's current board library: scanned once when made, then
// scanned again away from the main thread whenever something that feeds it
// changed (a user board saved or removed, a pack installed), and published
// on the main thread with a notification that views and the agent host
// follow. It also knows where each board was read, and saves user boards.

#include "boards/UserBoards.hpp"
#include "packs/BoardScanner.hpp"
#include "support/Executor.hpp"
#include "support/FolderWatcher.hpp"
#include "support/Observers.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace quarnel {

class BoardStore : public std::enable_shared_from_this<BoardStore> {
 public:
  using Scan = std::function<BoardScanner::Result()>;
  using Subscription = Observers<>::Subscription;

  using Entry = BoardLibrary::Entry;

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
  /// The whole last published scan, with where each board was read.
  std::shared_ptr<const BoardScanner::Result> result() const;
  /// The boards in force in library order, then (when asked) the pack
  /// boards that a newer board replaces.
  std::vector<Entry> entries(bool withReplaced = false) const;
  /// The first board in force with the id.
  std::optional<Entry> entryWithID(std::string_view id) const;
  /// What the last published scan couldn't use.
  std::vector<BoardScanner::Problem> problems() const;
  /// The folder of the user's own boards, when the store has one.
  const std::optional<std::filesystem::path>& userBoards() const { return userBoards_; }
  /// The device database the boards are checked against, when there is one.
  const DeviceDatabase* database() const { return database_; }
  /// Raised by one with every published scan.
  std::uint64_t revision() const;

  /// Reads every location again and publishes the result on the main
  /// thread, then tells the observers. Asked while a scan runs, one more
  /// scan follows it, so the last change is always seen. Main thread.
  void rescan();
  /// Reads every location again on the calling (main) thread and
  /// publishes the result at once, for callers that read the library
  /// straight after a change they made.
  void reload();
  /// Writes the board among the user's boards (a store made over a scan
  /// function has no such folder) and reloads the library. Main thread.
  std::expected<std::filesystem::path, UserBoards::Failure> save(const BoardDefinition& board,
                                                                 const std::optional<std::filesystem::path>& original);
  /// Told on the main thread after each published scan.
  [[nodiscard]] Subscription observe(std::function<void()> observer);
  /// Rescans after any change below the folders (a user board saved or
  /// removed, a pack installed), whoever made it. A missing folder is made
  /// first so that it can be watched. Main thread.
  void follow(const std::vector<std::filesystem::path>& folders);
  /// At quit: stops following the folders, starts no scan and publishes
  /// nothing from now on, and waits up to `limit` for a running scan to
  /// end. Returns whether none is left running. Main thread.
  bool stopWork(std::chrono::milliseconds limit);

 private:
  // Whether a scan runs on the background executor, readable from there.
  struct Running {
    std::mutex mutex;
    std::condition_variable ended;
    bool scan = false;
  };

  BoardStore(std::shared_ptr<Executor> main, std::shared_ptr<Executor> background, Scan scan);
  void publish(BoardScanner::Result result);

  std::shared_ptr<Executor> main_;
  std::shared_ptr<Executor> background_;
  Scan scan_;
  std::optional<std::filesystem::path> userBoards_;
  const DeviceDatabase* database_ = nullptr;
  Observers<> observers_;
  std::vector<std::shared_ptr<FolderWatcher>> watchers_;
  bool scanning_ = false;     // main thread
  bool scanAgain_ = false;    // main thread
  bool stopped_ = false;      // main thread
  std::shared_ptr<Running> running_ = std::make_shared<Running>();

  mutable std::mutex mutex_;  // guards the two fields below
  std::shared_ptr<const BoardScanner::Result> result_;
  std::uint64_t revision_ = 0;
};

}  // namespace quarnel
