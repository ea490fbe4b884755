#pragma once
// Where a run shares the user's processes (no namespaces) and Landlock
// can't scope its signals (before its sixth version), a seccomp filter
// can't tell a signal to the run's own processes from one to the user's
// others: it sees the target's number, never its session. So the calls
// that name a process for the kernel to signal wait for this process's
// answer instead (SECCOMP_RET_USER_NOTIF): kill, tkill, tgkill,
// rt_sigqueueinfo and rt_tgsigqueueinfo, the owner of a file's signals
// (fcntl's F_SETOWN: what signal-driven I/O, a folder's notification, a
// lease's break and a socket's urgent data signal) and the process a
// profiling event watches (perf_event_open, whose event may signal it).
// The kernel hands each to a supervisor thread, which lets it go on only
// where its target lies in the run's session (the child's, made with
// setsid), or is the caller's own group (or no process: F_SETOWN 0 clears
// the owner, perf_event_open 0 is the caller); any other is refused with
// EPERM. A process the run leaves in a session of its own is the run's no
// longer, and so can't be signalled by it either. The target is judged by
// its /proc entry just before the kernel acts: an id freed and taken again
// in between by another of the user's processes is the one race left.

#include "tools/SyscallFilter.hpp"

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

namespace quarnel {

struct SignalSupervisor {
  /// Whether this kernel hands a filtered call to a supervisor and lets it
  /// go on as asked (Linux 5.5), and libseccomp makes such a filter.
  static bool available();
  /// The filter whose listener the supervisor answers: the signalling
  /// calls, for the native architecture and its 32-bit ones.
  static std::expected<SyscallFilter, int> filter();
  /// Answers the notifications on `listener` (which it closes) for the run
  /// whose session is `session`, until no process of the run is left.
  static void supervise(int listener, pid_t session);
  /// Whether a call's target (kill's first argument: a process, 0 for the
  /// caller's group, a negative group) lies in `session`, as /proc says now.
  static bool reachesOnly(long target, pid_t session);
  /// The session of process `pid`, as /proc says now; -1 where it says none.
  static pid_t sessionOf(pid_t pid);
  /// Which argument of the call `number` on `architecture` (a seccomp
  /// notification's) names its target; none for a call it doesn't judge.
  static std::optional<unsigned> targetArgument(std::uint32_t architecture, int number);
};

}  // namespace quarnel
