// The test processes' own watchdog: what a test leaves running is ended,
// and a test case that runs too long ends its process, so that neither
// holds up the run.
#include "common/TestSupport.hpp"
#include "common/TestWatchdog.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace quarnel {
namespace {

using namespace std::chrono_literals;

bool gone(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Starts `sh -c <script>` sharing this process's output.
int startShell(const std::string& script) {
  pid_t pid = 0;
  const char* arguments[] = {"sh", "-c", script.c_str(), nullptr};
  if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(arguments), environ) != 0) return -1;
  return pid;
}

int readPid(const std::filesystem::path& file) {
  for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
    std::ifstream in(file);
    int pid = 0;
    if (in >> pid && pid > 0) return pid;
    std::this_thread::sleep_for(10ms);
  }
  return -1;
}

TEST(TestWatchdog, EndsChildrenAndTheOrphansTheyLeave) {
  test::TempFolder folder;
  const auto file = folder.path() / "grandchild.pid";
  const int child = startShell("sleep 300 & echo $! > '" + file.string() + "'; wait");
  ASSERT_GT(child, 0);
  const int grandchild = readPid(file);
  ASSERT_GT(grandchild, 0);
  EXPECT_GE(test::TestWatchdog::endDescendants(), 1);
  EXPECT_TRUE(gone(child));
  EXPECT_TRUE(gone(grandchild));
}

// Run only by the case below, in a process of its own: it leaves a child
// holding the output and never ends.
TEST(TestWatchdog, DISABLED_Hangs) {
  startShell("sleep 300 & echo $! > \"$QUARNEL_WATCHDOG_PID_FILE\"; wait");
  std::this_thread::sleep_for(600s);
}

TEST(TestWatchdog, ACaseOverItsLimitEndsItsProcessAndWhatItStarted) {
  test::TempFolder folder;
  const auto file = folder.path() / "grandchild.pid";
  int output[2];
  ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const char* arguments[] = {self.c_str(), "--gtest_also_run_disabled_tests", "--gtest_filter=TestWatchdog.DISABLED_Hangs",
                             nullptr};
  ::setenv("QUARNEL_TEST_LIMIT", "1", 1);
  ::setenv("QUARNEL_WATCHDOG_PID_FILE", file.c_str(), 1);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, const_cast<char**>(arguments), environ);
  ::unsetenv("QUARNEL_TEST_LIMIT");
  posix_spawn_file_actions_destroy(&actions);
  ::close(output[1]);
  ASSERT_EQ(spawned, 0);

  // The output ends, which needs every process holding it to be gone.
  std::string text;
  bool ended = false;
  for (auto until = std::chrono::steady_clock::now() + 60s; !ended && std::chrono::steady_clock::now() < until;) {
    pollfd ready{output[0], POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    char buffer[4096];
    const auto size = ::read(output[0], buffer, sizeof buffer);
    if (size <= 0) ended = true;
    else text.append(buffer, static_cast<std::size_t>(size));
  }
  ::close(output[0]);
  if (!ended) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(ended) << text;
  ASSERT_TRUE(WIFEXITED(status)) << text;
  EXPECT_EQ(WEXITSTATUS(status), 124);
  EXPECT_NE(text.find("TestWatchdog.DISABLED_Hangs ran longer than its limit"), std::string::npos) << text;
  const int grandchild = readPid(file);
  ASSERT_GT(grandchild, 0);
  for (auto until = std::chrono::steady_clock::now() + 5s; !gone(grandchild) && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(gone(grandchild));
}

}  // namespace
}  // namespace quarnel
