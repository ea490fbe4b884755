#include "tools/SyscallFilter.hpp"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <linux/sockios.h>
#include <initializer_list>
#include <linux/fs.h>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>
#include <linux/seccomp.h>
#include <memory>
#include <string>
#include <seccomp.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quarnel {

namespace {

using Context = std::unique_ptr<void, decltype(&seccomp_release)>;

// The rules of one filter: each refusal by the call's name, so that a call
// that an architecture lacks (truncate64 on x86-64) is passed over there,
// and the calls newer than libseccomp by their number.
class Rules {
 public:
  explicit Rules(scmp_filter_ctx filter) : filter_(filter) {}

  int refuse(int error, const char* name, std::initializer_list<scmp_arg_cmp> arguments = {}) {
    const int call = seccomp_syscall_resolve_name(name);
    if (call == __NR_SCMP_ERROR) return 0;
    const int failed = seccomp_rule_add_array(filter_, SCMP_ACT_ERRNO(error), call, unsigned(arguments.size()),
                                              arguments.begin());
    return failed == -EDOM ? 0 : failed;
  }

  /// A call that libseccomp may not know yet, refused with EOPNOTSUPP
  /// whatever its arguments, as a file system without extended attributes
  /// answers. Calls from Linux 5.1 on have one number on every
  /// architecture (x32's with its bit).
  int refuseNew(const char* name, int number) {
    if (seccomp_syscall_resolve_name(name) != __NR_SCMP_ERROR) return refuse(EOPNOTSUPP, name);
    byNumber_.push_back(number);
    return 0;
  }

  /// The instructions that refuse the calls known only by their number,
  /// for the native architecture and its 32-bit one, ahead of libseccomp's
  /// program, which starts from the architecture again.
  std::vector<sock_filter> prefix() const {
    if (byNumber_.empty()) return {};
    const auto count = std::uint8_t(byNumber_.size());
    const std::uint32_t native = seccomp_arch_native();
    const std::uint32_t compatible = native == SCMP_ARCH_X86_64 ? SCMP_ARCH_X86 : native;
    std::vector<sock_filter> program{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, native, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, compatible, 0, std::uint8_t(count + 4)),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, ~std::uint32_t(0x40000000)),
    };
    for (std::uint8_t i = 0; i < count; ++i)
      program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(byNumber_[i]), std::uint8_t(count - i), 0));
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JA | BPF_K, 1, 0, 0));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP));
    return program;
  }

 private:
  scmp_filter_ctx filter_;
  std::vector<int> byNumber_;
};

// A 32-bit argument (a pid_t, an int) equal to `value`, whatever the
// register holds above it: the kernel reads only its low half.
scmp_arg_cmp argumentIs(unsigned argument, std::int32_t value) {
  return scmp_arg_cmp{argument, SCMP_CMP_MASKED_EQ, 0xffffffffU, scmp_datum_t(std::uint32_t(value))};
}

// An ioctl's request, an int whatever the register holds above it.
scmp_arg_cmp requestIs(unsigned long request) { return {1, SCMP_CMP_MASKED_EQ, 0xffffffffU, request}; }

// The calls that set a file's flags: fcntl, and its 64-bit form on 32-bit
// architectures.
constexpr std::array fileControlCalls{"fcntl", "fcntl64"};

// Landlock before its third version can't stop a truncation: truncate(2)
// and an open with O_TRUNC whose access mode doesn't write (O_RDONLY, and
// 3, which asks for neither reading nor writing) empty a file the run may
// not write. An open for writing with O_TRUNC (creat(2) among them) is
// refused by Landlock's write check, which comes before the truncation,
// so a run's own outputs open as before; the filter can't see paths, so
// the others are refused everywhere, inside the project too.
int refuseTruncation(Rules& rules) {
  const auto truncatingWithout = [](unsigned argument, int mode) {
    return scmp_arg_cmp{argument, SCMP_CMP_MASKED_EQ, O_ACCMODE | O_TRUNC, scmp_datum_t(mode | O_TRUNC)};
  };
  for (const char* call : {"truncate", "truncate64"})
    if (const int failed = rules.refuse(EACCES, call)) return failed;
  for (const int mode : {O_RDONLY, O_ACCMODE}) {
    if (const int failed = rules.refuse(EACCES, "open", {truncatingWithout(1, mode)})) return failed;
    for (const char* call : {"openat", "open_by_handle_at"})
      if (const int failed = rules.refuse(EACCES, call, {truncatingWithout(2, mode)})) return failed;
  }
  // Its flags lie in memory, out of the filter's reach.
  return rules.refuse(ENOSYS, "openat2");
}

