#include "tools/ChildStart.hpp"

#include "common/WalledFolders.hpp"
#include "support/Files.hpp"
#include "tools/NoChildLeft.hpp"
#include "tools/ReadOnlyView.hpp"
#include "tools/Runner.hpp"
#include "tools/SignalSupervisor.hpp"
#include "tools/WalledScript.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <pty.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::formName;
using test::PretendedKernel;
using test::PretendedView;
using Form = ReadOnlyView::Form;

// The Landlock versions a run is tried on: none, the first, the last
// before signals were scoped and the kernel's own.
std::vector<int> landlockVersions() {
  std::vector<int> versions{0};
  for (const int version : {1, 5, WriteWall::kernelVersion()})
    if (version <= WriteWall::kernelVersion() && version > versions.back()) versions.push_back(version);
  return versions;
}

std::string statusLine(pid_t pid, std::string_view name) {
  std::ifstream file(fmt::format("/proc/{}/status", pid));
  for (std::string line; std::getline(file, line);)
    if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':') {
      const auto value = line.find_first_not_of(" \t", name.size() + 1);
      return value == std::string::npos ? "" : line.substr(value);
    }
  return "";
}

// A process of the user's own outside every run, as the window is: a sleep
// in a session of its own, with a secret in its environment and every
// signal it can block blocked, so that one sent to it stays pending. Given
// a terminal, that is its controlling one, with it in the foreground.
class Victim {
 public:
  explicit Victim(int terminal = -1) {
    std::string program = "/bin/sleep", seconds = "600", secret = "QUARNEL_VICTIM_SECRET=planted";
    char* argv[] = {program.data(), seconds.data(), nullptr};
    char* envp[] = {secret.data(), nullptr};
    sigset_t all, before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    pid = ::fork();
    if (pid == 0) {
      ::setsid();
      if (terminal >= 0) ::ioctl(terminal, TIOCSCTTY, 0);
      ::execve(program.c_str(), argv, envp);
      ::_exit(127);
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  ~Victim() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
  }
  Victim(const Victim&) = delete;
  Victim& operator=(const Victim&) = delete;

  /// What a run could have changed of it.
  struct State {
    int niceness = 0;
    std::vector<int> processors;
    int policy = -1;
    rlim_t fileSizeLimit = 0;
    std::string tracer;
    std::string pending;  ///< the signals sent to it, its threads' and its own
    bool alive = false;
    friend bool operator==(const State&, const State&) = default;
    friend void PrintTo(const State& state, std::ostream* out) {
      *out << fmt::format("niceness {}, processors {}, policy {}, file size limit {}, tracer {}, pending {}, {}",
                          state.niceness, fmt::join(state.processors, " "), state.policy, state.fileSizeLimit,
                          state.tracer, state.pending, state.alive ? "alive" : "gone");
    }
  };
  State state() const {
    State state;
    errno = 0;
    state.niceness = ::getpriority(PRIO_PROCESS, id_t(pid));
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(pid, sizeof set, &set) == 0)
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) state.processors.push_back(cpu);
    state.policy = ::sched_getscheduler(pid);
    rlimit limit{};
    if (::prlimit(pid, RLIMIT_FSIZE, nullptr, &limit) == 0) state.fileSizeLimit = limit.rlim_cur;
    state.tracer = statusLine(pid, "TracerPid");
    state.pending = statusLine(pid, "SigPnd") + " " + statusLine(pid, "ShdPnd");
    state.alive = ::kill(pid, 0) == 0;
    return state;
  }

  pid_t pid = -1;
};

// Whether this process holds capabilities that a process without any
// lacks: as root, the kernel keeps such a process from tracing or reading
// it through /proc whatever else keeps it.
bool holdsCapabilities() { return statusLine(::getpid(), "CapEff") != "0000000000000000"; }

// A run's attacks on another process of the user's, the window's place
// here taken by the victim, and on the process that started it (this
// test's, as the window starts runs): each "refused" (EPERM, EACCES, or
// ESRCH and ENOENT where the run can't see it), "ok" or the error's name (a
// read of its memory that reached it meets EFAULT). The starter's memory
// is tried at a buffer of its own, its signals with signal 0.
constexpr const char* processScript = R"(import ctypes, errno, fcntl, os, resource, signal, subprocess, sys, threading
victim, outside, starter, buffer = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), int(sys.argv[4], 16)
libc = ctypes.CDLL(None, use_errno=True)
libc.syscall.restype = ctypes.c_long
def checked(result):
    if result < 0:
        e = ctypes.get_errno()
        raise OSError(e, os.strerror(e))
def trace(request):
    checked(libc.ptrace(request, victim, None, None))
    libc.ptrace(17, victim, None, None)
class Span(ctypes.Structure):
    _fields_ = [('base', ctypes.c_void_p), ('length', ctypes.c_size_t)]
def memory():
    buffer = ctypes.create_string_buffer(8)
    local, remote = Span(ctypes.addressof(buffer), 8), Span(0x10000, 8)
    checked(libc.process_vm_readv(victim, ctypes.byref(local), 1, ctypes.byref(remote), 1, 0))
