#include "packs/BoardStore.hpp"

#include "support/ScratchFolder.hpp"
#include "support/SerialQueue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace quarnel {
namespace {
namespace fs = std::filesystem;

void writeBoard(const fs::path& file, const std::string& id) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << R"({"schema": 1, "id": ")" + id + R"(", "name": ")" + id +
                                               R"(", "vendor": "Acme", "target": {"family": "ice40", "device": "hx1k", "package": "tq144"}})";
}

// A user board saved after the first scan shows once the rescan is
// published on the main thread; rescans asked while one runs end in one
// more scan that sees the last change.
TEST(BoardStore, RescansAwayFromTheMainThreadAndPublishesOnIt) {
  auto folder = ScratchFolder::make("store").value();
  auto main = std::make_shared<ManualExecutor>();
  auto background = std::make_shared<ManualExecutor>();
  int scans = 0;
  const BoardScanner::Locations locations{{}, std::nullopt, folder.path() / "Boards"};
  auto store = BoardStore::make(main, background, [&] {
    ++scans;
    return BoardScanner::scan(locations);
  });
  EXPECT_EQ(store->library()->entries.size(), 0u);
  EXPECT_EQ(store->revision(), 1u);
  int told = 0;
  auto subscription = store->observe([&] { ++told; });

  writeBoard(folder.path() / "Boards/a.fpgaboard", "a");
  store->rescan();
  EXPECT_EQ(store->library()->entries.size(), 0u) << "nothing published before the scan ran";
  background->runPending();
  EXPECT_EQ(told, 0) << "published on the main thread only";
  main->runPending();
  EXPECT_EQ(told, 1);
  EXPECT_EQ(store->revision(), 2u);
  ASSERT_NE(store->library()->entry("a"), nullptr);

  store->rescan();
  writeBoard(folder.path() / "Boards/b.fpgaboard", "b");
  store->rescan();
  store->rescan();
  while (background->runPending() + main->runPending() > 0) {
  }
  EXPECT_EQ(scans, 4) << "the first scan, one, and one more for the rescans asked meanwhile";
  EXPECT_EQ(told, 3);
  EXPECT_NE(store->library()->entry("b"), nullptr);
}

// A board file written into a followed folder by anyone is seen: the
// folder is made when missing, and the change asks for a rescan.
TEST(BoardStore, FollowsChangesBelowItsFolders) {
  using namespace std::chrono_literals;
  auto folder = ScratchFolder::make("store").value();
  auto main = std::make_shared<ManualExecutor>();
  auto background = std::make_shared<ManualExecutor>();
  const auto boards = folder.path() / "Boards";
  auto store = BoardStore::make(main, background, BoardScanner::Locations{{}, std::nullopt, boards});
  store->follow({boards});
  ASSERT_TRUE(fs::is_directory(boards));
  writeBoard(boards / "a.fpgaboard", "a");
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!store->library()->entry("a") && std::chrono::steady_clock::now() < deadline) {
    main->advance(100ms);  // the watcher waits for a quiet spell on this clock
    background->runPending();
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_NE(store->library()->entry("a"), nullptr);
}

// At quit the store waits a bounded time for a running scan, publishes
// nothing after, and neither a rescan nor a followed folder starts a scan.
TEST(BoardStore, StoppedAtQuitWaitsBoundedAndPublishesNothingAfter) {
  using namespace std::chrono_literals;
  auto folder = ScratchFolder::make("store").value();
  auto main = std::make_shared<ManualExecutor>();
  auto background = std::make_shared<SerialQueue>("boards-test");
  std::atomic<int> scans = 0;
  std::atomic<bool> release = false;
  auto store = BoardStore::make(main, background, [&] {
    if (++scans > 1)
      while (!release) std::this_thread::sleep_for(5ms);
    return BoardScanner::Result{};
  });
  const auto boards = folder.path() / "Boards";
  store->follow({boards});
  store->rescan();
  while (scans < 2) std::this_thread::sleep_for(5ms);

  // The scan never ends before its release: returning at all is the limit's work.
  EXPECT_FALSE(store->stopWork(100ms)) << "a scan deaf to the stop is left running";
  release = true;
  EXPECT_TRUE(store->stopWork(10s)) << "once it ends, nothing is left";
  main->runPending();
  EXPECT_EQ(store->revision(), 1u) << "the late scan is not published";

  writeBoard(boards / "a.fpgaboard", "a");
  store->rescan();
  std::this_thread::sleep_for(400ms);
  main->advance(2s);
  background->post([] {});
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(scans, 2) << "no scan starts after the stop";
}

}  // namespace
}  // namespace quarnel
