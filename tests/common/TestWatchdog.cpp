#include "common/TestWatchdog.hpp"

#include <csignal>
#include <cstdio>
#include <condition_variable>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quarnel::test {

namespace {

using Clock = std::chrono::steady_clock;

struct Deadline {
  std::mutex mutex;
  std::condition_variable changed;
  Clock::time_point at = Clock::time_point::max();
  char name[256] = {};
};

Deadline& deadline() {
  static auto* shared = new Deadline;  // never destroyed: the clock thread outlives main
  return *shared;
}

void say(const char* text) {
  [[maybe_unused]] auto written = ::write(STDERR_FILENO, text, std::strlen(text));
}

// The parent process id from /proc/<pid>/stat ("pid (name) state ppid ...",
// where the name may hold spaces and parentheses), or -1.
int parentOf(const char* pid) {
  char path[64] = "/proc/";
  std::strncat(path, pid, 32);
  std::strcat(path, "/stat");
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[512];
  const auto size = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (size <= 0) return -1;
  text[size] = 0;
  const char* end = std::strrchr(text, ')');
  if (!end || end[1] != ' ' || !end[2] || end[3] != ' ') return -1;
  int parent = 0;
  for (const char* digit = end + 4; *digit >= '0' && *digit <= '9'; ++digit) parent = parent * 10 + (*digit - '0');
  return parent;
}

// The record that getdents64 fills, which glibc 2.36 does not declare.
struct LinuxDirent64 {
  unsigned long long inode;
  long long offset;
  unsigned short length;
  unsigned char type;
  char name[1];
};

// Sends `signal` to this process's children once; returns how many it found.
int signalChildren(int signal) {
  const int folder = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return 0;
  const int self = ::getpid();
  int found = 0;
  alignas(8) char buffer[8192];
  for (;;) {
    const long size = ::syscall(SYS_getdents64, folder, buffer, sizeof buffer);
    if (size <= 0) break;
    for (long at = 0; at < size;) {
      const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + at);
      at += entry->length;
      if (entry->name[0] < '1' || entry->name[0] > '9') continue;
      if (parentOf(entry->name) != self) continue;
      int pid = 0;
      for (const char* digit = entry->name; *digit; ++digit) pid = pid * 10 + (*digit - '0');
      // A child that leads its own group (as the process runner's do)
      // takes its group along.
      ::kill(::getpgid(pid) == pid ? -pid : pid, signal);
      ++found;
    }
  }
  ::close(folder);
  return found;
}

// Reaps what has ended; whether no child is left.
bool reapedAll() {
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

void endOnFatalSignal(int signal) {
  TestWatchdog::endDescendants();
  ::raise(signal);  // the handler was reset: the process dies of the signal
}

[[noreturn]] void watch() {
  auto& shared = deadline();
  std::unique_lock lock(shared.mutex);
  for (;;) {
    if (shared.at == Clock::time_point::max()) {
      shared.changed.wait(lock);
      continue;
    }
    const auto at = shared.at;
    if (shared.changed.wait_until(lock, at) == std::cv_status::timeout && shared.at == at) {
      say("\n*** ");
      say(shared.name);
      say(" ran longer than its limit: the test process ends here.\n");
      TestWatchdog::endDescendants();
      ::_exit(124);
    }
  }
}

}  // namespace

TestWatchdog::TestWatchdog(std::chrono::seconds limit) {
  struct sigaction action {};
  action.sa_handler = endOnFatalSignal;
  action.sa_flags = SA_RESETHAND;
  for (int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGTERM}) ::sigaction(signal, &action, nullptr);
  if (limit.count() > 0) {
    std::thread(watch).detach();
    limit_ = limit;
  }
}

int TestWatchdog::endDescendants() {
  int ended = 0;
  // Only now does this process take in orphans: during the tests a
  // reparented child would linger as a zombie that only its first parent
  // knew to reap. Grandchildren then come here when their parent dies,
  // so the rounds go on until a round finds no child. Each round asks
  // with SIGTERM first: a shell then runs its exit traps, which is where
  // shell start-up scripts remove the locks they hold.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  for (int round = 0; round < 50; ++round) {
    const int found = signalChildren(SIGTERM);
    if (found == 0) break;
    ended += found;
    const struct timespec pause {0, 20'000'000};
    for (int wait = 0; wait < 50 && !reapedAll(); ++wait) ::nanosleep(&pause, nullptr);
    signalChildren(SIGKILL);
    ::nanosleep(&pause, nullptr);
    reapedAll();
  }
  return ended;
}

void TestWatchdog::OnTestStart(const testing::TestInfo& test) {
  if (limit_.count() == 0) return;
  auto& shared = deadline();
  std::lock_guard lock(shared.mutex);
  std::snprintf(shared.name, sizeof shared.name, "%s.%s", test.test_suite_name(), test.name());
  shared.at = Clock::now() + limit_;
  shared.changed.notify_all();
}

void TestWatchdog::OnTestEnd(const testing::TestInfo&) {
  if (limit_.count() == 0) return;
  auto& shared = deadline();
  std::lock_guard lock(shared.mutex);
  shared.at = Clock::time_point::max();
  shared.changed.notify_all();
}

}  // namespace quarnel::test