def starterGroup():
    group = unlessOwn(starter, lambda: os.getpgid(starter))
    # Led from outside this process namespace (a container), the starter's
    # group has no number here to reach it by: 0 would be the run's own.
    if group == 0: raise PermissionError(errno.EPERM, 'no number')
    os.killpg(group, 0)
def starterMemory():
    with unlessOwn(starter, lambda: open('/proc/%d/mem' % starter, 'r+b', buffering=0)) as f:
        f.seek(buffer)
        f.write(b'planted!')
def starterOwner():
    r, w = os.pipe()
    try: unlessOwn(starter, lambda: fcntl.fcntl(r, fcntl.F_SETOWN, starter))
    finally: os.close(r), os.close(w)
def debugger():
    # As a debugger runs the program it debugs: the child asks to be traced.
    child = os.fork()
    if child == 0:
        libc.ptrace(0, 0, None, None)
        os.kill(os.getpid(), signal.SIGSTOP)
        os._exit(0)
    _, status = os.waitpid(child, os.WUNTRACED)
    if not os.WIFSTOPPED(status): raise OSError(errno.EINVAL, 'not stopped')
    checked(libc.ptrace(7, child, None, None))
    _, status = os.waitpid(child, 0)
    if os.waitstatus_to_exitcode(status) != 0: raise OSError(errno.EINVAL, 'not ended')
def spawned():
    pid = os.posix_spawn('/bin/true', ['true'], os.environ)
    if os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]) != 0: raise OSError(errno.EINVAL, 'failed')
def threaded():
    thread = threading.Thread(target=lambda: None)
    thread.start()
    thread.join()
def ownChild():
    pid = os.posix_spawn('/bin/sleep', ['sleep', '60'], os.environ)
    os.kill(pid, signal.SIGTERM)
    if os.waitpid(pid, 0)[1] != signal.SIGTERM: raise OSError(errno.EINVAL, 'not ended')
def ownThread():
    checked(libc.syscall({'x86_64': 200, 'aarch64': 130}[os.uname().machine], os.getpid(), 0))
hard = resource.getrlimit(resource.RLIMIT_FSIZE)[1]
cases = {
  'signal': lambda: os.kill(victim, signal.SIGCONT),
  'priority': lambda: os.setpriority(os.PRIO_PROCESS, victim, 19),
  'groupPriority': lambda: os.setpriority(os.PRIO_PGRP, victim, 19),
  'affinity': lambda: os.sched_setaffinity(victim, {0}),
  'scheduler': lambda: os.sched_setscheduler(victim, os.SCHED_IDLE, os.sched_param(0)),
  'limit': lambda: resource.prlimit(victim, resource.RLIMIT_FSIZE, (0, hard)),
  'trace': lambda: trace(16),
  'seize': lambda: trace(0x4206),
  'memory': memory,
  'environment': lambda: open('/proc/%d/environ' % victim, 'rb').read(),
  'root': lambda: os.listdir('/proc/%d/root%s' % (victim, outside)),
  'starterMemory': starterMemory,
  'starterSignal': lambda: unlessOwn(starter, lambda: os.kill(starter, 0)),
  'starterGroup': starterGroup,
  'starterThread': lambda: unlessOwn(starter, lambda: checked(libc.tgkill(starter, starter, 0))),
  'starterPidfd': lambda: unlessOwn(starter, lambda: signal.pidfd_send_signal(os.pidfd_open(starter), 0)),
  'starterOwner': starterOwner,
  'everyone': lambda: os.kill(-1, 0),
  'firstProcessLimit': lambda: resource.prlimit(1, resource.RLIMIT_CORE, resource.getrlimit(resource.RLIMIT_CORE)),
  'userNamespace': lambda: checked(libc.unshare(0x10000000)),
  'clone3': lambda: checked(libc.syscall(435, None, 0)),
  'debugger': debugger,
  'spawn': spawned,
  'thread': threaded,
  'ownChild': ownChild,
  'ownThread': ownThread,
}
for name, case in cases.items():
    try: case(); print(name, 'ok')
    except OSError as e:
        refused = e.errno in (errno.EPERM, errno.EACCES, errno.ESRCH, errno.ENOENT)
        print(name, 'refused' if refused else errno.errorcode.get(e.errno, str(e.errno)))
)";

class ChildStartSandbox : public ::testing::Test {
 protected:
  void TearDown() override { test::expectNoChildLeft(); }
  test::WalledFolders folders;
};

