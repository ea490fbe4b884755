#include "tools/SignalSupervisor.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <linux/seccomp.h>
#include <seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

// Newer than the system's headers (Linux 6.6): the kernel switches to the
// supervisor at once, on the caller's processor, rather than waking it.
#ifndef SECCOMP_IOCTL_NOTIF_SET_FLAGS
#define SECCOMP_IOCTL_NOTIF_SET_FLAGS SECCOMP_IOW(4, __u64)
#endif
#ifndef SECCOMP_USER_NOTIF_FD_SYNC_WAKE_UP
#define SECCOMP_USER_NOTIF_FD_SYNC_WAKE_UP (1UL << 0)
#endif

namespace quarnel {

namespace {

// Linux 5.5 lets a supervisor have the kernel go on with the call as the
// caller made it (SECCOMP_USER_NOTIF_FLAG_CONTINUE).
bool kernelContinuesCalls() {
  utsname name{};
  int major = 0, minor = 0;
  if (::uname(&name) != 0 || std::sscanf(name.release, "%d.%d", &major, &minor) != 2) return false;
  return major > 5 || (major == 5 && minor >= 5);
}

// A call it judges, by the argument that names the process it reaches,
// and where `command` is given only when its second argument is that.
struct Judged {
  std::string_view call;
  unsigned target = 0;
  std::optional<std::uint32_t> command = std::nullopt;
};

constexpr Judged judged[] = {
    {"kill"},  {"tkill"},  {"tgkill"}, {"rt_sigqueueinfo"}, {"rt_tgsigqueueinfo"}, {"fcntl", 2, F_SETOWN},
    {"fcntl64", 2, F_SETOWN}, {"perf_event_open", 1},
};

// One record of the kernel's, at least as large as it says its own is.
std::vector<std::uint64_t> recordOf(std::size_t kernelSize, std::size_t ownSize) {
  return std::vector<std::uint64_t>((std::max(kernelSize, ownSize) + 7) / 8, 0);
}

}  // namespace

bool SignalSupervisor::available() {
  static const bool answer = [] {
    std::uint32_t action = SECCOMP_RET_USER_NOTIF;
    seccomp_notif_sizes sizes{};
    return SyscallFilter::available() && ::syscall(SYS_seccomp, SECCOMP_GET_ACTION_AVAIL, 0, &action) == 0 &&
           ::syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) == 0 && kernelContinuesCalls() &&
           filter().has_value();
  }();
  return answer;
}

std::expected<SyscallFilter, int> SignalSupervisor::filter() {
  std::vector<SyscallFilter::Notified> calls;
  for (const auto& [call, target, command] : judged) calls.push_back({call, command});
  return SyscallFilter::notifying(calls);
}

std::optional<unsigned> SignalSupervisor::targetArgument(std::uint32_t architecture, int number) {
  // An x32 program's call comes as x86-64's, its number marked.
  if (architecture == SCMP_ARCH_X86_64 && (number & 0x40000000)) architecture = SCMP_ARCH_X32;
  const std::unique_ptr<char, decltype(&std::free)> name(seccomp_syscall_resolve_num_arch(architecture, number), &std::free);
  if (!name) return std::nullopt;
  const auto found = std::ranges::find(judged, std::string_view(name.get()), &Judged::call);
  if (found == std::end(judged)) return std::nullopt;
  return found->target;
}

pid_t SignalSupervisor::sessionOf(pid_t pid) {
  if (pid <= 0) return -1;
  const auto path = fmt::format("/proc/{}/stat", pid);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[1024];
  const ssize_t length = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (length <= 0) return -1;
  text[length] = '\0';
  // The command's name may hold anything: the fields go on after its last ')'.
  const char* end = nullptr;
  for (const char* at = text; *at; ++at)
    if (*at == ')') end = at;
  char state = 0;
  int parent = 0, group = 0, session = 0;
  if (!end || std::sscanf(end + 1, " %c %d %d %d", &state, &parent, &group, &session) != 4) return -1;
  return session;
}

bool SignalSupervisor::reachesOnly(long target, pid_t session) {
  // A pid_t, read from the register's low half as the kernel reads it.
  const auto id = std::int32_t(std::uint32_t(target));
  if (id == 0) return true;  // the caller's own group, which lies in its session
  if (id == -1 || id == INT32_MIN) return false;
  return session > 0 && sessionOf(id < 0 ? -id : id) == session;
}

void SignalSupervisor::supervise(int listener, pid_t session) {
  seccomp_notif_sizes sizes{};
  if (::syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0) {
    ::close(listener);
    return;
  }
  auto requestRecord = recordOf(sizes.seccomp_notif, sizeof(seccomp_notif));
  auto responseRecord = recordOf(sizes.seccomp_notif_resp, sizeof(seccomp_notif_resp));
  auto* request = reinterpret_cast<seccomp_notif*>(requestRecord.data());
  auto* response = reinterpret_cast<seccomp_notif_resp*>(responseRecord.data());
  // Each signal waits for the answer: an older kernel wakes this thread as any other.
  ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SET_FLAGS, SECCOMP_USER_NOTIF_FD_SYNC_WAKE_UP);
  for (;;) {
    pollfd polled{listener, POLLIN, 0};
    if (::poll(&polled, 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Hung up once no process of the run is left.
    if (!(polled.revents & POLLIN)) break;
    std::ranges::fill(requestRecord, 0);
    if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, request) != 0) {
      if (errno == EINTR || errno == ENOENT) continue;  // the caller ended meanwhile
      break;
    }
    // A process of the run in a session of its own signals that session's processes.
    const auto argument = targetArgument(request->data.arch, request->data.nr);
    const long target = argument ? long(request->data.args[*argument]) : -1;
    const auto inCallersSession = [&] {
      const pid_t callers = sessionOf(pid_t(request->pid));
      return callers != session && reachesOnly(target, callers);
    };
    const bool allowed = argument && (reachesOnly(target, session) || inCallersSession());
    // The caller's id is read from /proc: it must still be the caller.
    std::uint64_t id = request->id;
    if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_ID_VALID, &id) != 0) continue;
    std::ranges::fill(responseRecord, 0);
    response->id = request->id;
    if (allowed) response->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    else response->error = -EPERM;
    // ENOENT: the caller ended before the answer.
    ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, response);
  }
  ::close(listener);
}

}  // namespace quarnel
