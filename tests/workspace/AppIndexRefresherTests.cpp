// The refresh of the application's own index: once a day at most, only
// with the built-in keys, the cache written only by a refresh that checked
// out, and the newest verified copy handed on.
#include "workspace/AppIndexRefresher.hpp"

#include "WorkspaceTestSupport.hpp"
#include "common/PackageFixtures.hpp"
#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Refresher = AppIndexRefresher;

// Runs the refresher against a `served` map in place of a server, a clock set by hand and a
// temporary folder for cache and resources. Results arrive through `main`, so a test sees them
// only while it pumps that executor.
class AppIndexRefresherTest : public ::testing::Test {
 protected:
  // The callbacks hold `this` and look up `served` and `now` when they are called, so a test can
  // change either after the refresher is built. A refresher made from these options must not
  // outlive the fixture.
  Refresher::Options options() {
    // `key` is the one accepted signer; an index signed by another TestKey fails the signature
    // check.
    return {.defaults = &settings,
            .indexURL = "https://update.test/index.json",
            .cacheFolder = temp.path() / "cache",
            .resources = temp.path() / "resources",
            .keys = std::vector{key.key},
            .fetch = [this](const std::string& url, std::stop_token) -> std::expected<std::string, std::string> {
              ++fetches;
              // A URL without an entry answers like a missing file, so a test takes the index or
              // its signature off the server by erasing that entry.
              const auto found = served.find(url);
              if (found == served.end()) return std::unexpected("the server answered 404 (Not Found)");
              return found->second;
            },
            .apply = [this](const VerifiedIndex& index) { applied.push_back(index.index.generated); },
            .now = [this] { return now; }};
  }
  // The signature covers the exact text, so both entries are replaced together. `schema` allows an
  // index that is properly signed yet can't be read, which keeps the signature check and the
  // reading apart.
  void serve(const std::string& generated, const test::TestKey& signer, int schema = 1) {
    PackageIndex index{generated, {}};
    index.schema = schema;
    const auto text = test::indexText(index);
    served["https://update.test/index.json"] = text;
    served["https://update.test/index.json.sig"] = signer.sign(text);
  }
  // Puts a signed index among the resources, with the same key as the downloads, so it passes the
  // same check.
  void ship(const std::string& generated) {
    const auto text = test::indexText({generated, {}});
    temp.write("resources/vintrop-index.json", text);
    temp.write("resources/vintrop-index.json.sig", key.sign(text));
  }
  // Turns the callback into a return value. If no answer comes in time the expectation fails and
  // "no answer" is returned, so the caller's comparison fails too instead of reading an empty
  // optional.
  Refresher::CheckResult check(Refresher& refresher) {
    std::optional<Refresher::CheckResult> result;
    refresher.check(now, [&](Refresher::CheckResult r) { result = std::move(r); });
    EXPECT_TRUE(test::pumpUntil(main, [&] { return result.has_value(); }));
    return result.value_or(Refresher::Failed{"no answer"});
  }
  // Joins index and signature, so comparing two results notices a change in either file. Without a
  // cached index the text is empty.
  std::string cached() const {
    return fs::exists(temp.path() / "cache/index.json") ? temp.read("cache/index.json") + temp.read("cache/index.json.sig") : "";
  }

  ManualExecutor main;
  test::TempFolder temp;
  // Needs `temp` above it, as members are initialized in the order of their declaration.
  SettingsStore settings{temp.path() / "settings.json"};
  test::TestKey key = test::TestKey::make();
  std::map<std::string, std::string> served;
  // The fetcher counts on the worker thread while the test body reads.
  std::atomic<int> fetches = 0;
  std::vector<std::string> applied;
  Date now = std::chrono::sys_days{std::chrono::year{2026} / 6 / 1};
};

