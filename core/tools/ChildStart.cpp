#include "tools/ChildStart.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// The C library's clone under the name ThreadSanitizer doesn't intercept:
// its interceptor takes a clone that shares memory for a fork, after which
// the parent itself reads as a forked child and may start no thread.
extern "C" int __clone(int (*function)(void*), void* stack, int flags, void* argument, ...);

namespace quarnel {

namespace {

using Step = ChildStart::Step;

// What the parent and the child share: the child runs in the parent's
// memory, on a stack of its own, while the parent waits for its exec.
struct Shared {
  const ChildStart::Plan* plan = nullptr;
  long parent = 0;
  long openLimit = 0;  // for closing descriptors one by one without close_range
  Step step = Step::program;
  int error = 0;
  bool rehearsal = false;  // ends once the view is made
};

// The child's code makes raw system calls only: a library function may
// take a lock another thread held at the clone, and a sanitizer's
// interceptor would change the parent's own records.
#define QUARNEL_CHILD_CODE __attribute__((no_sanitize("address", "thread", "undefined")))

[[noreturn]] QUARNEL_CHILD_CODE void failAt(Shared& shared, Step step, int error) {
  shared.step = step;
  shared.error = error;
  for (;;) ::syscall(SYS_exit_group, 127);
}

// `fd` as `target`, without close-on-exec.
QUARNEL_CHILD_CODE bool moveTo(int fd, int target) {
  if (fd == target) return ::syscall(SYS_fcntl, fd, F_SETFD, 0) == 0;
  return ::syscall(SYS_dup3, fd, target, 0) == target;
}

QUARNEL_CHILD_CODE void closeRange(const Shared& shared, unsigned first, unsigned last) {
  if (first > last) return;
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, first, last, 0) == 0) return;
#endif
  for (long fd = first; fd <= long(last) && fd < shared.openLimit; ++fd) ::syscall(SYS_close, fd);
}