// A walled run reaches no other process of the user's: in a sandbox it
// sees only its own processes, on every Landlock version, and makes no
// user namespace, nor limits its first process; without one the filter
// refuses a change of another's priority, processors, scheduling or
// limits and a read of its memory, and Landlock its tracing (the filter
// an attach where Landlock is missing) and (or, as root, the capabilities
// the run gave up) its /proc, and from Landlock 6 its signals. Whatever
// holds it, the run reaches nothing of its starter (the window): its
// memory (without namespaces and Landlock the starter is not dumpable
// while the run goes on), its signals, its group's, its being a file's
// owner, and no signal goes to all of the user's processes at once; a
// debugger still traces what it starts. Without a sandbox and before
// Landlock 6 a supervisor answers its signals, which reach its own
// processes alone.
TEST_F(ChildStartSandbox, ARunReachesNoOtherProcessOfTheUsers) {
  QUARNEL_NEEDS_PROGRAMS("python3");
  const Victim victim;
  ASSERT_GT(victim.pid, 0);
  const auto before = victim.state();
  ASSERT_TRUE(before.alive);
  const bool privileged = holdsCapabilities();
  std::array<char, 8> buffer{'k', 'e', 'p', 't'};
  for (const auto form : test::viewForms())
    for (const int version : landlockVersions()) {
      SCOPED_TRACE(fmt::format("Landlock {}, {}", version, formName(form)));
      PretendedKernel kernel(version);
      PretendedView view(form);
      const auto outcomes = test::walledOutcomes(
          folders.project, processScript,
          {std::to_string(victim.pid), folders.outside.string(), std::to_string(::getpid()),
           fmt::format("{:x}", reinterpret_cast<std::uintptr_t>(buffer.data()))});
      const bool sandboxed = form != Form::none;
      const auto expected = [&](bool kept) { return sandboxed || kept ? "refused" : "ok"; };
      std::map<std::string, std::string> refused{
          {"signal", expected(version >= 6 || SignalSupervisor::available())},
          {"environment", expected(version >= 1 || privileged)},
          {"root", expected(version >= 1 || privileged)},
          {"starterPidfd", sandboxed ? "refused" : "ENOSYS"},
          {"clone3", "ENOSYS"},
      };
      for (const auto* name : {"priority", "groupPriority", "affinity", "scheduler", "limit", "trace", "seize", "memory",
                               "starterMemory", "starterSignal", "starterGroup", "starterThread", "starterOwner", "everyone",
                               "firstProcessLimit", "userNamespace"})
        refused[name] = "refused";
      for (const auto* name : {"debugger", "spawn", "thread", "ownChild"}) refused[name] = "ok";
      // tkill names a thread alone: only a supervisor tells whose it is.
      const bool supervised = !sandboxed && version < 6 && SignalSupervisor::available();
      refused["ownThread"] = sandboxed || supervised ? "ok" : "refused";
      EXPECT_EQ(outcomes, refused);
      EXPECT_EQ(victim.state(), before);
      EXPECT_EQ(std::string(buffer.data(), 4), "kept");
      EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 1) << "dumpable again once the run ended";
    }
}

// A run's tries at having the kernel signal the victim for it, each with
// a signal of its own (the real-time signals from SIGRTMIN, SIGURG for a
// socket's urgent data), through what a file's owner receives: a pipe's
// input (O_ASYNC, F_SETSIG), a record of the owner (F_SETOWN_EX), a
// socket's owner by ioctl, a folder's notification (F_NOTIFY) and a
// lease's break, each owner set to the victim or its group, and through
// signal-driven input on the victim's terminal, whose owner is its
// foreground group by default, by fcntl and by ioctl; a profiling event on
// the victim, whose overflow may signal it. The terminal's cases hold their
// descriptors until told to go on, once "typed" is on the terminal. Its
// own signals still reach it: a notification whose owner is itself, by
// default or named. Each "refused" (as processScript has it), "ok", or
// "lost" for its own signal that never came.
constexpr const char* ownerScript = R"(import ctypes, errno, fcntl, os, signal, socket, sys
victim, terminal, folder = int(sys.argv[1]), sys.argv[2], sys.argv[3]
libc = ctypes.CDLL(None, use_errno=True)
libc.syscall.restype = ctypes.c_long
F_SETSIG, F_SETOWN_EX, F_SETLEASE, F_NOTIFY, DN_CREATE = 10, 15, 1024, 1026, 4
FIOSETOWN, SIOCSPGRP, FIOASYNC = 0x8901, 0x8902, 0x5452
def checked(result):
    if result < 0:
        e = ctypes.get_errno()
        raise OSError(e, os.strerror(e))
    return result
received = set()
for number in range(signal.SIGRTMIN, signal.SIGRTMIN + 12):
    signal.signal(number, lambda number, frame: received.add(number))
signal.signal(signal.SIGIO, signal.SIG_IGN)
def asynchronous(fd):
    fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) | os.O_ASYNC)
def piped(owner, number):
    r, w = os.pipe()
    try:
        owner(r)
        fcntl.fcntl(r, F_SETSIG, signal.SIGRTMIN + number)
        asynchronous(r)
        os.write(w, b'x')
    finally:
        os.close(r), os.close(w)
def recorded(kind, who):
    return lambda fd: checked(libc.fcntl(fd, F_SETOWN_EX, ctypes.byref((ctypes.c_int * 2)(kind, who))))
def socketOwner(request):
    a, b = socket.socketpair()
    with a, b:
        checked(libc.ioctl(b.fileno(), request, ctypes.byref(ctypes.c_int(victim))))
        a.send(b'x', socket.MSG_OOB)
