/*
 * Checks how a release feed is read and compared with the running version, and how AppUpdater
 * turns the answer into its state. FeedServer serves a feed text from loopback, and its fetcher
 * goes there whatever address it is asked for, so the https rule can be tested without a
 * certificate. AppUpdater answers through the executor, so its test has to keep running that until
 * the state changes.
 */
#include "packages/AppUpdateCheck.hpp"
#include "packages/AppUpdater.hpp"
#include "packages/BuildInfo.hpp"

#include "common/TestHTTPServer.hpp"
#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace quarnel {
namespace {

// Wraps the items in a channel and declares the sparkle prefix they use; without that declaration
// the prefix would be unbound in the XML.
std::string appcast(const std::string& items) {
  return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel><title>Quarnel</title>)" +
         items + "</channel></rss>";
}
// The version stands in an element in the first item and in an attribute of the enclosure in the
// second. The newer release comes last, so taking the first item would give the wrong answer.
constexpr const char* twoReleases = R"(
  <item><title>0.9</title><sparkle:shortVersionString>0.9.0</sparkle:shortVersionString>
        <link>https://quarnel.test/0.9</link></item>
  <item><title>0.10</title><link>https://quarnel.test/0.10</link>
        <enclosure url="https://quarnel.test/q.tar.xz" sparkle:version="212" sparkle:shortVersionString="0.10.0"/></item>)";

// The feed from the loopback server; the https address the check asks is
// carried to it by the test's fetch.
struct FeedServer {
  // Declared before the server, so it is destroyed after it: the handler reads it for each
  // request, which also lets a test change the feed between checks.
  std::string body;
  test::TestHTTPServer server{[this](const auto&) { return test::TestHTTPServer::Reply{200, body}; }};
  AppUpdateCheck::Fetcher fetch() {
    return [this](const std::string&, std::stop_token stop) {
      return DocumentFetch::fetch({.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/appcast.xml"}, stop);
    };
  }
};

TEST(AppUpdateCheck, TellsOfANewerReleaseOnly) {
  FeedServer feed;
  feed.body = appcast(twoReleases);
  const std::string url = "https://update.quarnel.test/release/appcast.xml";
  // 0.9.5 lies between the two releases. Compared as text, "0.10.0" would sort before it and no
  // update would be found.
  EXPECT_EQ(AppUpdateCheck::check(url, "0.9.5", feed.fetch(), {}).value(),
            (AppUpdateCheck::Release{"0.10.0", "https://quarnel.test/0.10"}));
  // Having nothing newer is a success with an empty value, not an error; the same version does not
  // count as newer.
  EXPECT_EQ(AppUpdateCheck::check(url, "0.10.0", feed.fetch(), {}).value(), std::nullopt);
  EXPECT_EQ(AppUpdateCheck::check(url, "1.0", feed.fetch(), {}).value(), std::nullopt);

  feed.body = "<rss><channel><item>";
  EXPECT_TRUE(std::holds_alternative<AppUpdateCheck::Failure::Malformed>(
      AppUpdateCheck::check(url, "0.1", feed.fetch(), {}).error().value));
  feed.body = R"(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY x SYSTEM "file:///etc/passwd">]><rss>&x;</rss>)";
  // The reason names the declaration itself, so the feed is turned down for having a document
  // type, whatever its entity refers to.
  EXPECT_EQ(AppUpdateCheck::check(url, "0.1", feed.fetch(), {}).error(),
            AppUpdateCheck::Failure{AppUpdateCheck::Failure::Malformed{"it declares a document type"}});
}

TEST(AppUpdateCheck, AFeedOverPlainHTTPIsRefused) {
  FeedServer feed;
  feed.body = appcast(twoReleases);
  const std::string http = "http://127.0.0.1:" + std::to_string(feed.server.port()) + "/appcast.xml";
  EXPECT_EQ(AppUpdateCheck::check(http, "0.1", feed.fetch(), {}).error(),
            AppUpdateCheck::Failure{AppUpdateCheck::Failure::NotHTTPS{http}});
  EXPECT_FALSE(AppUpdateCheck::fetchFeed(http, {}));  // also when asked directly, and on redirects
  // Both calls have to fail before they connect: the address is that of a running server, which
  // would have recorded a request.
  EXPECT_TRUE(feed.server.received().empty());
}

TEST(AppUpdater, AsksOnceAtATimeAndDevBuildsNever) {
  ManualExecutor main;
  FeedServer feed;
  feed.body = appcast(twoReleases);
  AppUpdater updater(main, "https://update.quarnel.test/release/appcast.xml", "0.1.0", feed.fetch());
  updater.check();
  // The state changes inside check() itself, so a second check is ruled out before the executor
  // has run.
  EXPECT_FALSE(updater.canCheck());
  // Runs the executor until the answer arrives; 500 rounds of 10 ms bound the wait to about 5 s,
  // and the comparison below then fails.
  for (int i = 0; i < 500 && std::holds_alternative<AppUpdater::Checking>(updater.state.get()); ++i) {
    main.runPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(updater.state.get(), AppUpdater::State(AppUpdater::Available{{"0.10.0", "https://quarnel.test/0.10"}}));

  AppUpdater dev(main, AppUpdater::feedOf({BuildInfo::Channel::dev}, false), "0.1.0", feed.fetch());
  EXPECT_EQ(dev.state.get(), AppUpdater::State(AppUpdater::Unavailable{std::string(AppUpdater::devReason)}));
  EXPECT_FALSE(dev.canCheck());
  // With true as the second argument even the release channel has no feed.
  EXPECT_EQ(AppUpdater::feedOf({BuildInfo::Channel::release}, true), std::nullopt);
  EXPECT_EQ(BuildInfo::channelNamed(" beta\t"), BuildInfo::Channel::beta);
  // Blanks around a channel name are dropped but its case counts, and a name that does not match
  // falls back to release.
  EXPECT_EQ(BuildInfo::channelNamed("Beta"), BuildInfo::Channel::release);
  EXPECT_TRUE(BuildInfo::appcastURL(BuildInfo::Channel::beta)->ends_with("/beta/appcast.xml"));
}

}  // namespace
}  // namespace quarnel