// The start time of this process in clock ticks since the boot, field 22
// of /proc/self/stat, which no later process of its number shares; -1
// when it can't be read.
QUARNEL_CHILD_CODE long ownStartTime() {
  const long fd = ::syscall(SYS_openat, AT_FDCWD, "/proc/self/stat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[1024];
  const long length = ::syscall(SYS_read, fd, text, sizeof text);
  ::syscall(SYS_close, fd);
  // The fields follow the last ")", as the program's name may hold one.
  long at = length - 1;
  while (at >= 0 && text[at] != ')') --at;
  if (at < 0) return -1;
  int field = 2;
  long value = -1;
  for (++at; at < length && field <= 22; ++at) {
    if (text[at] == ' ') {
      ++field;
    } else if (field == 22) {
      if (text[at] < '0' || text[at] > '9') return -1;
      value = (value < 0 ? 0 : value) * 10 + (text[at] - '0');
    }
  }
  return value;
}

QUARNEL_CHILD_CODE int writeDecimal(char* to, long number) {
  char digits[20];
  int count = 0;
  do digits[count++] = char('0' + number % 10);
  while ((number /= 10) > 0 && count < 20);
  int length = 0;
  while (count > 0) to[length++] = digits[--count];
  return length;
}

// Writes "<change><pid>\n", or "<change><pid> <start>\n" with a start
// time, to the watchdog in one write.
QUARNEL_CHILD_CODE void tell(int watchdog, char change, long pid, long start = -1) {
  if (watchdog < 0) return;
  char line[48];
  int length = 0;
  line[length++] = change;
  length += writeDecimal(line + length, pid);
  if (start >= 0) {
    line[length++] = ' ';
    length += writeDecimal(line + length, start);
  }
  line[length++] = '\n';
  ::syscall(SYS_write, watchdog, line, length);
}

QUARNEL_CHILD_CODE bool writeText(const char* path, const char* text) {
  // writes: the maps of the child's own user namespace, in /proc
  const long fd = ::syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  long length = 0;
  while (text[length]) ++length;
  const bool written = ::syscall(SYS_write, fd, text, length) == length;
  ::syscall(SYS_close, fd);
  return written;
}

// The place bound over itself, writable; one that no longer is the file
// the parent saw stays read-only.
QUARNEL_CHILD_CODE int bindWritable(const ChildStart::Place& place) {
  // writes: opens a place the run may write, to bind it in the child's own mount namespace
  const long fd = ::syscall(SYS_openat, AT_FDCWD, place.path, O_PATH | O_CLOEXEC | (place.followsLinks ? 0 : O_NOFOLLOW));
  if (fd < 0) return 0;
  struct stat status {};
  int error = 0;
  if (::syscall(SYS_fstat, fd, &status) == 0 && status.st_dev == place.device && status.st_ino == place.inode) {
    const long tree =
        ::syscall(SYS_open_tree, fd, "", OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | AT_EMPTY_PATH | AT_RECURSIVE);
    mount_attr writable{.attr_set = MOUNT_ATTR_NODEV, .attr_clr = MOUNT_ATTR_RDONLY};
    if (tree < 0 || ::syscall(SYS_mount_setattr, tree, "", AT_EMPTY_PATH, &writable, sizeof writable) != 0 ||
        ::syscall(SYS_move_mount, tree, "", fd, "", MOVE_MOUNT_F_EMPTY_PATH | MOVE_MOUNT_T_EMPTY_PATH) != 0)
      error = errno;
    if (tree >= 0) ::syscall(SYS_close, tree);
  }
  ::syscall(SYS_close, fd);
  return error;
}

// Root keeps its capabilities through the exec: without CAP_SYS_ADMIN it
// can neither mount nor make the view's mounts writable again.
QUARNEL_CHILD_CODE int dropMountRights() {
  if (::syscall(SYS_prctl, PR_CAPBSET_DROP, CAP_SYS_ADMIN, 0, 0, 0) != 0 && errno != EINVAL) return errno;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return errno;
  data[CAP_TO_INDEX(CAP_SYS_ADMIN)].inheritable &= ~CAP_TO_MASK(CAP_SYS_ADMIN);
  return ::syscall(SYS_capset, &header, data) == 0 ? 0 : errno;
}

// A mount namespace of the child's own, everything in it read-only, and
// the places bound writable over themselves: nothing outside them changes,
// its bytes nor its mode, owner, times and extended attributes. Its
// propagation is made one way first, so that no bind reaches the host.
QUARNEL_CHILD_CODE int makeView(const ChildStart::View& view) {
  if (::syscall(SYS_unshare, CLONE_NEWNS | (view.ownUser ? CLONE_NEWUSER : 0)) != 0) return errno;
  if (view.ownUser && (!writeText("/proc/self/setgroups", "deny") || !writeText("/proc/self/uid_map", view.userMap) ||
                       !writeText("/proc/self/gid_map", view.groupMap)))
    return errno;
  if (::syscall(SYS_mount, nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0) return errno;
  mount_attr readOnly{.attr_set = MOUNT_ATTR_RDONLY};
  if (::syscall(SYS_mount_setattr, AT_FDCWD, "/", AT_RECURSIVE, &readOnly, sizeof readOnly) != 0) return errno;
  for (int i = 0; i < view.placeCount; ++i)
    if (const int error = bindWritable(view.places[i])) return error;
  return dropMountRights();
}

QUARNEL_CHILD_CODE int childMain(void* argument) {
  auto& shared = *static_cast<Shared*>(argument);
  const auto& plan = *shared.plan;
  ::syscall(SYS_setsid);
  // Every signal back to its default while all are still blocked (the
  // parent blocked them before the clone): none of the parent's handlers
  // may run in its memory here.
  const unsigned long defaults[4] = {};  // SIG_DFL, no flags, no restorer, an empty mask
  for (long signal = 1; signal < NSIG; ++signal)
    ::syscall(SYS_rt_sigaction, signal, defaults, nullptr, sizeof(unsigned long));
  if (plan.endsWithCaller) {
    ::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (::syscall(SYS_getppid) != shared.parent) failAt(shared, Step::program, ESRCH);
  }
  // The mounts first: Landlock refuses them to a process it walls in.
  if (plan.view)
    if (const int error = makeView(*plan.view)) failAt(shared, Step::writeWall, error);
  if (shared.rehearsal)
    for (;;) ::syscall(SYS_exit_group, 0);
  // Before the descriptors move, which could land on the ruleset's.
  if (plan.writeWall >= 0 || plan.filter) {
    if (::syscall(SYS_prctl, PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) failAt(shared, Step::writeWall, errno);
    if (plan.writeWall >= 0 && ::syscall(SYS_landlock_restrict_self, plan.writeWall, 0) != 0)
      failAt(shared, Step::writeWall, errno);
    if (plan.filter && ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, plan.filter) != 0)
      failAt(shared, Step::writeWall, errno);
  }
  int input = plan.input;
  if (input < 0) input = int(::syscall(SYS_openat, AT_FDCWD, "/dev/null", O_RDONLY | O_CLOEXEC));
  if (input < 0 || !moveTo(input, 0)) failAt(shared, Step::standardInput, errno);
  if (!moveTo(plan.output, 1) || !moveTo(plan.error, 2)) failAt(shared, Step::pipe, errno);
  if (plan.folder && ::syscall(SYS_chdir, plan.folder) != 0) failAt(shared, Step::workingFolder, errno);
  // The watchdog's descriptor closes with the exec.
  if (plan.watchdog > 2) {
    closeRange(shared, 3, unsigned(plan.watchdog) - 1);
    closeRange(shared, unsigned(plan.watchdog) + 1, ~0u);
  } else {
    closeRange(shared, 3, ~0u);
  }
  const long self = ::syscall(SYS_getpid);
  tell(plan.watchdog, '+', self, ownStartTime());
  const unsigned long none = 0;
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof none);
  ::syscall(SYS_execve, plan.program, plan.arguments, plan.environment);
  const int error = errno;
  tell(plan.watchdog, '-', self);
  failAt(shared, Step::program, error);
}

#undef QUARNEL_CHILD_CODE

long openLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 65536;
  return long(limit.rlim_cur);
}

}  // namespace