// A device node that a run made (as root, or where Landlock is missing)
// would be writable wherever it lies, and its writes reach the disk or
// the device behind it.
int refuseDevices(Rules& rules) {
  for (const mode_t type : {S_IFBLK, S_IFCHR}) {
    if (const int failed = rules.refuse(EPERM, "mknod", {{1, SCMP_CMP_MASKED_EQ, S_IFMT, type}})) return failed;
    if (const int failed = rules.refuse(EPERM, "mknodat", {{2, SCMP_CMP_MASKED_EQ, S_IFMT, type}})) return failed;
  }
  return 0;
}

// Landlock has no rights for a file's metadata; without a read-only view
// the changes are refused by their form, as tools need them: an owner
// never (no tool changes one), an extended attribute never, as a file
// system without them answers (an ACL that install or cp sets then falls
// back to a mode), times only through a file the run opened (touch opens
// its file for writing first), and a mode only when it lets the group or
// others write or sets an id (a linker and install -m make their outputs executable by
// their paths).
int refuseMetadataChanges(Rules& rules) {
  for (const char* call : {"chown", "fchown", "lchown", "fchownat", "chown32", "fchown32", "lchown32", "utime", "utimes"})
    if (const int failed = rules.refuse(EPERM, call)) return failed;
  for (const char* call : {"setxattr", "lsetxattr", "fsetxattr", "removexattr", "lremovexattr", "fremovexattr"})
    if (const int failed = rules.refuse(EOPNOTSUPP, call)) return failed;
  for (const auto& [call, number] : {std::pair{"setxattrat", 463}, {"removexattrat", 466}, {"file_setattr", 469}})
    if (const int failed = rules.refuseNew(call, number)) return failed;
  // The inode's flags (chattr): the request is an int, whatever the register holds above it.
  for (const unsigned long request : {FS_IOC_SETFLAGS, FS_IOC32_SETFLAGS, FS_IOC_FSSETXATTR})
    if (const int failed = rules.refuse(EPERM, "ioctl", {requestIs(request)})) return failed;
  for (const char* call : {"utimensat", "utimensat_time64", "futimesat"})
    if (const int failed = rules.refuse(EPERM, call, {{1, SCMP_CMP_NE, 0, 0}})) return failed;
  for (const auto& [call, argument] : {std::pair{"chmod", 1u}, {"fchmod", 1u}, {"fchmodat", 2u}, {"fchmodat2", 2u}})
    for (const mode_t bit : {S_IWGRP, S_IWOTH, S_ISUID, S_ISGID})
      if (const int failed = rules.refuse(EPERM, call, {{argument, SCMP_CMP_MASKED_EQ, bit, bit}})) return failed;
  return 0;
}

// What acts on the machine rather than on a run's files: a module loaded,
// a reboot or kexec, the I/O ports, the clock, swap and process
// accounting. No run holds the capabilities they need; refused here too,
// so that no capability a kernel leaves a run reaches them.
int refuseMachineCalls(Rules& rules) {
  for (const char* call : {"init_module", "finit_module", "delete_module", "reboot", "kexec_load", "kexec_file_load",
                           "iopl", "ioperm", "settimeofday", "clock_settime", "clock_settime64", "swapon", "swapoff",
                           "acct"})
    if (const int failed = rules.refuse(EPERM, call)) return failed;
  return 0;
}

// The calls that act on one other process by its id in their first
// argument: its priority, CPUs, scheduling, limits and memory placement.
constexpr std::array processCalls{"sched_setaffinity", "sched_setscheduler", "sched_setparam", "sched_setattr",
                                  "prlimit64",         "migrate_pages",      "move_pages"};

