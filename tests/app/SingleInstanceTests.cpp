// A later launch hands its paths to the first over the runtime folder's
// socket, however deep that folder lies, and the socket ends with the
// first; what isn't a launch's line hands nothing over.

#include "shell/SingleInstance.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// Runs the event loop until `done` or 10 s.
template <typename Done>
void spinUntil(Done done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(SingleInstance, ALaterLaunchHandsItsPathsToTheFirstHoweverDeepTheFolder) {
  test::TempFolder root;
  for (const fs::path& folder : {root.path() / "short", root.path() / std::string(120, 'd') / "quarnel"}) {
    fs::create_directories(folder);
    {
      SingleInstance first(folder);
      QStringList received;
      ASSERT_TRUE(first.becomePrimary([&](const QStringList& paths) { received = paths; })) << folder;
      SingleInstance later(folder);
      EXPECT_FALSE(later.becomePrimary([](const QStringList&) {}));
      auto handed = std::async(std::launch::async, [&] { return later.handOver({"/a project", "/b/ü.v"}); });
      spinUntil([&] { return handed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
      EXPECT_EQ(handed.get(), SingleInstance::HandOver::taken) << folder;
      EXPECT_EQ(received, QStringList({"/a project", "/b/ü.v"})) << folder;
    }
    EXPECT_FALSE(fs::exists(folder / "instance.socket")) << "the first's socket outlived it in " << folder;
  }
}

// With the first window's thread held past the launch's wait, the launch
// said the first doesn't answer as a running Quarnel would, and the first
// opened its paths all the same once free.
TEST(SingleInstance, ALaunchToABusyFirstIsToldItWaitsAndTheFirstOpensItsPathsOnce) {
  test::TempFolder folder;
  SingleInstance first(folder.path());
  std::vector<QStringList> received;
  ASSERT_TRUE(first.becomePrimary([&](const QStringList& paths) { received.push_back(paths); }));
  SingleInstance later(folder.path());
  ASSERT_FALSE(later.becomePrimary([](const QStringList&) {}));
  std::atomic<int> saidBusy = 0;
  auto handed = std::async(std::launch::async, [&] { return later.handOver({"/tmp/blinky"}, [&] { ++saidBusy; }); });
  // The first's thread runs no event for eight seconds.
  ASSERT_EQ(handed.wait_for(std::chrono::seconds(8)), std::future_status::ready);
  EXPECT_EQ(handed.get(), SingleInstance::HandOver::waiting);
  EXPECT_EQ(saidBusy, 1);
  spinUntil([&] { return !received.empty(); });
  QElapsedTimer timer;
  timer.start();
  spinUntil([&] { return timer.elapsed() > 300; });
  EXPECT_EQ(received, std::vector{QStringList{"/tmp/blinky"}});
  EXPECT_EQ(SingleInstance::waitingSentence({"/tmp/blinky"}),
            "Quarnel is already running and busy; it opens blinky when it is free.");
}

// Told that the first is busy, the launch still waits for its answer: a
// first freed soon after takes the paths as it would have at once.
TEST(SingleInstance, AFirstFreedAfterTheLaunchSaidItIsBusyStillTakesThePaths) {
  test::TempFolder folder;
  SingleInstance first(folder.path());
  QStringList received;
  ASSERT_TRUE(first.becomePrimary([&](const QStringList& paths) { received = paths; }));
  SingleInstance later(folder.path());
  ASSERT_FALSE(later.becomePrimary([](const QStringList&) {}));
  std::atomic<int> saidBusy = 0;
  auto handed = std::async(std::launch::async, [&] { return later.handOver({"/tmp/blinky"}, [&] { ++saidBusy; }); });
  for (int i = 0; i < 400 && saidBusy == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(saidBusy, 1) << "the launch didn't say the first is busy while it ran no event";
  spinUntil([&] { return handed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  EXPECT_EQ(handed.get(), SingleInstance::HandOver::taken);
  EXPECT_EQ(received, QStringList{"/tmp/blinky"});
  EXPECT_EQ(saidBusy, 1);
}

// Nothing listens where a lock's holder that is no Quarnel would: the
// launch is refused, not told to wait.
TEST(SingleInstance, ALockHeldByNoListenerRefusesTheLaunch) {
  test::TempFolder folder;
  const int lock = ::open((folder.path() / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  SingleInstance later(folder.path());
  ASSERT_FALSE(later.becomePrimary([](const QStringList&) {}));
  EXPECT_EQ(later.handOver({"/tmp/blinky"}), SingleInstance::HandOver::refused);
  ::close(lock);
}

TEST(SingleInstance, AConnectionThatEndsBeforeItsLineHandsNothingOver) {
  test::TempFolder folder;
  SingleInstance first(folder.path());
  bool called = false;
  ASSERT_TRUE(first.becomePrimary([&](const QStringList&) { called = true; }));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const auto path = (folder.path() / "instance.socket").string();
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::write(fd, "[\"/half", 7), 7);
  ::close(fd);
  QElapsedTimer timer;
  timer.start();
  spinUntil([&] { return timer.elapsed() > 300; });
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace quarnel
