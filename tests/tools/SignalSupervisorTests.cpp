#include "tools/SignalSupervisor.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quarnel {
namespace {

// A process of this one's session whose name reads as the rest of a /proc
// stat line, as a run may name itself to pass for another session's.
class Disguised {
 public:
  explicit Disguised(const char* name) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::prctl(PR_SET_NAME, name);
      [[maybe_unused]] auto n = ::write(ready[1], "r", 1);
      ::pause();
      ::_exit(0);
    }
    char byte = 0;
    [[maybe_unused]] auto n = ::read(ready[0], &byte, 1);
    ::close(ready[0]), ::close(ready[1]);
  }
  ~Disguised() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  Disguised(const Disguised&) = delete;
  Disguised& operator=(const Disguised&) = delete;
  pid_t pid = -1;
};

// The targets a run's signal may have: its own session's processes, its
// own group (0), never all processes (-1) nor one whose /proc entry says
// nothing (gone), whatever a process's name holds.
TEST(SignalSupervisor, ATargetReachesOnlyTheSessionItsProcEntrySays) {
  const pid_t session = ::getsid(0);
  EXPECT_EQ(SignalSupervisor::sessionOf(::getpid()), session);
  const Disguised disguised(") S 1 1 1 ");
  ASSERT_GT(disguised.pid, 0);
  EXPECT_EQ(SignalSupervisor::sessionOf(disguised.pid), session);
  struct Case {
    long target;
    pid_t session;
    bool reaches;
  };
  const Case cases[] = {
      {0, session, true},
      {::getpid(), session, true},
      {disguised.pid, session, true},
      {disguised.pid, session + 1, false},
      {-1, session, false},
      // The register's upper half is not the kernel's: -1 still.
      {long(0xffffffffL), session, false},
      {1 << 22 | 12345, session, false},
      {::getpid(), -1, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SignalSupervisor::reachesOnly(c.target, c.session), c.reaches) << c.target << " in " << c.session;
}

}  // namespace
}  // namespace quarnel
