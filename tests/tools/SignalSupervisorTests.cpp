#include "tools/SignalSupervisor.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <optional>
#include <seccomp.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

struct Case {
  long target;
  pid_t session;
  bool reaches;
};

// What a child that made a session of its own finds wrong, as a run
// would judge it: the test's own session may read 0 where its leader lies
// outside this process's pid namespace, as in a container.
std::string wrongInAFreshSession() {
  const pid_t session = ::getpid();
  if (::setsid() != session) return "setsid failed";
  if (SignalSupervisor::sessionOf(session) != session) return "its own session reads otherwise";
  const Disguised disguised(") S 1 1 1 ");
  if (disguised.pid <= 0) return "no disguised process";
  if (SignalSupervisor::sessionOf(disguised.pid) != session) return "the disguise held";
  const Case cases[] = {
      {0, session, true},
      {session, session, true},
      {disguised.pid, session, true},
      {disguised.pid, session + 1, false},
      {-1, session, false},
      // The register's upper half is not the kernel's: -1 still.
      {long(0xffffffffL), session, false},
      {1 << 22 | 12345, session, false},
      {session, -1, false},
      {session, 0, false},
  };
  std::string wrong;
  for (const auto& c : cases)
    if (SignalSupervisor::reachesOnly(c.target, c.session) != c.reaches)
      wrong += std::to_string(c.target) + " in " + std::to_string(c.session) + (c.reaches ? " is refused\n" : " reaches\n");
  return wrong;
}

// The targets a run's signal may have: its own session's processes, its
// own group (0), never all processes (-1) nor one whose /proc entry says
// nothing (gone), whatever a process's name holds.
TEST(SignalSupervisor, ATargetReachesOnlyTheSessionItsProcEntrySays) {
  int answers[2];
  ASSERT_EQ(::pipe(answers), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(answers[0]);
    const auto lines = wrongInAFreshSession();
    [[maybe_unused]] auto n = ::write(answers[1], lines.data(), lines.size());
    ::_exit(0);
  }
  ::close(answers[1]);
  std::string told;
  char buffer[256];
  for (ssize_t n; (n = ::read(answers[0], buffer, sizeof buffer)) > 0;) told.append(buffer, std::size_t(n));
  ::close(answers[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(told, "");
}

// Each call it judges names its target in an argument of its own, on the
// native architecture and on those of 32-bit programs; a call it doesn't
// judge has none, and is refused.
TEST(SignalSupervisor, EachCallIsJudgedByTheArgumentThatNamesItsTarget) {
  struct Row {
    std::uint32_t architecture;
    int number;
    std::optional<unsigned> target;
  };
  std::vector<Row> rows;
#if defined(__x86_64__)
  constexpr int x32 = 0x40000000;
  rows = {{SCMP_ARCH_X86_64, 62, 0},        {SCMP_ARCH_X86_64, 200, 0},      {SCMP_ARCH_X86_64, 72, 2},
          {SCMP_ARCH_X86_64, 298, 1},       {SCMP_ARCH_X86_64, 39, {}},      {SCMP_ARCH_X86_64, 72 | x32, 2},
          {SCMP_ARCH_X86_64, 62 | x32, 0},  {SCMP_ARCH_X86, 37, 0},          {SCMP_ARCH_X86, 55, 2},
          {SCMP_ARCH_X86, 221, 2},          {SCMP_ARCH_X86, 336, 1},         {SCMP_ARCH_X86, 20, {}}};
#elif defined(__aarch64__)
  rows = {{SCMP_ARCH_AARCH64, 129, 0}, {SCMP_ARCH_AARCH64, 25, 2}, {SCMP_ARCH_AARCH64, 241, 1},
          {SCMP_ARCH_AARCH64, 172, {}}};
#endif
  for (const auto& row : rows)
    EXPECT_EQ(SignalSupervisor::targetArgument(row.architecture, row.number), row.target)
        << row.architecture << " " << row.number;
}

}  // namespace
}  // namespace quarnel