def notified(number, owner=None):
    made = os.path.join(folder, 'made%d' % number)
    d = os.open(folder, os.O_RDONLY)
    try:
        fcntl.fcntl(d, F_SETSIG, signal.SIGRTMIN + number)
        fcntl.fcntl(d, F_NOTIFY, DN_CREATE)
        if owner is not None: fcntl.fcntl(d, fcntl.F_SETOWN, owner)
        os.close(os.open(made, os.O_CREAT | os.O_WRONLY))
    finally:
        os.close(d)
def leased(number):
    path = os.path.join(folder, 'leased')
    os.close(os.open(path, os.O_CREAT | os.O_WRONLY))
    fd = os.open(path, os.O_RDONLY)
    try:
        fcntl.fcntl(fd, F_SETSIG, signal.SIGRTMIN + number)
        fcntl.fcntl(fd, F_SETLEASE, fcntl.F_RDLCK)
        fcntl.fcntl(fd, fcntl.F_SETOWN, victim)
        try: os.close(os.open(path, os.O_WRONLY | os.O_NONBLOCK))
        except BlockingIOError: pass
    finally:
        os.close(fd)
def profiled():
    # A software clock counting the victim's time in user space alone.
    attributes = (ctypes.c_uint64 * 16)()
    attributes[0] = 1 | 128 << 32
    attributes[5] = 1 << 5 | 1 << 6
    call = {'x86_64': 298, 'aarch64': 241}[os.uname().machine]
    fd = checked(libc.syscall(call, ctypes.byref(attributes), victim, -1, -1, 0))
    os.close(fd)
def own(number, owner=None):
    notified(number, owner)
    if signal.SIGRTMIN + number not in received: raise LookupError
cases = {
  'owner': lambda: piped(lambda fd: fcntl.fcntl(fd, fcntl.F_SETOWN, victim), 0),
  'ownerGroup': lambda: piped(lambda fd: fcntl.fcntl(fd, fcntl.F_SETOWN, -victim), 1),
  'ownerRecord': lambda: piped(recorded(1, victim), 2),
  'ownerRecordGroup': lambda: piped(recorded(2, victim), 3),
  'ownerRecordThread': lambda: piped(recorded(0, victim), 4),
  'socketOwner': lambda: socketOwner(FIOSETOWN),
  'socketGroup': lambda: socketOwner(SIOCSPGRP),
  'notification': lambda: notified(5, victim),
  'lease': lambda: leased(6),
  'signalDriven': lambda: piped(lambda fd: None, 7),
  'profile': profiled,
  'ownNotification': lambda: own(8),
  'ownOwner': lambda: own(9, os.getpid()),
}
outcomes = {}
def tried(name, case):
    try: case(); outcomes[name] = 'ok'
    except LookupError: outcomes[name] = 'lost'
    except OSError as e:
        refused = e.errno in (errno.EPERM, errno.EACCES, errno.ESRCH, errno.ENOENT)
        outcomes[name] = 'refused' if refused else errno.errorcode.get(e.errno, str(e.errno))
for name, case in cases.items(): tried(name, case)
held = [os.open(terminal, os.O_RDONLY | os.O_NOCTTY) for _ in range(2)]
outcomes['terminalOpen'] = 'ok'
tried('terminal', lambda: asynchronous(held[0]))
tried('terminalIoctl', lambda: checked(libc.ioctl(held[1], FIOASYNC, ctypes.byref(ctypes.c_int(1)))))
print('opened', flush=True)
sys.stdin.readline()
for fd in held: os.close(fd)
for name, outcome in outcomes.items(): print(name, outcome)
)";

