#include "support/FolderWatcher.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Event = FolderWatcher::Event;

constexpr std::string_view skipped[] = {"node_modules"};

class FolderWatcherTest : public ::testing::Test {
 protected:
  std::shared_ptr<FolderWatcher> start(std::shared_ptr<Inotify> inotify = Inotify::shared()) {
    return FolderWatcher::start(folder.path(), 50ms, executor,
                                [this](std::vector<Event> batch) { batches.push_back(std::move(batch)); }, skipped,
                                std::move(inotify));
  }
  // Runs the delivering executor until `count` batches have come, or 5 s.
  bool waitForBatches(std::size_t count) {
    for (int i = 0; i < 500 && batches.size() < count; ++i) {
      std::this_thread::sleep_for(10ms);
      executor.advance(10ms);
    }
    return batches.size() >= count;
  }
  std::vector<Event> allEvents() const {
    std::vector<Event> all;
    for (const auto& batch : batches) all.insert(all.end(), batch.begin(), batch.end());
    return all;
  }
  std::string path(std::string_view relative) const { return (folder.path() / relative).string(); }
  bool has(const Event& event) const {
    auto all = allEvents();
    return std::ranges::find(all, event) != all.end();
  }

  test::TempFolder folder;
  ManualExecutor executor;
  std::vector<std::vector<Event>> batches;
};

TEST_F(FolderWatcherTest, CreateModifyRenameAndDeleteCarryTheirFlags) {
  folder.write("src/old.v", "a");
  fs::create_directories(folder.path() / "sim/deep");
  auto watcher = start();
  ASSERT_TRUE(watcher);
  EXPECT_EQ(watcher->watchedFolders(), 4u);  // the root, src, sim and sim/deep

  folder.write("sim/deep/new.v", "b");                                   // created, then written
  { std::ofstream(folder.path() / "src/old.v", std::ios::app) << "more"; }  // modified
  fs::rename(folder.path() / "sim", folder.path() / "tests");             // folder renamed
  ASSERT_TRUE(waitForBatches(1));
  std::this_thread::sleep_for(150ms);
  executor.advance(1s);
  EXPECT_TRUE(has({path("sim/deep/new.v"), true, false}));
  EXPECT_TRUE(has({path("sim/deep/new.v"), false, false}));
  EXPECT_TRUE(has({path("src/old.v"), false, false}));
  EXPECT_TRUE(has({path("sim"), true, true}));
  EXPECT_TRUE(has({path("tests"), true, true}));

  batches.clear();
  fs::remove_all(folder.path() / "tests");
  ASSERT_TRUE(waitForBatches(1));
  EXPECT_TRUE(has({path("tests"), true, true}));
}

TEST_F(FolderWatcherTest, AFolderThatAppearsIsWatchedWithWhatItHolds) {
  auto watcher = start();
  ASSERT_TRUE(watcher);
  // A folder made with its files at once: its own event says to look at the subtree.
  fs::create_directories(folder.path() / "gen/a/b");
  folder.write("gen/a/b/x.v", "");
  ASSERT_TRUE(waitForBatches(1));
  EXPECT_TRUE(has({path("gen"), true, true}));
  // Then the new folders are watched too.
  batches.clear();
  folder.write("gen/a/b/y.v", "");
  ASSERT_TRUE(waitForBatches(1));
  EXPECT_TRUE(has({path("gen/a/b/y.v"), true, false}));
}

TEST_F(FolderWatcherTest, HiddenAndSkippedFoldersAreNotWatched) {
  fs::create_directories(folder.path() / ".quarnel/runs");
  fs::create_directories(folder.path() / "node_modules/x");
  fs::create_directories(folder.path() / "src");
  fs::create_directory_symlink(folder.path() / "src", folder.path() / "link");
  auto watcher = start();
  ASSERT_TRUE(watcher);
  EXPECT_EQ(watcher->watchedFolders(), 2u);  // the root and src
}

