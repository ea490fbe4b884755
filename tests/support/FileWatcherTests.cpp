/*
 * Drives FileWatcher and Inotify with real changes in temporary folders. FileWatcher delivers
 * through a ManualExecutor, so a test decides when callbacks run: settle advances the executor
 * while real time passes for the events to arrive. The Inotify test has no executor; it counts in
 * its handlers and polls with a deadline.
 */
#include "support/FileWatcher.hpp"

#include "common/TestSupport.hpp"
#include "support/Files.hpp"

#include <gtest/gtest.h>

#include <sys/inotify.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Lets the kernel's events reach the executor and their debounce run out.
void settle(ManualExecutor& main, std::chrono::milliseconds spell = 300ms) {
  const auto end = std::chrono::steady_clock::now() + spell;
  // The clock runs ahead of the wall, so a slow machine still sees every
  // debounce end within the spell.
  while (std::chrono::steady_clock::now() < end) {
    // At 25ms for each 5ms sleep, a spell of 300ms makes at most about 60 rounds and moves the
    // executor's clock by up to about 1500ms.
    main.advance(25ms);
    std::this_thread::sleep_for(5ms);
  }
}

TEST(FileWatcher, SeesEachBurstOfChangesOnceAcrossAtomicReplacements) {
  test::TempFolder folder;
  ManualExecutor main;
  const fs::path file = folder.write("top.v", "a");
  int changes = 0;
  // Declared after main and changes, so it is destroyed before the executor and the counter that
  // its callback refers to.
  FileWatcher watcher(file, main, [&] { ++changes; });
  ASSERT_TRUE(watcher.isWatching());

  ASSERT_TRUE(writeFileAtomically(file, "b"));  // a new inode renamed over the old one
  settle(main);
  EXPECT_EQ(changes, 1);
  // Still watched after the replacement; a burst is told once.
  for (const char* text : {"c", "d", "e"}) ASSERT_TRUE(writeFileAtomically(file, text));
  // The executor stood still during the three replacements, so they add one delivery: the count
  // goes from 1 to 2, not to 4.
  settle(main);
  EXPECT_EQ(changes, 2);
  // Other files of the folder are not this file.
  folder.write("other.v", "x");
  settle(main);
  EXPECT_EQ(changes, 2);
  fs::remove(file);
  settle(main);
  // Removing the file is told as a change too.
  EXPECT_EQ(changes, 3);
}

TEST(FileWatcher, AFileWrittenInManyPiecesKeepsOneDeliveryWaiting) {
  test::TempFolder folder;
  ManualExecutor main;
  const fs::path file = folder.write("big.v", "");
  int changes = 0;
  FileWatcher watcher(file, main, [&] { ++changes; });
  {
    std::ofstream out(file, std::ios::app);
    // Each flush hands its byte to the system, so this makes up to 2000 separate writes rather
    // than one buffered one.
    for (int i = 0; i < 2000; ++i) out << "x" << std::flush;
  }
  // Only real time passes here. The executor is not advanced, so whatever the watcher has queued
  // is still there to be counted.
  std::this_thread::sleep_for(100ms);
  EXPECT_LE(main.pendingCount(), 1u);
  settle(main);
  EXPECT_EQ(changes, 1);
}

TEST(FileWatcher, AFileStillOpenForWritingIsToldOnceClosed) {
  test::TempFolder folder;
  ManualExecutor main;
  const fs::path file = folder.write("netlist.json", "{}");
  int changes = 0;
  FileWatcher watcher(file, main, [&] { ++changes; });
  {
    std::ofstream out(file, std::ios::trunc);
    out << "{\"modules\": " << std::flush;
    settle(main, 400ms);  // quiet, but the writer has not closed it
    EXPECT_EQ(changes, 0);
  }
  // The block's end closed the stream, and that is what the delivery waited for.
  settle(main);
  EXPECT_EQ(changes, 1);

  // A writer that keeps the file open is told after a while all the same.
  std::ofstream held(file, std::ios::app);
  // This stream stays open until the test ends, so the second delivery cannot come from a close.
  held << "x" << std::flush;
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (changes < 2 && std::chrono::steady_clock::now() < end) settle(main, 50ms);
  EXPECT_EQ(changes, 2);
}

TEST(FileWatcher, StoppedWatcherDeliversNothingEvenWhenAlreadyQueued) {
  test::TempFolder folder;
  ManualExecutor main;
  const fs::path file = folder.write("top.v", "a");
  int changes = 0;
  FileWatcher watcher(file, main, [&] { ++changes; });
  folder.write("top.v", "b");
  // Waits for a delivery to be queued without running it, so that stop() meets one already on its
  // way.
  const auto end = std::chrono::steady_clock::now() + 2s;
  while (main.pendingCount() == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
  watcher.stop();
  settle(main);
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(watcher.isWatching());
}

TEST(FileWatcher, MissingFolderLeavesItIdleWithTheReason) {
  test::TempFolder folder;
  ManualExecutor main;
  FileWatcher watcher(folder.path() / "gone" / "top.v", main, [] {});
  EXPECT_FALSE(watcher.isWatching());
  ASSERT_TRUE(watcher.failure());
  EXPECT_EQ(watcher.failure()->code, std::errc::no_such_file_or_directory);
}

TEST(Inotify, WatchesSeveralFoldersAndSharesOneFolderBetweenHandlers) {
  test::TempFolder folder;
  auto inotify = Inotify::open();
  ASSERT_TRUE(inotify);
  // The loop below only sleeps, so the counts must come from another thread; hence the atomics.
  std::atomic<int> first = 0, second = 0, other = 0;
  fs::create_directories(folder.path() / "a");
  fs::create_directories(folder.path() / "b");
  auto one = (*inotify)->watch(folder.path() / "a", IN_CREATE, [&](const Inotify::Event&) { ++first; });
  // Inotify keeps one watch per folder and instance, and adding it again with a plain mask would
  // replace the first mask. Writing the new file "a/f" raises both events, one for each handler.
  auto two = (*inotify)->watch(folder.path() / "a", IN_CLOSE_WRITE, [&](const Inotify::Event&) { ++second; });
  auto three = (*inotify)->watch(folder.path() / "b", IN_CREATE, [&](const Inotify::Event& event) {
    if (event.name == "x") ++other;
  });
  ASSERT_TRUE(one && two && three);
  folder.write("a/f", "1");
  folder.write("b/x", "1");
  const auto end = std::chrono::steady_clock::now() + 2s;
  while ((first == 0 || second == 0 || other == 0) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(2ms);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1) << "a second handler widens the folder's watch rather than replacing the first";
  EXPECT_EQ(other, 1);
  one->reset();
  folder.write("a/g", "1");
  // That something does not happen cannot be polled for, so a fixed wait gives the ended handler
  // its chance to be called wrongly.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2) << "ending one handler keeps the other";
}

}  // namespace
}  // namespace quarnel