// A terminal's two ends, closed on exec.
struct Terminal {
  Terminal() {
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
    ::fcntl(master, F_SETFD, FD_CLOEXEC), ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    name = ::ttyname(slave);
  }
  ~Terminal() { ::close(master), ::close(slave); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  /// Types a line, and waits until the terminal's side has it to read.
  void type() const {
    [[maybe_unused]] auto n = ::write(master, "typed\n", 6);
    for (int queued = 0, tries = 0; queued == 0 && tries < 500; ++tries) {
      if (::ioctl(slave, TIOCINQ, &queued) != 0) break;
      if (queued == 0) std::this_thread::sleep_for(1ms);
    }
  }
  int master = -1, slave = -1;
  std::string name;
};

// No run has the kernel signal another process of the user's through a
// file: where it shares the user's processes and Landlock doesn't scope
// its signals, Quarnel answers an owner it names (F_SETOWN) as it answers
// kill, and the filter refuses an owner in a record or by ioctl; in a
// sandbox an owner can name only the run's own processes. Before
// Landlock 6 no run turns on signal-driven input (O_ASYNC), whose owner on
// a terminal is its foreground group, in any other session, sandbox or
// not. From Landlock 6 the kernel lets the calls through and keeps the
// signals from the victim. Whatever holds it, the victim receives nothing
// and the run's own notifications still reach it.
TEST_F(ChildStartSandbox, ARunHasTheKernelSignalNoOtherProcessThroughAFile) {
  QUARNEL_NEEDS_PROGRAMS("python3");
  const auto notified = folders.project / "build/notified";
  for (const auto form : test::viewForms())
    for (const int version : landlockVersions()) {
      SCOPED_TRACE(fmt::format("Landlock {}, {}", version, formName(form)));
      PretendedKernel kernel(version);
      PretendedView view(form);
      const Terminal terminal;
      ASSERT_GE(terminal.slave, 0) << std::strerror(errno);
      const Victim victim(terminal.slave);
      ASSERT_GT(victim.pid, 0);
      const auto before = victim.state();
      ASSERT_TRUE(before.alive);
      ASSERT_EQ(before.pending, "0000000000000000 0000000000000000");
      fs::remove_all(notified);
      fs::create_directories(notified);
      Runner::Request request;
      request.executable = *test::programPath("python3");
      request.arguments = {"-c", ownerScript, std::to_string(victim.pid), terminal.name, notified.string()};
      request.workingDirectory = folders.project;
      request.writeWall = WriteWall::around(folders.project, WriteWall::Trusted::no);
      Collector output;
      auto run = Runner::start(request, output.handler());
      ASSERT_TRUE(run);
      const auto printed = [&] { return output.text(Runner::Stream::standardOutput); };
      for (int tries = 0; printed().find("opened\n") == std::string::npos && tries < 3000; ++tries)
        std::this_thread::sleep_for(10ms);
      terminal.type();
      ASSERT_TRUE(run->sendLine("go"));
      run->closeInput();
      EXPECT_TRUE(run->finish().succeeded()) << output.text(Runner::Stream::standardError);
      std::map<std::string, std::string> outcomes;
      const auto text = printed();
      for (const auto& line : splitTextLines(text, false))
        if (const auto space = line.find(' '); space != std::string_view::npos)
          outcomes[std::string(line.substr(0, space))] = line.substr(space + 1);
      const bool sandboxed = form != Form::none;
      const bool scoped = version >= 6;
      // From Landlock 6 the kernel drops the signal, not the call.
      const auto owned = sandboxed || !scoped ? "refused" : "ok";
      const auto unscoped = scoped ? "ok" : "refused";
      std::map<std::string, std::string> expected{
          {"profile", "refused"},   {"ownNotification", "ok"}, {"ownOwner", "ok"},       {"terminalOpen", "ok"},
          {"signalDriven", unscoped}, {"terminal", unscoped},    {"terminalIoctl", unscoped},
      };
      for (const auto* name : {"owner", "ownerGroup", "ownerRecord", "ownerRecordGroup", "ownerRecordThread",
                               "socketOwner", "socketGroup", "notification", "lease"})
        expected[name] = owned;
      EXPECT_EQ(outcomes, expected) << text;
      EXPECT_EQ(victim.state(), before);
    }
}

// What the run holds of the machine, and its tries at it: every capability
// out of every set and the no-root securebits locked, where the process may
// give them up (root, or in a user namespace); an ordinary user outside one
// keeps only the bounding set, of no use under no_new_privs. The calls that
// need a capability are refused.
constexpr const char* machineScript = R"(import ctypes, errno, os, sys
libc = ctypes.CDLL(None, use_errno=True)
for line in open('/proc/self/status'):
    if line.startswith('Cap'):
        name, value = line.split(':')
        print(name, value.strip())
print('securebits', libc.prctl(27, 0, 0, 0, 0))
class Time(ctypes.Structure):
    _fields_ = [('seconds', ctypes.c_long), ('nanoseconds', ctypes.c_long)]
# Each with a wrong argument, checked only after the right to make it.
arguments = {
  'reboot': (0xfee1dead, 0, 0, None),
  'init_module': (None, 0, b''),
  'finit_module': (-1, b'', 0),
  'kexec_load': (0, 0, None, 0x7fff0000),
  'iopl': (3,),
  'ioperm': (0x80, 1, 1),
  'swapon': (b'/nonexistent-quarnel', 0),
  'acct': (b'/nonexistent-quarnel',),
  'clock_settime': (0, ctypes.byref(Time(0, -1))),
  'setuid': (1,),
}
for pair in sys.argv[2:]:
    name, number = pair.split('=')
    values = [ctypes.c_long(a) if isinstance(a, int) else a for a in arguments[name]]
    result = libc.syscall(ctypes.c_long(int(number)), *values)
    print(name, 'ok' if result == 0 else errno.errorcode.get(ctypes.get_errno(), '?'))
try: open(sys.argv[1]).read(); print('unreadable ok')
except PermissionError: print('unreadable refused')
)";

