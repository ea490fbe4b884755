#include "tools/ChildStart.hpp"

#include <cerrno>
#include <cstdint>
#include <utility>
#include <csignal>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/landlock.h>
#include <linux/securebits.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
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

// What the first process of a sandbox tells its starter, each in one write:
// that the program started or why it didn't, and then how it ended.
struct Report {
  enum Kind : std::int32_t { started, failed, exited, signaled };
  std::int32_t kind = started;
  std::int32_t step = 0;
  std::int32_t value = 0;
};

// What the parent and the child share: the child runs in the parent's
// memory, on a stack of its own, while the parent waits for its exec; so
// do a sandbox's first process, until it has started the program, and
// the program, until its exec.
struct Shared {
  const ChildStart::Plan* plan = nullptr;
  long parent = 0;
  long openLimit = 0;  // for closing descriptors one by one without close_range
  Step step = Step::program;
  int error = 0;
  bool rehearsal = false;  // ends once the sandbox is made
  int hostProc = -1;       // this process's /proc, where a sandbox's first process finds its ids outside
  int report = -1;         // the write end of that process's reports
  char* programStack = nullptr;  // the top of the stack on which it starts the program
};

// The child's code makes raw system calls only: a library function may
// take a lock another thread held at the clone, and a sanitizer's
// interceptor would change the parent's own records.
#define QUARNEL_CHILD_CODE __attribute__((no_sanitize("address", "thread", "undefined")))

[[noreturn]] QUARNEL_CHILD_CODE void exitNow(int status) {
  for (;;) ::syscall(SYS_exit_group, status);
}