TEST_F(AppIndexRefresherTest, TheLoopDownloadsAtOnceThenOnceADay) {
  serve("2026-06-01", key);
  Refresher refresher(main, options());
  refresher.start();  // under a test runner, nothing
  EXPECT_FALSE(refresher.isStarted());
  refresher.startLoop();
  // The second call must not add a second loop; the count of two fetches below would show one.
  refresher.startLoop();
  ASSERT_TRUE(test::pumpUntil(main, [&] { return applied.size() == 1; }));
  EXPECT_EQ(fetches.load(), 2);  // the index and its signature
  EXPECT_EQ(settings.get<Date>(Refresher::lastAttemptKey), now);
  EXPECT_EQ(applied, std::vector<std::string>{"2026-06-01"});

  // Two clocks are at work: advancing `main` fires the wake timer, while `now` decides whether a
  // download is due. At 23 hours the loop wakes and must leave the count at 2; pumping for a while
  // gives an unwanted fetch time to show.
  now += 23h;
  main.advance(std::chrono::duration_cast<std::chrono::milliseconds>(Refresher::wakeInterval));
  test::pumpFor(main, 50ms);
  EXPECT_EQ(fetches.load(), 2);
  // 23 h + 1 h is exactly a day after the attempt, and the limit itself counts as due: two more
  // fetches make 4.
  now += 1h;
  main.advance(std::chrono::duration_cast<std::chrono::milliseconds>(Refresher::wakeInterval));
  ASSERT_TRUE(test::pumpUntil(main, [&] { return fetches == 4; }));
}

TEST_F(AppIndexRefresherTest, WhatCountsAsALastAttempt) {
  EXPECT_TRUE(Refresher::isDue(std::nullopt, now));
  EXPECT_FALSE(Refresher::isDue(now - 23h, now));
  EXPECT_TRUE(Refresher::isDue(now - 24h, now));
  EXPECT_TRUE(Refresher::isDue(now + 48h, now));  // the clock was set back
  // An attempt slightly in the future still counts as recent, so a small step back of the clock
  // causes no download, unlike the 48 hours above.
  EXPECT_FALSE(Refresher::isDue(now + 1h, now));
  // A stored value that isn't a date counts as no attempt at all, so the loop fetches at once.
  settings.set(Refresher::lastAttemptKey, std::string("yesterday"));
  serve("g", key);
  Refresher refresher(main, options());
  refresher.startLoop();
  ASSERT_TRUE(test::pumpUntil(main, [&] { return fetches == 2; }));
}

TEST_F(AppIndexRefresherTest, OnlyAVerifiedReadableIndexReachesTheCache) {
  Refresher refresher(main, options());
  serve("first", key);
  ASSERT_EQ(check(refresher), Refresher::CheckResult{Refresher::Current{"first"}});
  const auto before = cached();
  ASSERT_FALSE(before.empty());

  // A fresh key that isn't among the options' keys: the text is well formed, but its signature is
  // refused.
  serve("second", test::TestKey::make());
  EXPECT_EQ(check(refresher),
            Refresher::CheckResult{Refresher::Failed{"The downloaded package index isn't signed by Quarnel, so it wasn't used."}});
  // Signed with the right key but with schema 2, so it passes the signature check and fails at the
  // reading.
  serve("third", key, 2);
  EXPECT_EQ(check(refresher),
            Refresher::CheckResult{Refresher::Failed{"The downloaded package index couldn't be read, so it wasn't used."}});
  // The index is still served; the missing signature alone makes the check fail.
  served.erase("https://update.test/index.json.sig");
  EXPECT_EQ(check(refresher), Refresher::CheckResult{Refresher::Failed{
                                  "The package index couldn't be downloaded: the server answered 404 (Not Found)"}});
  // None of the three failures touched the cached pair or called `apply` again.
  EXPECT_EQ(cached(), before);
  EXPECT_EQ(applied, std::vector<std::string>{"first"});
  EXPECT_EQ(settings.get<Date>(Refresher::lastAttemptKey), now);
}

// The copy in use is the newer of the cached and the shipped one.
TEST_F(AppIndexRefresherTest, ACheckAnswersWithTheCopyInUse) {
  // The download is valid but older than the shipped copy, so both the answer and `apply` get
  // 2026-09.
  ship("2026-09");
  serve("2026-07", key);
  Refresher refresher(main, options());
  EXPECT_EQ(check(refresher), Refresher::CheckResult{Refresher::Current{"2026-09"}});
  EXPECT_EQ(applied, std::vector<std::string>{"2026-09"});
  // A cache that can't be written and no shipped copy: nothing to use.
  fs::remove_all(temp.path() / "resources");
  Refresher::Options unwritable = options();
  // The parent of this cache path is a regular file, so the folder can't be created. The download
  // still verifies, but without a cached or shipped copy the check has nothing to answer with.
  unwritable.cacheFolder = temp.write("a file", "") / "cache";
  Refresher other(main, unwritable);
  EXPECT_EQ(check(other), Refresher::CheckResult{Refresher::Failed{"No valid package index was found."}});
}

}  // namespace
}  // namespace quarnel