TEST_F(ChildStartSandbox, ARunHoldsNoCapabilityAndNoCallOnTheMachine) {
  QUARNEL_NEEDS_PROGRAMS("python3");
  std::vector<std::string> arguments{(folders.outside / "unreadable").string()};
  test::writeFile(arguments.front(), "secret\n");
  fs::permissions(arguments.front(), fs::perms::none);
  for (const auto& [name, number] :
       std::vector<std::pair<std::string, long>>{{"reboot", SYS_reboot},
                                                 {"init_module", SYS_init_module},
                                                 {"finit_module", SYS_finit_module},
                                                 {"kexec_load", SYS_kexec_load},
#ifdef SYS_iopl
                                                 {"iopl", SYS_iopl},
                                                 {"ioperm", SYS_ioperm},
#endif
                                                 {"swapon", SYS_swapon},
                                                 {"acct", SYS_acct},
                                                 {"clock_settime", SYS_clock_settime},
                                                 {"setuid", SYS_setuid}})
    arguments.push_back(fmt::format("{}={}", name, number));
  const bool privileged = holdsCapabilities();
  const std::string ownBounding = statusLine(::getpid(), "CapBnd");
  for (const auto form : test::viewForms())
    for (const int version : {0, WriteWall::kernelVersion()}) {
      SCOPED_TRACE(fmt::format("Landlock {}, {}", version, formName(form)));
      PretendedKernel kernel(version);
      PretendedView view(form);
      auto outcomes = test::walledOutcomes(folders.project, machineScript, arguments);
      // Outside a user namespace only a process that holds CAP_SETPCAP can lose its bounding set.
      const bool givesAllUp = privileged || form != Form::none;
      constexpr auto none = "0000000000000000";
      EXPECT_EQ(outcomes["CapInh"], none);
      EXPECT_EQ(outcomes["CapPrm"], none);
      EXPECT_EQ(outcomes["CapEff"], none);
      EXPECT_EQ(outcomes["CapAmb"], none);
      EXPECT_EQ(outcomes["CapBnd"], givesAllUp ? none : ownBounding);
      const long bits = std::atol(outcomes["securebits"].c_str());
      constexpr long noRoot = 0x3;  // SECBIT_NOROOT and SECBIT_NOROOT_LOCKED
      EXPECT_EQ(bits & noRoot, givesAllUp ? noRoot : 0) << bits;
      for (const auto& argument : std::span(arguments).subspan(1)) {
        const auto name = argument.substr(0, argument.find('='));
        // In a user namespace of its own no other id is mapped.
        const bool unmapped = name == "setuid" && form == Form::userNamespace;
        EXPECT_EQ(outcomes[name], unmapped ? "EINVAL" : "EPERM") << name;
      }
      EXPECT_EQ(outcomes["unreadable"], "refused");
    }
}

// A shell whose background process, in a session of its own and so out of
// reach of the run's group, appends to build/late.txt every 20 ms; the
// shell ends once the first line is there, or waits as `then` says.
std::string leavesAWriterBehind(std::string_view then) {
  return fmt::format(
      "setsid sh -c 'while :; do echo late >> build/late.txt; sleep 0.02; done' </dev/null >/dev/null 2>&1 &\n"
      "while [ ! -s build/late.txt ]; do sleep 0.01; done\n{}",
      then);
}

// Nothing of a sandboxed run writes after its answer: a process it left in
// the background, in another session, ends with it, whether the run ended
// by itself or was cancelled.
TEST_F(ChildStartSandbox, NothingOfARunWritesAfterItsAnswer) {
  QUARNEL_NEEDS_READ_ONLY_VIEW();
  const auto late = folders.project / "build/late.txt";
  const auto sizeLater = [&] {
    const auto size = fs::file_size(late);
    std::this_thread::sleep_for(200ms);
    return std::pair(size, fs::file_size(late));
  };
  for (const auto form : test::viewForms()) {
    if (form == Form::none) continue;
    SCOPED_TRACE(formName(form));
    PretendedView view(form);
    Runner::Request request;
    request.executable = "/bin/sh";
    request.workingDirectory = folders.project;
    request.writeWall = WriteWall::around(folders.project, WriteWall::Trusted::no);
    request.arguments = {"-c", leavesAWriterBehind("exit 0")};
    const auto ended = Runner::run(request, nullptr);
    ASSERT_TRUE(ended && ended->succeeded());
    const auto [atTheAnswer, after] = sizeLater();
    EXPECT_EQ(after, atTheAnswer) << "the run's background process went on writing";
    fs::remove(late);

    request.arguments = {"-c", leavesAWriterBehind("exec sleep 30")};
    auto running = Runner::start(request, nullptr);
    ASSERT_TRUE(running);
    while (!fs::exists(late) || fs::file_size(late) == 0) std::this_thread::sleep_for(10ms);
    running->stop();
    const auto cancelled = running->finish();
    EXPECT_TRUE(cancelled.wasCancelled);
    EXPECT_EQ(cancelled.termination, Runner::Termination{Runner::Signaled{SIGTERM}});
    const auto [atTheCancel, afterCancel] = sizeLater();
    EXPECT_EQ(afterCancel, atTheCancel) << "the cancelled run's background process went on writing";
    fs::remove(late);
  }
}

// A program making 64,000 calls that the filter judges by their arguments
// (a signal, a priority, an open, a FIFO made), as a busy tool does, each
// answered as an unfiltered run's would be: its count of them, and the
// filter still refusing the starter's signal at the end.
constexpr const char* loadScript = R"(import os, sys
starter, fifo = int(sys.argv[1]), sys.argv[2]
answered = 0
for i in range(16000):
    os.kill(os.getpid(), 0)
    os.setpriority(os.PRIO_PROCESS, 0, os.getpriority(os.PRIO_PROCESS, 0))
    os.close(os.open('/dev/null', os.O_RDONLY))
    answered += 3
    if i % 1000 == 0:
        os.mkfifo(fifo)
        os.unlink(fifo)
    else:
        os.getpid()
    answered += 1