// 20,000 changes the reader cannot take in time overflow the kernel's queue
// (16,384 by default): the consumer gets one event for the whole root,
// last. A slow reader (under a sanitizer, say) may hand on batches of the
// events read before the overflow first; they name files in the folder.
TEST_F(FolderWatcherTest, LostChangesBecomeOneRootRescan) {
  auto inotify = Inotify::open();
  ASSERT_TRUE(inotify);
  test::TempFolder blockerFolder;
  std::promise<void> release;
  auto released = release.get_future().share();
  auto blocker = (*inotify)->watch(blockerFolder.path(), IN_CREATE, [released](const Inotify::Event& e) {
    if (!e.overflow) released.wait();  // holds the reader so the queue fills
  });
  ASSERT_TRUE(blocker);
  auto watcher = start(*inotify);
  ASSERT_TRUE(watcher);
  blockerFolder.write("hold", "");
  std::this_thread::sleep_for(50ms);
  for (int i = 0; i < 20000; ++i) std::ofstream(folder.path() / ("f" + std::to_string(i)));
  release.set_value();
  const Event rescan{folder.path().string(), true, true};
  const auto rescanned = [&] { return has(rescan); };
  for (int i = 0; i < 3000 && !rescanned(); ++i) {
    std::this_thread::sleep_for(10ms);
    executor.advance(10ms);
  }
  std::this_thread::sleep_for(200ms);
  executor.advance(1s);
  const auto all = allEvents();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back(), rescan);
  for (std::size_t i = 0; i + 1 < all.size(); ++i) {
    if (all[i] == rescan) continue;  // a batch that grew too large is one rescan too
    EXPECT_EQ(fs::path(all[i].path).parent_path(), folder.path()) << all[i].path;
    EXPECT_FALSE(all[i].isDirectory) << all[i].path;
  }
}

TEST_F(FolderWatcherTest, StopIsSafeTwiceAndEndsDelivery) {
  auto watcher = start();
  ASSERT_TRUE(watcher);
  folder.write("a.v", "");
  std::this_thread::sleep_for(100ms);
  watcher->stop();
  watcher->stop();
  executor.advance(1s);
  EXPECT_TRUE(batches.empty());
  watcher.reset();
  EXPECT_EQ(FolderWatcher::start(folder.path() / "missing", 50ms, executor, nullptr, skipped), nullptr);
}

// The child of the test below: this program started afresh inside the
// user namespace whose watch limit the fork lowered, since the fork of the
// threaded test process may start no threads (ThreadSanitizer ends it) and
// the watcher starts one. Its exit status says what it found.
TEST_F(FolderWatcherTest, DISABLED_WatcherUnderALimit) {
  const char* root = std::getenv("QUARNEL_WATCH_ROOT");
  if (!root) ::_exit(3);
  auto inotify = Inotify::open();
  if (!inotify) ::_exit(4);
  auto watcher = FolderWatcher::start(root, 50ms, executor, [](std::vector<Event>) {}, skipped, *inotify);
  const bool again = !watcher || watcher->watchedFolders() == 4;
  if (watcher) watcher->stop();
  ::_exit(watcher ? (again ? 1 : 5) : 0);
}

// The kernel's watches running out (ENOSPC) is real only under a small
// limit: a child process in a user namespace of its own lowers the limit
// there, so the rest of the machine keeps its watches.
TEST_F(FolderWatcherTest, RunningOutOfWatchesGivesNoWatcherAndLeavesNothingBehind) {
  fs::create_directories(folder.path() / "src/a");
  fs::create_directories(folder.path() / "src/b");
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=FolderWatcherTest.DISABLED_WatcherUnderALimit";
  std::string disabled = "--gtest_also_run_disabled_tests";
  std::string rootSetting = "QUARNEL_WATCH_ROOT=" + folder.path().string();
  std::vector<char*> environment;
  for (char** e = environ; *e; ++e) environment.push_back(*e);
  environment.push_back(rootSetting.data());
  environment.push_back(nullptr);
  char* arguments[] = {self.data(), filter.data(), disabled.data(), nullptr};
  const auto startUnder = [&](int limit) {
    const std::string limitText = std::to_string(limit);  // made before the fork
    const pid_t child = ::fork();
    if (child == 0) {
      if (::unshare(CLONE_NEWUSER) != 0) ::_exit(3);
      const int fd = ::open("/proc/sys/user/max_inotify_watches", O_WRONLY);
      if (fd < 0 || ::write(fd, limitText.data(), limitText.size()) != ssize_t(limitText.size())) ::_exit(3);
      ::close(fd);
      ::execve(self.c_str(), arguments, environment.data());
      ::_exit(6);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const int unlimited = startUnder(100);
  // The limit is lowered in a user namespace of the test's own, which the
  // kernel must allow (unprivileged user namespaces, or root).
  if (unlimited == 3) QUARNEL_MISSING_TOOL("user namespaces are not available here, so the watch limit can't be lowered");
  EXPECT_EQ(unlimited, 1);      // four folders under a limit of 100: watched
  EXPECT_EQ(startUnder(2), 0);  // the root and src fit, src/a does not: no watcher
}

}  // namespace
}  // namespace quarnel