// A run without processes of its own (no namespace) shares the user's:
// it may change the priority, CPUs, scheduling, limits, memory placement
// and I/O priority of itself alone, by the id 0 that names the caller, and
// reach no other's memory (a group or all the user's processes at once
// are others too).
int refuseOtherProcesses(Rules& rules) {
  const scmp_arg_cmp notSelf{0, SCMP_CMP_NE, 0, 0};
  for (const char* call : processCalls)
    if (const int failed = rules.refuse(EPERM, call, {notSelf})) return failed;
  for (const char* call : {"process_vm_readv", "process_vm_writev"})
    if (const int failed = rules.refuse(EPERM, call)) return failed;
  // setpriority(which, who) and ioprio_set(which, who): a process, itself.
  for (const auto& [call, process] : {std::pair{"setpriority", int(PRIO_PROCESS)}, {"ioprio_set", 1}})
    for (const scmp_arg_cmp other : {scmp_arg_cmp{0, SCMP_CMP_NE, scmp_datum_t(process), 0}, scmp_arg_cmp{1, SCMP_CMP_NE, 0, 0}})
      if (const int failed = rules.refuse(EPERM, call, {other})) return failed;
  return 0;
}

// Without processes of its own, and where Landlock (which keeps a run
// from tracing a process outside its wall) is missing, a run may still
// trace what it starts (a debugger's child asks with PTRACE_TRACEME, after
// which the tracer's other requests reach only its tracee), but attach to
// no process, which is how one reaches a process it didn't start: a
// sanitizer's leak check and strace, which attach, fail there.
int refuseAttaching(Rules& rules) {
  for (const long request : {long(PTRACE_ATTACH), long(PTRACE_SEIZE)})
    if (const int failed = rules.refuse(EPERM, "ptrace", {{0, SCMP_CMP_EQ, scmp_datum_t(request), 0}})) return failed;
  return 0;
}

// Before Landlock 6 nothing scopes the signal a file's owner receives when
// signal-driven I/O is on (O_ASYNC), and on a terminal that owner is by
// default the terminal's foreground group, which a run reaches from any
// sandbox by opening the terminal: no run turns it on, by fcntl or by
// ioctl (whose flag lies in memory).
int refuseSignalDrivenIo(Rules& rules) {
  for (const char* call : fileControlCalls)
    if (const int failed = rules.refuse(EPERM, call, {argumentIs(1, F_SETFL), {2, SCMP_CMP_MASKED_EQ, O_ASYNC, O_ASYNC}}))
      return failed;
  return rules.refuse(EPERM, "ioctl", {requestIs(FIOASYNC)});
}

// Without processes of its own and before Landlock 6, the owner of a
// file's signals (a pipe's, a socket's urgent data, a folder's
// notification, a lease's break) is judged as a signal's target is: by
// its number, which F_SETOWN passes in a register. A record in memory
// (F_SETOWN_EX, and a socket's owner by ioctl) could change between a
// judgement and the kernel's reading of it, so it is refused.
int refuseOwnersFromMemory(Rules& rules) {
  for (const char* call : fileControlCalls)
    if (const int failed = rules.refuse(EPERM, call, {argumentIs(1, F_SETOWN_EX)})) return failed;
  for (const unsigned long request : {FIOSETOWN, SIOCSPGRP})
    if (const int failed = rules.refuse(EPERM, "ioctl", {requestIs(request)})) return failed;
  return 0;
}

