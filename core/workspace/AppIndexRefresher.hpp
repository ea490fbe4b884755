#pragma once
// Keeps a verified copy of the application's own package index (the
// recommended toolchains and agent CLI) in the user's cache folder and
// hands the newest verified index, the cached or the shipped one, to
// those who apply it. One loop for the life of the process: it wakes
// every six hours and downloads at most once a day (the last attempt is
// kept in the setting "appIndexLastAttempt"); the toolchain settings ask
// for an immediate check. Only built-in keys are trusted here.
// Main thread; the downloads run on worker threads.

#include "packages/IndexSigningKey.hpp"
#include "packages/PackageIndexLoader.hpp"
#include "packages/VerifiedIndex.hpp"
#include "support/Date.hpp"
#include "support/Executor.hpp"
#include "support/SettingsStore.hpp"
#include "support/StoppableTasks.hpp"

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

class AppIndexRefresher {
 public:
  static constexpr const char* lastAttemptKey = "appIndexLastAttempt";
  /// The least time between two downloads of the loop.
  static constexpr std::chrono::seconds downloadInterval{86400};
  /// The time between two wake-ups of the loop.
  static constexpr std::chrono::seconds wakeInterval{21600};

  struct Current {
    std::string generated;  ///< of the index now in use
    friend bool operator==(const Current&, const Current&) = default;
  };
  struct Failed {
    std::string text;  ///< one sentence for the user
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  using CheckResult = std::variant<Current, Failed>;

  struct Options {
    SettingsStore* defaults = nullptr;
    std::string indexURL = PackageIndexLoader::appIndexURL();
    std::filesystem::path cacheFolder = PackageIndexLoader::cacheFolder();
    std::filesystem::path resources;  ///< where the shipped copy lies
    /// The keys trusted; the built-in ones, made when first used, when none
    /// are given.
    std::optional<std::vector<IndexSigningKey>> keys;
    PackageIndexLoader::Fetch fetch = &PackageIndexLoader::fetchIndexData;
    /// Takes every verified index the refresher settles on: the toolchain
    /// model's and the agent setup's index, in that order.
    std::function<void(const VerifiedIndex&)> apply;
    std::function<Date()> now = [] { return std::chrono::system_clock::now(); };
  };

  AppIndexRefresher(Executor& mainThread, Options options);
  ~AppIndexRefresher();
  AppIndexRefresher(const AppIndexRefresher&) = delete;
  AppIndexRefresher& operator=(const AppIndexRefresher&) = delete;

  /// Starts the loop once; under a test runner or a preview, nothing.
  void start();
  /// Starts the loop whatever the environment; `start` without its test.
  void startLoop();
  bool isStarted() const { return started_; }
  /// Downloads now, whatever the day's rule says, and answers what is in
  /// use afterwards; the attempt also counts for the loop.
  void check(Date now, std::function<void(CheckResult)> done);

  /// The sentence for a failed download of the index.
  static std::string failureText(const PackageIndexLoader::Failure& failure);
  /// The index and signature bytes, fetched and checked: verified with
  /// `keys` and decoded, not yet written anywhere.
  struct Fetched {
    std::string index;
    std::string signature;
  };
  static std::expected<Fetched, PackageIndexLoader::Failure> fetchChecked(const std::string& url,
                                                                          const std::vector<IndexSigningKey>& keys,
                                                                          const PackageIndexLoader::Fetch& fetch,
                                                                          std::stop_token stop);
  /// Whether the loop downloads: never tried, a day or more since the
  /// last attempt, or an attempt recorded over a day in the future.
  static bool isDue(std::optional<Date> lastAttempt, Date now);

  /// The offline index now, handed to `apply` when there is one.
  std::optional<VerifiedIndex> applyOfflineIndex();
  /// The offline index now, verified and handed to nobody.
  std::optional<VerifiedIndex> offlineIndex() const;

  bool stopWork(std::chrono::milliseconds limit) { return work_.stop(limit); }

 private:
  void wake();
  const std::vector<IndexSigningKey>& keys() const;
  /// Downloads on a worker thread; writes the cache on the main thread,
  /// so that two refreshes never interleave their files.
  void refresh(std::function<void(std::optional<PackageIndexLoader::Failure>)> done);

  Executor& main_;
  Options options_;
  bool started_ = false;
  Lifetime lifetime_;
  StoppableTasks work_;
};

}  // namespace quarnel
