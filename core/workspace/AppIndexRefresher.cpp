/*
 * Runs a loop on the main thread that fetches a package index and its signature, writes the
 * verified pair to a cache folder and passes the resulting offline index to a callback. The loop
 * and a manual check both go through refresh, whose download runs on a worker and whose
 * continuation does the writing. Neither hands out the downloaded bytes: after a success they load
 * the offline index again and use that. They share the stored time of the last attempt, so a
 * manual check also puts off the loop's next download.
 */
#include "workspace/AppIndexRefresher.hpp"

#include "packages/IndexSignature.hpp"
#include "support/Failure.hpp"
#include "support/Files.hpp"
#include "support/UserFolders.hpp"

namespace quarnel {

namespace fs = std::filesystem;
using IndexLoadFailure = PackageIndexLoader::Failure;

AppIndexRefresher::AppIndexRefresher(Executor& mainThread, Options options)
    : main_(mainThread), options_(std::move(options)), work_(mainThread) {
  if (options_.resources.empty()) options_.resources = resourcesFolder();
}

AppIndexRefresher::~AppIndexRefresher() { work_.stop(std::chrono::seconds(5)); }

void AppIndexRefresher::start() {
  if (started_ || isTestEnvironment() || isRunningForPreviews()) return;
  startLoop();
}

void AppIndexRefresher::startLoop() {
  if (started_) return;
  started_ = true;
  wake();
}

bool AppIndexRefresher::isDue(std::optional<Date> lastAttempt, Date now) {
  // With a last attempt at second 100000, the next is due from 186400 on. A clock that reads below
  // 13600 also counts as due; otherwise a time stored while the clock ran ahead could block
  // downloads until that date came round.
  if (!lastAttempt) return true;
  return now >= *lastAttempt + downloadInterval || now < *lastAttempt - downloadInterval;
}

void AppIndexRefresher::wake() {
  const auto next = lifetime_.guard([this] { wake(); });
  const auto sleep = [this, next] {
    main_.postAfter(std::chrono::duration_cast<std::chrono::milliseconds>(wakeInterval), next);
  };
  const Date now = options_.now();
  const auto last = options_.defaults ? options_.defaults->get<Date>(lastAttemptKey) : std::nullopt;
  if (!isDue(last, now)) return sleep();
  // Stored before anything is fetched: a failed attempt counts too.
  if (options_.defaults) options_.defaults->set(lastAttemptKey, now);
  // The next wake-up is posted only when the refresh has ended, so the loop never has two of its
  // own running. After a failure the stored time still holds, and the fourth wake-up (4 times
  // 21600 seconds is 86400) is the first to try again.
  refresh([this, sleep](std::optional<IndexLoadFailure> failure) {
    if (!failure) applyOfflineIndex();
    sleep();
  });
}

void AppIndexRefresher::check(Date now, std::function<void(CheckResult)> done) {
  if (options_.defaults) options_.defaults->set(lastAttemptKey, now);
  refresh([this, done = std::move(done)](std::optional<IndexLoadFailure> failure) {
    if (failure) return done(Failed{failureText(*failure)});
    const auto index = applyOfflineIndex();
    if (!index) return done(Failed{"No valid package index was found."});
    done(Current{index->index.generated});
  });
}

std::expected<AppIndexRefresher::Fetched, IndexLoadFailure> AppIndexRefresher::fetchChecked(
    const std::string& url, const std::vector<IndexSigningKey>& keys, const PackageIndexLoader::Fetch& fetch,
    std::stop_token stop) {
  auto index = fetch(url, stop);
  if (!index) return std::unexpected(IndexLoadFailure{IndexLoadFailure::Download{index.error()}});
  auto signature = fetch(IndexSignature::signatureURL(url), stop);
  if (!signature) return std::unexpected(IndexLoadFailure{IndexLoadFailure::Download{signature.error()}});
  // The verified result serves only as a test here; the raw bytes go on, since the signature
  // belongs to them.
  if (auto checked = PackageIndexLoader::verified(*index, *signature, keys, VerifiedIndex::Remote{url}); !checked)
    return std::unexpected(checked.error());
  return Fetched{std::move(*index), std::move(*signature)};
}

void AppIndexRefresher::refresh(std::function<void(std::optional<IndexLoadFailure>)> done) {
  // The worker gets its own copies of the URL, the keys and the fetch function, so it does not
  // touch options_.
  work_.start(
      [url = options_.indexURL, keys = keys(), fetch = options_.fetch](std::stop_token stop) {
        return fetchChecked(url, keys, fetch, stop);
      },
      [this, done = std::move(done)](std::expected<Fetched, IndexLoadFailure> fetched) {
        if (!fetched) return done(fetched.error());
        // Errors here are no failure of the refresh: the offline index
        // then comes from the files that are there.
        std::error_code ignored;
        fs::create_directories(options_.cacheFolder, ignored);  // writes: the index cache in the user's cache folder
        // writes: the index cache in the user's cache folder
        if (writeFileAtomically(options_.cacheFolder / "index.json", fetched->index))
          // writes: the index cache in the user's cache folder
          (void)writeFileAtomically(options_.cacheFolder / "index.json.sig", fetched->signature);
        done(std::nullopt);
      });
}

std::optional<VerifiedIndex> AppIndexRefresher::applyOfflineIndex() {
  auto index = offlineIndex();
  if (index && options_.apply) options_.apply(*index);
  return index;
}

std::optional<VerifiedIndex> AppIndexRefresher::offlineIndex() const {
  return PackageIndexLoader::offlineIndex(options_.cacheFolder, options_.resources, keys());
}

// A list that was given but is empty still counts as given and does not fall back to the built-in
// keys.
const std::vector<IndexSigningKey>& AppIndexRefresher::keys() const {
  return options_.keys ? *options_.keys : IndexSigningKey::builtInKeys();
}

std::string AppIndexRefresher::failureText(const IndexLoadFailure& failure) {
  // The generic lambda takes the reasons that have no sentence of their own, so a new reason
  // compiles and gets the general text.
  return std::visit(
      Overloaded{[](const IndexLoadFailure::Signature&) {
                   return std::string("The downloaded package index isn't signed by Quarnel, so it wasn't used.");
                 },
                 [](const IndexLoadFailure::Download& f) { return "The package index couldn't be downloaded: " + f.text; },
                 [](const auto&) {
                   return std::string("The downloaded package index couldn't be read, so it wasn't used.");
                 }},
      failure.reason);
}

}  // namespace quarnel