// Without processes of its own a run's signals can't be told apart by
// their target but for this process (the window), its group and all of
// the user's processes at once (-1), which are refused, as kill's target
// and as a file's owner; tkill, by a thread's id alone, whatever its
// process, and a signal through a pidfd (ENOSYS: libraries fall back to
// kill) are refused too.
int refuseSignallingTheStarter(Rules& rules, bool supervised) {
  const auto starter = std::int32_t(::getpid());
  std::vector<std::int32_t> targets{-1, starter};
  // A group led from outside this process namespace reads 0 (as in a
  // container): kill(0) is the run's own group, which it may signal.
  if (const auto group = std::int32_t(::getpgrp()); group > 1 && group != starter) targets.push_back(-group);
  for (const std::int32_t target : targets) {
    if (const int failed = rules.refuse(EPERM, "kill", {argumentIs(0, target)})) return failed;
    for (const char* call : fileControlCalls)
      if (const int failed = rules.refuse(EPERM, call, {argumentIs(1, F_SETOWN), argumentIs(2, target)})) return failed;
  }
  for (const char* call : {"tgkill", "rt_sigqueueinfo", "rt_tgsigqueueinfo"})
    if (const int failed = rules.refuse(EPERM, call, {argumentIs(0, starter)})) return failed;
  // A supervisor judges tkill's target as any other's.
  if (!supervised)
    if (const int failed = rules.refuse(EPERM, "tkill")) return failed;
  return rules.refuse(ENOSYS, "pidfd_send_signal");
}

// No run makes a user namespace (as bubblewrap's --disable-userns), in
// which it would hold every capability again: clone's and unshare's flags
// are in a register, clone3's in memory, so clone3 answers ENOSYS and the
// C library falls back to clone.
int refuseUserNamespaces(Rules& rules) {
  const scmp_arg_cmp newUser{0, SCMP_CMP_MASKED_EQ, CLONE_NEWUSER, CLONE_NEWUSER};
  for (const char* call : {"clone", "unshare"})
    if (const int failed = rules.refuse(EPERM, call, {newUser})) return failed;
  return rules.refuse(ENOSYS, "clone3");
}

// In a sandbox the run sees its own processes alone, but its first one
// (id 1 there) reaps it and shares this process's memory: the calls on
// another process don't reach that one.
int refuseTheFirstProcess(Rules& rules) {
  for (const char* call : processCalls)
    if (const int failed = rules.refuse(EPERM, call, {argumentIs(0, 1)})) return failed;
  return 0;
}

// The architectures whose system calls a process of this one's can make:
// a 32-bit program gets the same rules.
int addCompatibleArchitectures(scmp_filter_ctx filter) {
  if (seccomp_arch_native() != SCMP_ARCH_X86_64) return 0;
  for (const auto architecture : {SCMP_ARCH_X86, SCMP_ARCH_X32})
    if (const int failed = seccomp_arch_add(filter, architecture); failed && failed != -EEXIST) return failed;
  return 0;
}

std::expected<std::vector<sock_filter>, int> exported(scmp_filter_ctx filter) {
  const int fd = ::memfd_create("quarnel-filter", MFD_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  const auto close = [&](auto result) {
    ::close(fd);
    return result;
  };
  if (const int failed = seccomp_export_bpf(filter, fd)) return close(std::unexpected(-failed));
  const off_t size = ::lseek(fd, 0, SEEK_END);
  if (size < 0 || size % off_t(sizeof(sock_filter)) != 0) return close(std::unexpected(EIO));
  std::vector<sock_filter> instructions(std::size_t(size) / sizeof(sock_filter));
  if (::pread(fd, instructions.data(), std::size_t(size), 0) != size) return close(std::unexpected(EIO));
  return close(std::move(instructions));
}

std::expected<std::vector<sock_filter>, int> made(int landlockVersion, bool readOnlyView, bool supervised) {
  const Context context(seccomp_init(SCMP_ACT_ALLOW), seccomp_release);
  if (!context) return std::unexpected(ENOMEM);
  scmp_filter_ctx filter = context.get();
  Rules rules(filter);
  // The child sets no_new_privs itself, before its Landlock wall.
  if (const int failed = seccomp_attr_set(filter, SCMP_FLTATR_CTL_NNP, 0)) return std::unexpected(-failed);
  // A tree of the calls rather than a list: the kernel runs the program for
  // every call number when the filter is raised, to learn which it lets
  // through whatever their arguments.
  if (const int failed = seccomp_attr_set(filter, SCMP_FLTATR_CTL_OPTIMIZE, 2)) return std::unexpected(-failed);
  if (const int failed = addCompatibleArchitectures(filter)) return std::unexpected(-failed);
  if (const int failed = rules.refuse(EACCES, "socket")) return std::unexpected(-failed);
  if (const int failed = rules.refuse(ENOSYS, "io_uring_setup")) return std::unexpected(-failed);
  if (const int failed = refuseDevices(rules)) return std::unexpected(-failed);
  if (landlockVersion > 0 && landlockVersion < 3)
    if (const int failed = refuseTruncation(rules)) return std::unexpected(-failed);
  if (const int failed = refuseMachineCalls(rules)) return std::unexpected(-failed);
  if (const int failed = refuseUserNamespaces(rules)) return std::unexpected(-failed);
  const bool signalsScoped = landlockVersion >= 6;
  if (!signalsScoped)
    if (const int failed = refuseSignalDrivenIo(rules)) return std::unexpected(-failed);
  if (readOnlyView) {
    if (const int failed = refuseTheFirstProcess(rules)) return std::unexpected(-failed);
  } else {
    if (const int failed = refuseMetadataChanges(rules)) return std::unexpected(-failed);
    if (const int failed = refuseOtherProcesses(rules)) return std::unexpected(-failed);
    if (const int failed = refuseSignallingTheStarter(rules, supervised)) return std::unexpected(-failed);
    if (!signalsScoped)
      if (const int failed = refuseOwnersFromMemory(rules)) return std::unexpected(-failed);
    if (landlockVersion == 0)
      if (const int failed = refuseAttaching(rules)) return std::unexpected(-failed);
  }
  auto instructions = exported(filter);
  if (!instructions) return std::unexpected(instructions.error());
  auto program = rules.prefix();
  program.insert(program.end(), instructions->begin(), instructions->end());
  return program;
}

}  // namespace