[[noreturn]] QUARNEL_CHILD_CODE void failAt(Shared& shared, Step step, int error) {
  shared.step = step;
  shared.error = error;
  exitNow(127);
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

// Every descriptor but `kept` (-1: none) from `first` on.
QUARNEL_CHILD_CODE void closeAllBut(const Shared& shared, unsigned first, int kept) {
  if (kept < int(first)) return closeRange(shared, first, ~0u);
  closeRange(shared, first, unsigned(kept) - 1);
  closeRange(shared, unsigned(kept) + 1, ~0u);
}

// A numbered field of this process's stat in `proc` (AT_FDCWD: /proc),
// which no later process of its number shares in its start time (22); -1
// when it can't be read.
QUARNEL_CHILD_CODE long statField(int proc, int wanted) {
  const long fd = ::syscall(SYS_openat, proc, proc == AT_FDCWD ? "/proc/self/stat" : "self/stat", O_RDONLY | O_CLOEXEC);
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
  for (++at; at < length && field <= wanted; ++at) {
    if (text[at] == ' ') {
      ++field;
    } else if (field == wanted) {
      if (text[at] < '0' || text[at] > '9') return -1;
      value = (value < 0 ? 0 : value) * 10 + (text[at] - '0');
    }
  }
  return value;
}

// This process's id in `proc`'s namespace, -1 when it can't be read.
QUARNEL_CHILD_CODE long ownId(int proc) {
  char digits[24];
  const long length = ::syscall(SYS_readlinkat, proc, "self", digits, sizeof digits);
  if (length <= 0) return -1;
  long id = 0;
  for (long i = 0; i < length; ++i) {
    if (digits[i] < '0' || digits[i] > '9') return -1;
    id = id * 10 + (digits[i] - '0');
  }
  return id;
}

// The id in `proc`'s namespace of this process's one child, -1 when it
// can't be read.
QUARNEL_CHILD_CODE long onlyChild(int proc) {
  const long fd = ::syscall(SYS_openat, proc, "thread-self/children", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char digits[24];
  const long length = ::syscall(SYS_read, fd, digits, sizeof digits);
  ::syscall(SYS_close, fd);
  long id = 0;
  for (long i = 0; i < length && digits[i] != ' '; ++i) {
    if (digits[i] < '0' || digits[i] > '9') return -1;
    id = id * 10 + (digits[i] - '0');
  }
  return length > 0 && id > 0 ? id : -1;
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

QUARNEL_CHILD_CODE bool writeText(int at, const char* path, const char* text) {
  const long fd = ::syscall(SYS_openat, at, path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  long length = 0;
  while (text[length]) ++length;
  const bool written = ::syscall(SYS_write, fd, text, length) == length;
  ::syscall(SYS_close, fd);
  return written;
}

QUARNEL_CHILD_CODE void resetSignals() {
  const unsigned long defaults[4] = {};  // SIG_DFL, no flags, no restorer, an empty mask
  for (long signal = 1; signal < NSIG; ++signal)
    ::syscall(SYS_rt_sigaction, signal, defaults, nullptr, sizeof(unsigned long));
}

// Never above the calling thread's niceness: one already lower stays.
QUARNEL_CHILD_CODE void lowerTo(int niceness) {
  if (niceness <= 0) return;
  const long raw = ::syscall(SYS_getpriority, PRIO_PROCESS, 0);  // 20 - niceness
  if (raw > 0 && 20 - raw < niceness) ::syscall(SYS_setpriority, PRIO_PROCESS, 0, niceness);
}

// The place cloned, writable, while its path still leads to the file the
// parent saw (one that no longer does stays read-only); bound over that
// path once every mount is read-only and the layers are placed.
QUARNEL_CHILD_CODE int cloneWritable(ChildStart::Place& place) {
  // writes: opens a place the run may write, to bind it in the child's own mount namespace
  const long fd = ::syscall(SYS_openat, AT_FDCWD, place.path, O_PATH | O_CLOEXEC | (place.followsLinks ? 0 : O_NOFOLLOW));
  if (fd < 0) return 0;
  struct stat status {};
  int error = 0;
  if (::syscall(SYS_fstat, fd, &status) == 0 && status.st_dev == place.device && status.st_ino == place.inode) {
    const long tree =
        ::syscall(SYS_open_tree, fd, "", OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | AT_EMPTY_PATH | AT_RECURSIVE);
    const std::uint64_t readOnly = place.readOnly ? MOUNT_ATTR_RDONLY : 0;
    mount_attr writable{.attr_set = MOUNT_ATTR_NODEV | readOnly, .attr_clr = MOUNT_ATTR_RDONLY & ~readOnly};
    if (tree < 0 || ::syscall(SYS_mount_setattr, tree, "", AT_EMPTY_PATH, &writable, sizeof writable) != 0) {
      error = errno;
      if (tree >= 0) ::syscall(SYS_close, tree);
    } else {
      place.tree = int(tree);
    }
  }
  ::syscall(SYS_close, fd);
  return error;
}

QUARNEL_CHILD_CODE int bindWritable(ChildStart::Place& place) {
  if (place.tree < 0) return 0;
  const long moved = ::syscall(SYS_move_mount, place.tree, "", AT_FDCWD, place.path, MOVE_MOUNT_F_EMPTY_PATH);
  const int error = errno;
  ::syscall(SYS_close, place.tree);
  place.tree = -1;
  return moved == 0 ? 0 : error;
}

// Every capability out of every set, for good. The bounding set and the
// securebits that keep root from gaining them again at an exec need
// CAP_SETPCAP: a process without it (an ordinary user outside a user
// namespace) holds none to lose, and no_new_privs leaves its bounding set
// of no use.
QUARNEL_CHILD_CODE int dropCapabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return errno;
  if (data[CAP_TO_INDEX(CAP_SETPCAP)].effective & CAP_TO_MASK(CAP_SETPCAP)) {
    constexpr long locked = SECBIT_NOROOT | SECBIT_NOROOT_LOCKED | SECBIT_KEEP_CAPS_LOCKED | SECBIT_NO_CAP_AMBIENT_RAISE |
                            SECBIT_NO_CAP_AMBIENT_RAISE_LOCKED;
    const long bits = ::syscall(SYS_prctl, PR_GET_SECUREBITS, 0, 0, 0, 0);
    if (bits < 0 || ::syscall(SYS_prctl, PR_SET_SECUREBITS, (bits & ~long(SECBIT_KEEP_CAPS)) | locked, 0, 0, 0) != 0)
      return errno;
    for (long capability = 0;; ++capability)
      if (::syscall(SYS_prctl, PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) {
        if (errno == EINVAL) break;  // past the last the kernel knows
        return errno;
      }
  }
  if (::syscall(SYS_prctl, PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) return errno;
  header = {_LINUX_CAPABILITY_VERSION_3, 0};
  const __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
  return ::syscall(SYS_capset, &header, none) == 0 ? 0 : errno;
}

// An overlay of the layer's folder, its upper folder Quarnel's, made but
// not yet placed. Its options are the plainest: a renamed folder is
// copied (no redirects), a changed file's bytes are all in the upper
// folder (no metadata copies), so the runner reads the layer as files and
// whiteouts alone. In a user namespace its own marks are user.overlay.*.
// As root its index is on: a file with several names is copied up once,
// and a write through any name reaches every other (the kernel refuses an
// index beside userxattr, and one without file handles falls back).
QUARNEL_CHILD_CODE bool configure(long context, const char* key, const char* value) {
  return ::syscall(SYS_fsconfig, context, value ? FSCONFIG_SET_STRING : FSCONFIG_SET_FLAG, key, value, 0) == 0;
}

QUARNEL_CHILD_CODE int makeLayer(ChildStart::Layer& layer, bool ownUser) {
  const long context = ::syscall(SYS_fsopen, "overlay", FSOPEN_CLOEXEC);
  if (context < 0) return errno;
  // "lowerdir+" takes the path as it is (Linux 6.8); "lowerdir" splits at colons.
  bool made = (configure(context, "lowerdir+", layer.folder) || configure(context, "lowerdir", layer.folder)) &&
              configure(context, "upperdir", layer.upper) && configure(context, "workdir", layer.work) &&
              (!ownUser || configure(context, "userxattr", nullptr));
  if (made) {
    configure(context, "redirect_dir", "off"), configure(context, "metacopy", "off");
    configure(context, "index", ownUser ? "off" : "on");
    // No sync of the upper folder's whole file system at the end (120 ms
    // on a busy disk): the layer is read once and thrown away, and what
    // comes back is synced where it lands, once for the run.
    configure(context, "volatile", nullptr);
    made = ::syscall(SYS_fsconfig, context, FSCONFIG_CMD_CREATE, nullptr, nullptr, 0) == 0;
  }
  if (made) layer.mount = int(::syscall(SYS_fsmount, context, FSMOUNT_CLOEXEC, MOUNT_ATTR_NODEV | MOUNT_ATTR_NOSUID));
  const int error = errno;
  ::syscall(SYS_close, context);
  return made && layer.mount >= 0 ? 0 : error;
}

// The layer over its folder, and the run's wall granting it: Landlock's
// rules hold an inode, and the overlay's are its own.
QUARNEL_CHILD_CODE int placeLayer(ChildStart::Layer& layer, int ruleset, std::uint64_t rights) {
  const long moved = ::syscall(SYS_move_mount, layer.mount, "", AT_FDCWD, layer.folder, MOVE_MOUNT_F_EMPTY_PATH);
  const int error = errno;
  ::syscall(SYS_close, layer.mount);
  layer.mount = -1;
  if (moved != 0) return error;
  if (ruleset < 0) return 0;
  // writes: opens the layer just placed, to grant it in the run's wall
  const long fd = ::syscall(SYS_openat, AT_FDCWD, layer.folder, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  landlock_path_beneath_attr rule{};
  rule.allowed_access = rights;
  rule.parent_fd = int(fd);
  const long added = ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
  const int ruleError = errno;
  ::syscall(SYS_close, fd);
  return added == 0 ? 0 : ruleError;
}

// The sandbox's mounts, in the mount namespace its first process was
// started in: private, so that nothing mounted on the host later appears
// in it; a /proc of its own processes; every mount read-only, so that
// nothing outside the places changes, its bytes nor its mode, owner, times
// and extended attributes; and the places bound writable over themselves.
QUARNEL_CHILD_CODE int makeView(const ChildStart::View& view, int ruleset) {
  if (::syscall(SYS_mount, nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return errno;
  if (::syscall(SYS_mount, "proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_RDONLY, nullptr) != 0)
    return errno;
  // Layers and places are made while they may still be written, and
  // placed once all is read-only: the layers first, as a place may lie in
  // one's folder (the build folder in the project's).
  for (int i = 0; i < view.layerCount; ++i)
    if (const int error = makeLayer(view.layers[i], view.ownUser)) return error;
  for (int i = 0; i < view.placeCount; ++i)
    if (const int error = cloneWritable(view.places[i])) return error;
  mount_attr readOnly{.attr_set = MOUNT_ATTR_RDONLY};
  if (::syscall(SYS_mount_setattr, AT_FDCWD, "/", AT_RECURSIVE, &readOnly, sizeof readOnly) != 0) return errno;
  for (int i = 0; i < view.layerCount; ++i)
    if (const int error = placeLayer(view.layers[i], ruleset, view.layerRights)) return error;
  for (int i = 0; i < view.placeCount; ++i)
    if (const int error = bindWritable(view.places[i])) return error;
  return 0;
}

// A message of one byte that carries one descriptor, as the child sends
// its supervisor's listener and the starter takes it.
struct DescriptorMessage {
  char byte = 0;
  iovec part{};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
};

QUARNEL_CHILD_CODE cmsghdr* prepared(DescriptorMessage& sent) {
  sent.part = {&sent.byte, 1};
  sent.message.msg_iov = &sent.part;
  sent.message.msg_iovlen = 1;
  sent.message.msg_control = sent.control;
  sent.message.msg_controllen = sizeof sent.control;
  return CMSG_FIRSTHDR(&sent.message);
}

// The supervisor's filter taken on, and its listener sent to the starter,
// whose thread answers it: the program never holds it, which would let it
// answer its own calls.
QUARNEL_CHILD_CODE int handOverListener(const ChildStart::Plan& plan) {
  const long listener =
      ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, plan.signalFilter);
  if (listener < 0) return errno;
  DescriptorMessage sent;
  cmsghdr* header = prepared(sent);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  const int descriptor = int(listener);
  __builtin_memcpy(CMSG_DATA(header), &descriptor, sizeof descriptor);
  const long done = ::syscall(SYS_sendmsg, plan.signalChannel, &sent.message, MSG_NOSIGNAL);
  const int error = errno;
  ::syscall(SYS_close, listener);
  return done == 1 ? 0 : error;
}

// The program's own steps, in the child or in a sandbox's second process:
// its niceness, its capabilities given up, its wall, its descriptors and
// folder, and the exec. The watchdog is told here where the child is the
// program (-1: its sandbox's first process told it).
[[noreturn]] QUARNEL_CHILD_CODE void enterProgram(Shared& shared, int watchdog) {
  const auto& plan = *shared.plan;
  lowerTo(plan.niceness);
  if (plan.withoutCapabilities)
    if (const int error = dropCapabilities()) failAt(shared, Step::writeWall, error);
  // Before the descriptors move, which could land on the ruleset's.
  if (plan.withoutCapabilities || plan.writeWall >= 0 || plan.filter) {
    if (::syscall(SYS_prctl, PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) failAt(shared, Step::writeWall, errno);
    if (plan.writeWall >= 0 && ::syscall(SYS_landlock_restrict_self, plan.writeWall, 0) != 0)
      failAt(shared, Step::writeWall, errno);
    if (plan.filter && ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, plan.filter) != 0)
      failAt(shared, Step::writeWall, errno);
    if (plan.signalFilter)
      if (const int error = handOverListener(plan)) failAt(shared, Step::writeWall, error);
  }
  int input = plan.input;
  if (input < 0) input = int(::syscall(SYS_openat, AT_FDCWD, "/dev/null", O_RDONLY | O_CLOEXEC));
  if (input < 0 || !moveTo(input, 0)) failAt(shared, Step::standardInput, errno);
  if (!moveTo(plan.output, 1) || !moveTo(plan.error, 2)) failAt(shared, Step::pipe, errno);
  if (plan.folder && ::syscall(SYS_chdir, plan.folder) != 0) failAt(shared, Step::workingFolder, errno);
  // The watchdog's descriptor closes with the exec.
  closeAllBut(shared, 3, watchdog > 2 ? watchdog : -1);
  const long self = ::syscall(SYS_getpid);
  tell(watchdog, '+', self, statField(AT_FDCWD, 22));
  const unsigned long none = 0;
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof none);
  ::syscall(SYS_execve, plan.program, plan.arguments, plan.environment);
  const int error = errno;
  tell(watchdog, '-', self);
  failAt(shared, Step::program, error);
}

Descriptor receivedListener(int channel) {
  DescriptorMessage received;
  prepared(received);
  if (::recvmsg(channel, &received.message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC) != 1) return Descriptor();
  const cmsghdr* header = CMSG_FIRSTHDR(&received.message);
  if (!header || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) return Descriptor();
  int listener = -1;
  __builtin_memcpy(&listener, CMSG_DATA(header), sizeof listener);
  return Descriptor(listener);
}

QUARNEL_CHILD_CODE int childMain(void* argument) {
  auto& shared = *static_cast<Shared*>(argument);
  const auto& plan = *shared.plan;
  ::syscall(SYS_setsid);
  // Every signal back to its default while all are still blocked (the
  // parent blocked them before the clone): none of the parent's handlers
  // may run in its memory here.
  resetSignals();
  if (plan.endsWithCaller) {
    ::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (::syscall(SYS_getppid) != shared.parent) failAt(shared, Step::program, ESRCH);
  }
  if (shared.rehearsal) exitNow(0);
  enterProgram(shared, plan.watchdog);
}

QUARNEL_CHILD_CODE void tellStarter(const Shared& shared, const Report& report) {
  ::syscall(SYS_write, shared.report, &report, sizeof report);
}

[[noreturn]] QUARNEL_CHILD_CODE void sandboxFails(const Shared& shared, Step step, int error) {
  tellStarter(shared, {Report::failed, std::int32_t(step), error});
  exitNow(127);
}

QUARNEL_CHILD_CODE int programMain(void* argument) { enterProgram(*static_cast<Shared*>(argument), -1); }

// Once the program has started, the sandbox's first process runs on in this
// process's memory beside its threads, on a stack of its own: it touches
// nothing else, not even the thread storage it was started with (errno,
// the stack protector's guard), which may go with the thread that started
// it. So its system calls are made here, each with its registers alone.
#define QUARNEL_INIT_CODE QUARNEL_CHILD_CODE __attribute__((no_stack_protector, noinline))

QUARNEL_INIT_CODE long bareCall(long number, long a = 0, long b = 0, long c = 0, long d = 0) {
#if defined(__x86_64__)
  long result;
  register long fourth asm("r10") = d;
  asm volatile("syscall" : "=a"(result) : "a"(number), "D"(a), "S"(b), "d"(c), "r"(fourth) : "rcx", "r11", "memory");
  return result;
#elif defined(__aarch64__)
  register long call asm("x8") = number;
  register long first asm("x0") = a;
  register long second asm("x1") = b;
  register long third asm("x2") = c;
  register long fourth asm("x3") = d;
  asm volatile("svc 0" : "+r"(first) : "r"(call), "r"(second), "r"(third), "r"(fourth) : "memory");
  return first;
#else
#error "the sandbox's first process needs its system calls written for this architecture"
#endif
}

// Reaps every process of the run until the program has ended, then tells
// how and ends, and the kernel ends whatever of the run is left.
[[noreturn]] QUARNEL_INIT_CODE void reapRun(int report, long program, long programOutside) {
  const Report started{Report::started, 0, std::int32_t(programOutside)};
  bareCall(SYS_write, report, long(&started), sizeof started);
  // The run's pipes close once the run has closed them.
  if (report > 0) bareCall(SYS_close_range, 0, report - 1, 0);
  bareCall(SYS_close_range, report + 1, ~0u, 0);
  for (;;) {
    int status = 0;
    const long ended = bareCall(SYS_wait4, -1, long(&status), __WALL, 0);
    if (ended == program) {
      const bool signaled = WIFSIGNALED(status);
      const Report end{signaled ? Report::signaled : Report::exited, 0, signaled ? WTERMSIG(status) : WEXITSTATUS(status)};
      bareCall(SYS_write, report, long(&end), sizeof end);
      for (;;) bareCall(SYS_exit_group, signaled ? 128 + WTERMSIG(status) : WEXITSTATUS(status));
    }
    if (ended < 0 && ended != -EINTR)
      for (;;) bareCall(SYS_exit_group, 127);
  }
}

#undef QUARNEL_INIT_CODE

// The first process of a sandbox, the run's init: it makes the sandbox,
// starts the program in it and reaps the run (reapRun). None of the run
// may trace it or read it through /proc, though it shares this process's
// memory: it holds the capabilities its program gave up, in the namespace
// they share; nor signal it, as the kernel delivers an init only the
// signals it handles, and SIGKILL from outside its namespace.
QUARNEL_CHILD_CODE int initMain(void* argument) {
  auto& shared = *static_cast<Shared*>(argument);
  const auto& plan = *shared.plan;
  const auto& view = *plan.view;
  ::syscall(SYS_setsid);
  resetSignals();
  if (plan.endsWithCaller) {
    ::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    // Its parent lies outside its namespace, where getppid() says 0.
    if (statField(shared.hostProc, 4) != shared.parent) sandboxFails(shared, Step::program, ESRCH);
  }
  if (view.ownUser &&
      (!writeText(shared.hostProc, "self/setgroups", "deny") || !writeText(shared.hostProc, "self/uid_map", view.userMap) ||
       !writeText(shared.hostProc, "self/gid_map", view.groupMap)))
    sandboxFails(shared, Step::writeWall, errno);
  if (const int error = makeView(view, plan.writeWall)) sandboxFails(shared, Step::writeWall, error);
  if (shared.rehearsal) {
    tellStarter(shared, {});
    exitNow(0);
  }
  const long self = ownId(shared.hostProc);
  tell(plan.watchdog, '+', self, statField(shared.hostProc, 22));
  // Like vfork: this process waits until the program has started or failed.
  const int program = ::__clone(programMain, shared.programStack, CLONE_VM | CLONE_VFORK | SIGCHLD, &shared);
  if (program < 0 || shared.error != 0) {
    if (program >= 0) ::syscall(SYS_wait4, program, nullptr, __WALL, nullptr);
    tell(plan.watchdog, '-', self);
    sandboxFails(shared, program < 0 ? Step::program : shared.step, program < 0 ? errno : shared.error);
  }
  // The program's id outside, for the starter to read its entries by;
  // nothing of `shared` is read after the report, which lets the starter go.
  const long outside = onlyChild(shared.hostProc);
  ::syscall(SYS_close, shared.hostProc);
  reapRun(shared.report, program, outside);
}

#undef QUARNEL_CHILD_CODE

long openLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 65536;
  return long(limit.rlim_cur);
}

// The children's stacks: a child's, or a sandbox's first process's and
// its program's. A sandbox's stays until its first process has been reaped.
struct Stacks {
  static constexpr std::size_t size = 64 * 1024;
  explicit Stacks(int count)
      : length(size * std::size_t(count)),
        base(::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0)) {}
  ~Stacks() {
    if (made()) ::munmap(base, length);
  }
  Stacks(const Stacks&) = delete;
  Stacks& operator=(const Stacks&) = delete;
  bool made() const { return base != MAP_FAILED; }
  char* top(int index) const { return static_cast<char*>(base) + size * std::size_t(index + 1); }
  /// The region, no longer unmapped here.
  void* release() { return std::exchange(base, MAP_FAILED); }

  std::size_t length;
  void* base;
};

void reap(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
}

// Cloned with every signal blocked, given back to the thread after.
pid_t cloneBlocked(int (*function)(void*), char* stack, int flags, Shared& shared, int& error) {
  sigset_t all, previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = ::__clone(function, stack, flags, &shared);
  error = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return pid;
}

std::expected<ChildStart::Child, ChildStart::Failed> startPlain(Shared& shared, Stacks& stacks) {
  using Failed = ChildStart::Failed;
  // Like vfork: this thread waits until the child has started its program
  // or failed, so what it wrote in `shared` is there to read.
  int error = 0;
  const pid_t pid = cloneBlocked(childMain, stacks.top(0), CLONE_VM | CLONE_VFORK | SIGCHLD, shared, error);
  if (pid < 0) return std::unexpected(Failed{Step::program, error});
  if (shared.error != 0) {
    reap(pid);
    return std::unexpected(Failed{shared.step, shared.error});
  }
  return ChildStart::Child{.pid = pid, .program = pid};
}

// The sandbox's first process is started in namespaces of its own, in
// this process's memory, and outlives the start: this thread waits for its
// word that the program started, after which it no longer reads `shared`.
std::expected<ChildStart::Child, ChildStart::Failed> startSandboxed(Shared& shared, Stacks& stacks) {
  using Failed = ChildStart::Failed;
  int reports[2];
  if (::pipe2(reports, O_CLOEXEC) != 0) return std::unexpected(Failed{Step::pipe, errno});
  // writes: this process's /proc, through which the sandbox's first process writes its user namespace's maps
  shared.hostProc = ::open("/proc", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (shared.hostProc < 0) {
    const int error = errno;
    ::close(reports[0]), ::close(reports[1]);
    return std::unexpected(Failed{Step::writeWall, error});
  }
  shared.report = reports[1];
  shared.programStack = stacks.top(1);
  const int flags = CLONE_VM | CLONE_NEWPID | CLONE_NEWNS | (shared.plan->view->ownUser ? CLONE_NEWUSER : 0) | SIGCHLD;
  int error = 0;
  const pid_t pid = cloneBlocked(initMain, stacks.top(0), flags, shared, error);
  ::close(reports[1]);
  if (pid < 0) {
    ::close(reports[0]), ::close(shared.hostProc);
    return std::unexpected(Failed{Step::writeWall, error});
  }
  Report report{};
  ssize_t length;
  do length = ::read(reports[0], &report, sizeof report);
  while (length < 0 && errno == EINTR);
  // The first process closed its own copy of the host's /proc already.
  ::close(shared.hostProc);
  if (length == ssize_t(sizeof report) && report.kind == Report::started)
    return ChildStart::Child{pid, reports[0], pid_t(report.value), stacks.release(), stacks.length};
  ::close(reports[0]);
  reap(pid);
  if (length != ssize_t(sizeof report)) return std::unexpected(Failed{Step::writeWall, ECHILD});
  return std::unexpected(Failed{Step(report.step), report.value});
}

std::expected<ChildStart::Child, ChildStart::Failed> startChild(const ChildStart::Plan& plan, bool rehearsal) {
  Shared shared{&plan, long(::getpid()), openLimit()};
  shared.rehearsal = rehearsal;
  Stacks stacks(plan.view ? 2 : 1);
  if (!stacks.made()) return std::unexpected(ChildStart::Failed{Step::program, errno});
  return plan.view ? startSandboxed(shared, stacks) : startPlain(shared, stacks);
}

}  // namespace

Descriptor ChildStart::receiveListener(int channel) { return receivedListener(channel); }

std::expected<ChildStart::Child, ChildStart::Failed> ChildStart::start(const Plan& plan) { return startChild(plan, false); }

std::expected<void, ChildStart::Failed> ChildStart::rehearse(const Plan& plan) {
  auto child = startChild(plan, true);
  if (!child) return std::unexpected(child.error());
  reap(child->pid);
  reaped(*child);
  return {};
}

void ChildStart::reaped(Child& child) {
  if (child.report >= 0) ::close(std::exchange(child.report, -1));
  if (child.stack) ::munmap(std::exchange(child.stack, nullptr), child.stackLength);
}

std::optional<Runner::Termination> ChildStart::programEnd(int report) {
  ::fcntl(report, F_SETFL, O_NONBLOCK);
  std::optional<Runner::Termination> end;
  Report read{};
  ssize_t length;
  while ((length = ::read(report, &read, sizeof read)) == ssize_t(sizeof read) || (length < 0 && errno == EINTR)) {
    if (length < 0) continue;
    if (read.kind == Report::exited) end = Runner::Exited{read.value};
    if (read.kind == Report::signaled) end = Runner::Signaled{read.value};
  }
  return end;
}

}  // namespace quarnel
