// The one library of the application: loaded when made, reloaded off the
// main thread with each published library counted, a superseded reload
// stopped and its late result dropped, the search texts kept per library,
// and the earlier versions of installed packs known.
#include "library/LibraryStore.hpp"

#include "common/TestSupport.hpp"
#include "support/SerialQueue.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

CoreLibrary libraryOf(const std::vector<std::string>& ids) {
  CoreLibrary library;
  for (const auto& id : ids) {
    LibraryCore core;
    core.manifest.id = id;
    core.manifest.name = id;
    core.manifest.description = "Überträgt Bytes";
    core.manifest.licence = "MIT";
    core.packID = "test.pack";
    library.cores.push_back(std::move(core));
  }
  return library;
}

std::vector<std::string> storedIDs(const std::vector<const LibraryCore*>& cores) {
  std::vector<std::string> found;
  for (const auto* core : cores) found.push_back(core->id());
  return found;
}

struct Stores {
  std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
  std::shared_ptr<ManualExecutor> background = std::make_shared<ManualExecutor>();
};

TEST(LibraryStore, EachPublishedReloadCountsAndTellsItsObservers) {
  Stores s;
  int loads = 0;
  auto store = LibraryStore::make(s.main, s.background, [&](std::stop_token) {
    ++loads;
    return std::optional(libraryOf({"uart_rx", "uart_tx"}));
  });
  // Made with its first library: no empty interim.
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(store->revision(), 0);
  EXPECT_EQ(store->library()->cores.size(), 2u);
  int told = 0;
  const auto observing = store->observe([&] { ++told; });

  const auto before = store->library();
  store->reload();
  EXPECT_EQ(store->revision(), 0);  // nothing on the main thread yet
  s.background->runPending();
  EXPECT_EQ(store->revision(), 0);
  s.main->runPending();
  // Unchanged packs still give a new library and a new revision.
  EXPECT_EQ(store->revision(), 1);
  EXPECT_NE(store->library(), before);
  EXPECT_EQ(*store->library(), *before);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(store->snapshot()->searchTexts.size(), 2u);
}

TEST(LibraryStore, ASupersededReloadIsStoppedAndItsLateResultDropped) {
  Stores s;
  std::vector<bool> stopsSeen;
  std::vector<std::string> next{"first"};
  auto store = LibraryStore::make(s.main, s.background, [&](std::stop_token stop) -> std::optional<CoreLibrary> {
    stopsSeen.push_back(stop.stop_requested());
    // The load ignores its token, as one nearly done would.
    return libraryOf(next);
  });
  int told = 0;
  const auto observing = store->observe([&] { ++told; });

  // The first reload ends its load, but its result waits on the main thread
  // while packs change again.
  next = {"older"};
  store->reload();
  s.background->runPending();
  next = {"newer"};
  store->reload();
  s.background->runPending();
  s.main->runPending();
  EXPECT_EQ(storedIDs(store->snapshot()->search("", std::nullopt)), std::vector<std::string>{"newer"});
  EXPECT_EQ(store->revision(), 1);
  EXPECT_EQ(told, 1);

  // A reload still queued when the next is asked finds its token stopped.
  next = {"stopped"};
  store->reload();
  next = {"last"};
  store->reload();
  s.background->runPending();
  s.main->runPending();
  EXPECT_EQ(stopsSeen, (std::vector<bool>{false, false, false, true, false}));
  EXPECT_EQ(store->library()->cores.front().id(), "last");
  EXPECT_EQ(store->revision(), 2);

  // After stopWork nothing is published any more.
  store->reload();
  EXPECT_FALSE(store->stopWork(std::chrono::milliseconds(0)));  // its load hasn't run
  s.background->runPending();
  s.main->runPending();
  EXPECT_EQ(store->revision(), 2);
  EXPECT_TRUE(store->stopWork(std::chrono::milliseconds(0)));
}

TEST(LibraryStore, SearchUsesTheTextsKeptForItsLibrary) {
  Stores s;
  auto store = LibraryStore::make(
      s.main, s.background, [](std::stop_token) { return std::optional(libraryOf({"fifo", "uart_rx", "uart_tx"})); },
      "de");
  const auto snapshot = store->snapshot();
  EXPECT_EQ(storedIDs(snapshot->search("UART", std::nullopt)), (std::vector<std::string>{"uart_rx", "uart_tx"}));
  EXPECT_EQ(storedIDs(snapshot->search("tx  uart", std::nullopt)), std::vector<std::string>{"uart_tx"});
  // Folded: "uberträgt" finds "Überträgt".
  EXPECT_EQ(storedIDs(snapshot->search("ubertragt fifo", std::nullopt)), std::vector<std::string>{"fifo"});
  EXPECT_EQ(snapshot->language, "de");

  // The store's own library keeps its snapshot; another gets one of its own.
  EXPECT_EQ(store->snapshotFor(store->library()), snapshot);
  const auto other = std::make_shared<const CoreLibrary>(libraryOf({"spi"}));
  const auto made = store->snapshotFor(other);
  EXPECT_EQ(made->library, other);
  EXPECT_EQ(storedIDs(made->search("spi", std::nullopt)), std::vector<std::string>{"spi"});
}

TEST(LibraryStore, ReloadFindsAPackInstalledMeanwhile) {
  test::TempFolder temp;
  const auto installed = temp.path() / "Packages";
  fs::create_directories(installed);
  auto main = std::make_shared<ManualExecutor>();
  auto background = std::make_shared<SerialQueue>("library test");
  auto store = LibraryStore::make(main, background,
                                  PackLocations{{fs::path(QUARNEL_SOURCE_RESOURCES) / "packs" / "quarnel.cores"}, installed});
  const auto shipped = store->library()->cores.size();
  EXPECT_GE(shipped, 4u);

  // Two versions of a pack: an update leaves the earlier one on disk.
  for (const std::string version : {"1.0", "1.10"}) {
    const auto folder = "Packages/acme.cores/" + version + "/";
    temp.write(folder + "pack.json",
               R"({"schema": 1, "id": "acme.cores", "name": "Acme", "version": ")" + version + R"(", "type": "library"})");
    temp.write(folder + "cores/blinker/core.json",
               R"({"schema": 1, "id": "blinker", "version": ")" + version + R"(", "name": "Blinker", "description": "Blinks.",
                   "licence": "MIT", "top": "blinker", "ports": [{"name": "clk", "dir": "in"}]})");
    temp.write(folder + "cores/blinker/rtl/blinker.v", "module blinker(input clk);\nendmodule\n");
    temp.write(folder + "cores/blinker/tb/blinker_tb.v", "module blinker_tb;\nendmodule\n");
  }
  store->reload();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (store->revision() == 0 && std::chrono::steady_clock::now() < end) {
    main->runPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(store->revision(), 1);
  const auto library = store->library();
  EXPECT_EQ(library->cores.size(), shipped + 1);
  ASSERT_TRUE(library->core("blinker"));
  EXPECT_EQ(library->core("blinker")->manifest.version, "1.10");
  // The earlier version is known, for telling what a project's copy of it
  // wrote, but it is no core of its own and no problem.
  ASSERT_TRUE(library->core("blinker", "1.0"));
  EXPECT_EQ(library->core("blinker", "1.0")->packVersion, "1.0");
  EXPECT_TRUE(library->problems.empty());
  EXPECT_TRUE(store->stopWork(std::chrono::seconds(5)));
}

}  // namespace
}  // namespace quarnel