std::expected<SyscallFilter, int> SyscallFilter::forRun(int landlockVersion, bool readOnlyView, bool signalsSupervised) {
  // libseccomp takes longer to make the program than the rest of a run's
  // start, and it is the same for every run of one kind.
  // A forked copy of this process is another starter: its own id is in the program.
  static std::mutex mutex;
  static std::map<std::tuple<int, bool, bool, pid_t>, std::vector<sock_filter>> programs;
  const std::scoped_lock lock(mutex);
  const auto kind = std::tuple(landlockVersion, readOnlyView, signalsSupervised, ::getpid());
  if (const auto found = programs.find(kind); found != programs.end()) return SyscallFilter{found->second};
  auto program = made(landlockVersion, readOnlyView, signalsSupervised);
  if (!program) return std::unexpected(program.error());
  return SyscallFilter{programs.emplace(kind, std::move(*program)).first->second};
}

std::expected<SyscallFilter, int> SyscallFilter::notifying(std::span<const Notified> calls) {
  const Context context(seccomp_init(SCMP_ACT_ALLOW), seccomp_release);
  if (!context) return std::unexpected(ENOMEM);
  scmp_filter_ctx filter = context.get();
  if (const int failed = seccomp_attr_set(filter, SCMP_FLTATR_CTL_NNP, 0)) return std::unexpected(-failed);
  if (const int failed = addCompatibleArchitectures(filter)) return std::unexpected(-failed);
  for (const auto& [call, command] : calls) {
    const int number = seccomp_syscall_resolve_name(std::string(call).c_str());
    if (number == __NR_SCMP_ERROR) continue;
    const scmp_arg_cmp only = argumentIs(1, std::int32_t(command.value_or(0)));
    if (const int failed = seccomp_rule_add_array(filter, SCMP_ACT_NOTIFY, number, command ? 1 : 0, &only);
        failed && failed != -EDOM)
      return std::unexpected(-failed);
  }
  auto instructions = exported(filter);
  if (!instructions) return std::unexpected(instructions.error());
  return SyscallFilter{std::move(*instructions)};
}

bool SyscallFilter::available() {
  static const bool answer = [] {
    std::uint32_t action = SECCOMP_RET_ERRNO;
    return ::syscall(SYS_seccomp, SECCOMP_GET_ACTION_AVAIL, 0, &action) == 0;
  }();
  return answer;
}

sock_fprog SyscallFilter::program() const {
  return sock_fprog{static_cast<unsigned short>(instructions.size()), const_cast<sock_filter*>(instructions.data())};
}

}  // namespace quarnel
