/*
 * Checks a settings store kept in a JSON file, mostly by writing through one store object and
 * reading the same file through another, so that only what reached the disk counts. Further cases
 * follow change notices for as long as their subscriptions live, a file that can't be parsed up to
 * its first overwrite, and several threads writing at once. The last case ties the store's default
 * location to the user's configuration folder.
 */
#include "support/SettingsStore.hpp"

#include "common/TestSupport.hpp"
#include "support/UserFolders.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace quarnel {
namespace {

TEST(SettingsStore, TypedValuesPersistWithWholeKeys) {
  test::TempFolder folder;
  const auto file = folder.path() / "config" / "settings.json";
  {
    SettingsStore store(file);
    EXPECT_TRUE(store.set("recentFolders", std::vector<std::string>{"/a", "/b"}));
    // The slashes are part of the key: the same whole text finds the value again, and no nesting
    // follows from them.
    EXPECT_TRUE(store.set("serial/project/x", 115200));
    EXPECT_TRUE(store.set("agentServerEnabled", true));
  }
  SettingsStore store(file);
  EXPECT_EQ(store.get<std::vector<std::string>>("recentFolders"), (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(store.get<int>("serial/project/x"), 115200);
  EXPECT_EQ(store.get<std::string>("agentServerEnabled"), std::nullopt);  // wrong type reads as absent
  EXPECT_EQ(store.get<int>("missing", 7), 7);
  EXPECT_TRUE(store.remove("agentServerEnabled"));
  EXPECT_FALSE(SettingsStore(file).value("agentServerEnabled"));
  // Masked to the permission bits, the mode must be exactly 0600, so neither group nor others can
  // read the settings.
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(SettingsStore, ObserversHearOnlyRealChangesUntilReleased) {
  test::TempFolder folder;
  SettingsStore store(folder.path() / "s.json");
  std::vector<std::string> heard, all;
  {
    // The returned handles keep the subscriptions alive. Both end at the closing brace, so the
    // change to "later" after it is heard by neither.
    auto one = store.observe("vivadoHost", [&](const std::string& key) { heard.push_back(key); });
    auto any = store.observe("", [&](const std::string& key) { all.push_back(key); });
    store.set("vivadoHost", std::string("build"));
    store.set("vivadoHost", std::string("build"));  // unchanged: no notice
    store.set("other", 1);
  }
  store.set("vivadoHost", std::string("later"));
  EXPECT_EQ(heard, (std::vector<std::string>{"vivadoHost"}));
  EXPECT_EQ(all, (std::vector<std::string>{"vivadoHost", "other"}));
}

TEST(SettingsStore, UnreadableFileIsMovedAsideNotLost) {
  test::TempFolder folder;
  folder.write("s.json", "{broken");
  SettingsStore store(folder.path() / "s.json");
  EXPECT_FALSE(store.value("x"));
  // Reading leaves the broken file where it is; only the first set moves it to s.json.bad and
  // writes a new one.
  EXPECT_EQ(folder.read("s.json"), "{broken");
  store.set("x", 1);
  EXPECT_EQ(folder.read("s.json.bad"), "{broken");
  EXPECT_EQ(SettingsStore(folder.path() / "s.json").get<int>("x"), 1);
}

// Threads that change settings at once each write the file: an older copy
// written after a newer one lost the other thread's change on disk.
TEST(SettingsStore, ChangesMadeAtOnceFromThreadsAllReachTheFile) {
  test::TempFolder folder;
  const auto file = folder.path() / "s.json";
  SettingsStore store(file);
  constexpr int threads = 6, changes = 40;
  {
    // A jthread joins when destroyed, so leaving the block waits for every writer before the file
    // is read again.
    std::vector<std::jthread> writers;
    for (int t = 0; t < threads; ++t)
      writers.emplace_back([&store, t] {
        // Each thread counts its own key from 1 to 40, so a value below 40 in the file means an
        // older copy was written last.
        for (int i = 1; i <= changes; ++i) store.set("thread " + std::to_string(t), i);
      });
  }
  const SettingsStore reread(file);
  for (int t = 0; t < threads; ++t) EXPECT_EQ(reread.get<int>("thread " + std::to_string(t)), changes) << t;
}

TEST(UserFolders, FollowTheEnvironment) {
  const auto folders = UserFolders::fromEnvironment();
  EXPECT_EQ(folders.config, std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "quarnel");
  EXPECT_EQ(folders.cache.filename(), "quarnel");
  EXPECT_TRUE(isTestEnvironment());
  EXPECT_EQ(SettingsStore::defaultLocation(), folders.config / "settings.json");
}

}  // namespace
}  // namespace quarnel
