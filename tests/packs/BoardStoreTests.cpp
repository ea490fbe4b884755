#include "packs/BoardStore.hpp"

#include "support/ScratchFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>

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

}  // namespace
}  // namespace quarnel
