#pragma once
// The application's one IP core library: loaded once when made, loaded
// again away from the main thread after packs change, and published on the
// main thread with the folded search text of every core, made once per
// published library so that a search folds nothing. A reload started while
// another runs stops the earlier one, whose result is dropped even when it
// arrives: the library published is always the one read last.

#include "library/CoreLibrary.hpp"
#include "support/Executor.hpp"
#include "support/Observers.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

class LibraryStore : public std::enable_shared_from_this<LibraryStore> {
 public:
  /// Reads the packs; nothing when stopped before it was done.
  using Load = std::function<std::optional<CoreLibrary>(std::stop_token)>;
  using Subscription = Observers<>::Subscription;

  /// One published library with what its searches look in.
  struct Snapshot {
    std::shared_ptr<const CoreLibrary> library;
    std::optional<std::string> language;
    std::vector<std::string> searchTexts;  ///< one per core of `library->cores`
    std::int64_t revision = 0;
    /// `CoreLibrary::search` over the kept texts; the results point into
    /// `library`.
    std::vector<const LibraryCore*> search(std::string_view query, const std::optional<std::string>& family) const;
  };
  /// A snapshot of any library, its texts folded for the language.
  static std::shared_ptr<Snapshot> index(std::shared_ptr<const CoreLibrary> library,
                                               std::optional<std::string> language, std::int64_t revision = 0);

  /// Loads at once on the calling thread, so that the first reader finds
  /// the cores; later loads run on `background` and publish on `main`.
  /// `language` is the interface's language code for translated texts.
  static std::shared_ptr<LibraryStore> make(std::shared_ptr<Executor> main, std::shared_ptr<Executor> background,
                                            Load load, std::optional<std::string> language = std::nullopt);
  /// The same over the built-in and installed packs.
  static std::shared_ptr<LibraryStore> make(std::shared_ptr<Executor> main, std::shared_ptr<Executor> background,
                                            PackLocations locations, std::optional<std::string> language = std::nullopt);

  /// The last published library with its texts; safe from any thread.
  std::shared_ptr<const Snapshot> snapshot() const;
  std::shared_ptr<const CoreLibrary> library() const;
  /// 0 when made, one more with each published reload.
  std::int64_t revision() const;
  /// The kept snapshot when `library` is the store's library; else one
  /// made for it (a caller that supplied a library of its own).
  std::shared_ptr<const Snapshot> snapshotFor(const std::shared_ptr<const CoreLibrary>& library) const;

  /// Reads the packs again off the main thread and publishes the result
  /// there, then tells the observers. A reload asked for while one runs
  /// stops it and drops its result. Main thread.
  void reload();
  /// Told on the main thread after each published reload.
  [[nodiscard]] Subscription observe(std::function<void()> observer);
  /// At quit: stops a running load, publishes nothing from now on, and
  /// waits up to `limit` for the load to end. Whether none is left. Main
  /// thread.
  bool stopWork(std::chrono::milliseconds limit);

 private:
  struct Running {
    std::mutex mutex;
    std::condition_variable ended;
    int loads = 0;
  };

  LibraryStore(std::shared_ptr<Executor> main, std::shared_ptr<Executor> background, Load load,
               std::optional<std::string> language);
  void publish(std::shared_ptr<Snapshot> snapshot);

  std::shared_ptr<Executor> main_;
  std::shared_ptr<Executor> background_;
  Load load_;
  std::optional<std::string> language_;
  Observers<> observers_;
  std::uint64_t ticket_ = 0;  // main thread: the reload whose result counts
  std::stop_source current_;  // main thread
  bool stopped_ = false;      // main thread
  std::shared_ptr<Running> running_ = std::make_shared<Running>();

  mutable std::mutex mutex_;  // guards the snapshot
  std::shared_ptr<const Snapshot> snapshot_;
};

}  // namespace quarnel