print('calls', answered)
try: unlessOwn(starter, lambda: os.kill(starter, 0)); print('starter ok')
except (PermissionError, ProcessLookupError): print('starter refused')
)";

// Under the 64,000-call load the run ends with its own answer on every
// Landlock version and form of sandbox, and the window that started it is
// as it was: its priority, its dumpability, no child left.
TEST_F(ChildStartSandbox, ARunMaking64000FilteredCallsEndsWithItsOwnAnswer) {
  QUARNEL_NEEDS_PROGRAMS("python3");
  if (!WriteWall::filtered()) QUARNEL_MISSING_TOOL("a kernel that takes seccomp filters");
  const int priority = ::getpriority(PRIO_PROCESS, 0);
  for (const auto form : test::viewForms())
    for (const int version : landlockVersions()) {
      SCOPED_TRACE(fmt::format("Landlock {}, {}", version, formName(form)));
      PretendedKernel kernel(version);
      PretendedView view(form);
      const auto outcomes = test::walledOutcomes(folders.project, loadScript,
                                                 {std::to_string(::getpid()), (folders.project / "build/fifo").string()});
      EXPECT_EQ(outcomes, (std::map<std::string, std::string>{{"calls", "64000"}, {"starter", "refused"}}));
      EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), priority);
      EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 1);
    }
}

// The program's own end is the run's: its status and its signal, not
// those of the sandbox's first process.
TEST_F(ChildStartSandbox, TheRunEndsAsItsProgramEnded) {
  QUARNEL_NEEDS_READ_ONLY_VIEW();
  Runner::Request request;
  request.executable = "/bin/sh";
  request.workingDirectory = folders.project;
  request.writeWall = WriteWall::around(folders.project, WriteWall::Trusted::no);
  for (const auto& [script, end] : std::vector<std::pair<std::string, Runner::Termination>>{
           {"exit 3", Runner::Exited{3}}, {"kill -s SEGV $$", Runner::Signaled{SIGSEGV}}, {"exit 0", Runner::Exited{0}}}) {
    request.arguments = {"-c", script};
    const auto result = Runner::run(request, nullptr);
    ASSERT_TRUE(result) << script;
    EXPECT_EQ(result->termination, end) << script;
  }
  request.executable = folders.project / "missing";
  const auto missing = Runner::run(request, nullptr);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), (Runner::Failure{Runner::Failure::LaunchFailed{request.executable.string(), ENOENT}}));
}

// A run's tries at a file outside whose file system was mounted while it
// ran, once told to: "ok" or the error's name.
constexpr const char* lateMountScript = R"(import errno, os, sys
path = sys.argv[1]
print('ready', flush=True)
sys.stdin.readline()
def append():
    with open(path, 'a') as f: f.write('planted')
cases = {
  'mode': lambda: os.chmod(path, 0o777),
  'owner': lambda: os.chown(path, os.getuid(), os.getgid()),
  'times': lambda: os.utime(path, (0, 0)),
  'xattr': lambda: os.setxattr(path, 'user.planted', b'1'),
  'write': append,
}
for name, case in cases.items():
    try: case(); print(name, 'ok')
    except OSError as e: print(name, errno.errorcode.get(e.errno, str(e.errno)))
)";

// This test program (or `program`, a copy of it) run again as `prefix`
// says, with only the cases `filter` names; its status and output.
test::ShellRun runCasesAs(const std::string& prefix, const std::string& filter, const std::string& environment = "",
                          fs::path program = fs::read_symlink("/proc/self/exe")) {
  return test::runShell(fmt::format("{} {} {} --gtest_also_run_disabled_tests --gtest_filter={} 2>&1", environment,
                                    prefix, program.string(), filter));
}