namespace {

std::expected<pid_t, ChildStart::Failed> startChild(const ChildStart::Plan& plan, bool rehearsal) {
  using Failed = ChildStart::Failed;
  Shared shared{&plan, long(::getpid()), openLimit()};
  shared.rehearsal = rehearsal;
  constexpr std::size_t stackSize = 64 * 1024;
  void* stack = ::mmap(nullptr, stackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return std::unexpected(Failed{Step::program, errno});
  sigset_t all, previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  // Like vfork: this thread waits until the child has started its program
  // or failed, so what it wrote in `shared` is there to read.
  const pid_t pid = ::__clone(childMain, static_cast<char*>(stack) + stackSize, CLONE_VM | CLONE_VFORK | SIGCHLD, &shared);
  const int cloneError = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::munmap(stack, stackSize);
  if (pid < 0) return std::unexpected(Failed{Step::program, cloneError});
  if (shared.error != 0) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
    return std::unexpected(Failed{shared.step, shared.error});
  }
  return pid;
}

}  // namespace

std::expected<pid_t, ChildStart::Failed> ChildStart::start(const Plan& plan) { return startChild(plan, false); }

std::expected<void, ChildStart::Failed> ChildStart::rehearse(const Plan& plan) {
  const auto pid = startChild(plan, true);
  if (!pid) return std::unexpected(pid.error());
  int status = 0;
  while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {}
  return {};
}

}  // namespace quarnel