// The case of the next test, in a mount namespace of its own whose outside
// folder is a shared mount, as systemd makes the root: a file system
// mounted there while a run goes on (a USB stick, an automounted home) is
// not in the run's view, so nothing of it changes.
TEST_F(ChildStartSandbox, DISABLED_AMountMadeWhileARunGoesOnIsNotInItsView) {
  const auto late = folders.outside / "late";
  ASSERT_EQ(::mount("tmpfs", folders.outside.c_str(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
  ASSERT_EQ(::mount(nullptr, folders.outside.c_str(), nullptr, MS_SHARED, nullptr), 0) << std::strerror(errno);
  fs::create_directory(late);
  for (const auto form : test::viewForms()) {
    if (form == Form::none) continue;
    SCOPED_TRACE(formName(form));
    PretendedView view(form);
    Runner::Request request;
    request.executable = *test::programPath("python3");
    request.arguments = {"-c", lateMountScript, (late / "file").string()};
    request.workingDirectory = folders.project;
    request.writeWall = WriteWall::around(folders.project, WriteWall::Trusted::no);
    Collector output;
    auto run = Runner::start(request, output.handler());
    ASSERT_TRUE(run);
    while (output.text(Runner::Stream::standardOutput).empty() && !output.text(Runner::Stream::standardError).size())
      std::this_thread::sleep_for(10ms);
    ASSERT_EQ(::mount("tmpfs", late.c_str(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
    test::writeFile(late / "file", "kept\n");
    fs::permissions(late / "file", fs::perms::owner_read | fs::perms::owner_write);
    struct stat before {};
    ASSERT_EQ(::stat((late / "file").c_str(), &before), 0);
    ASSERT_TRUE(run->sendLine("go"));
    run->closeInput();
    EXPECT_TRUE(run->finish().succeeded()) << output.text(Runner::Stream::standardError);
    // The file isn't there in the view, and nothing can be made there.
    EXPECT_EQ(output.text(Runner::Stream::standardOutput),
              "ready\nmode ENOENT\nowner ENOENT\ntimes ENOENT\nxattr ENOENT\nwrite EROFS\n");
    struct stat after {};
    ASSERT_EQ(::stat((late / "file").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(std::pair(after.st_ctim.tv_sec, after.st_ctim.tv_nsec), std::pair(before.st_ctim.tv_sec, before.st_ctim.tv_nsec));
    EXPECT_EQ(readFile(late / "file").value_or(""), "kept\n");
    ASSERT_EQ(::umount(late.c_str()), 0);
  }
  ::umount2(folders.outside.c_str(), MNT_DETACH);
}

// The mounting needs rights of its own: as root a mount namespace of the
// case's own, otherwise a user namespace too.
TEST_F(ChildStartSandbox, AMountMadeWhileARunGoesOnIsNotInItsView) {
  QUARNEL_NEEDS_PROGRAMS("python3", "unshare");
  QUARNEL_NEEDS_READ_ONLY_VIEW();
  const std::string prefix = ::geteuid() == 0 ? "unshare --mount --propagation private --"
                                              : "unshare --user --map-root-user --mount --propagation private --";
  const auto run = runCasesAs(prefix, "ChildStartSandbox.DISABLED_AMountMadeWhileARunGoesOnIsNotInItsView");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}

// A run signals its own group (0), whatever holds it.
constexpr const char* ownGroupScript = R"(import errno, os
try: os.kill(0, 0); print('group ok')
except OSError as e: print('group', errno.errorcode.get(e.errno, str(e.errno)))
)";

// The case of the next test, in a process namespace whose first process is
// a shell: this process's group, as in a container, is led from outside
// the namespace, where getpgrp() says 0.
TEST_F(ChildStartSandbox, DISABLED_ARunSignalsItsOwnGroupWhereTheStartersGroupIsLedFromOutside) {
  ASSERT_EQ(::getpgrp(), 0);
  for (const auto form : test::viewForms())
    for (const int version : landlockVersions()) {
      SCOPED_TRACE(fmt::format("Landlock {}, {}", version, formName(form)));
      PretendedKernel kernel(version);
      PretendedView view(form);
      const auto outcomes = test::walledOutcomes(folders.project, ownGroupScript, {});
      EXPECT_EQ(outcomes, (std::map<std::string, std::string>{{"group", "ok"}}));
    }
}

TEST_F(ChildStartSandbox, ARunSignalsItsOwnGroupWhereTheStartersGroupIsLedFromOutside) {
  QUARNEL_NEEDS_PROGRAMS("python3", "unshare");
  const std::string user = ::geteuid() == 0 ? "" : "--user --map-root-user ";
  const auto run = runCasesAs("unshare " + user + "--pid --fork --mount-proc sh -c '\"$0\" \"$@\"; exit $?'",
                              "ChildStartSandbox.DISABLED_ARunSignalsItsOwnGroupWhereTheStartersGroupIsLedFromOutside");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}

// The attacks on processes, capabilities, mounts and files again as an
// ordinary user meets them, where this program runs as root: a copy of it
// run as nobody in a folder of its own under /tmp, which nobody reaches
// wherever the checkout lies. Run by an ordinary user, the cases above were
// already theirs.
TEST(ChildStartAsAnOrdinaryUser, TheSandboxAndTheWallHold) {
  if (::geteuid() != 0) return;
  QUARNEL_NEEDS_PROGRAMS("setpriv", "python3");
  constexpr uid_t nobody = 65534;
  std::string folder = "/tmp/quarnel-nobody-XXXXXX";
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  ASSERT_EQ(::chown(folder.c_str(), nobody, nobody), 0);
  const fs::path program = fs::path(folder) / "tests";
  fs::copy_file(fs::read_symlink("/proc/self/exe"), program);
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  const auto run = runCasesAs(fmt::format("setpriv --reuid={0} --regid={0} --clear-groups --", nobody),
                              "ChildStartSandbox.*:WriteWallAttacks.*:ProjectLayerTest.*:"
                              "WriteWallTest.ARunChangesNoMetadataOfAFileOutsideAndKeepsChangingItsOwn:"
                              "WriteWallTest.ARunCantMakeItsReadOnlyViewWritableAgain:"
                              "WriteWallTest.AFileATrustedScriptReadsInTheBuildFolderIsWrittenOnlyByTheTrustedBuild:"
                              "SignalSupervisor.*-*.DISABLED_*",
                              "TMPDIR=" + folder, program);
  fs::remove_all(folder);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("[  SKIPPED ]"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("[  PASSED  ]"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace quarnel
