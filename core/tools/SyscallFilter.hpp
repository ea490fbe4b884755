#pragma once
// The seccomp filter of a walled tool run: no socket of any kind (no TCP
// or UDP, no Unix socket by path or by abstract name, and with them no way
// to Quarnel's endpoint or another program's server), no io_uring (whose
// requests pass a filter by), no block or character device made anywhere,
// and, where the kernel's Landlock can't stop truncation (before its third
// version), no truncation of a file by its path and no open that truncates
// a file it doesn't open for writing (O_RDONLY, or access mode 3): Landlock
// judges the writing ones; nor any call that acts on the machine (a module,
// a reboot or kexec, the I/O ports, the clock, swap, accounting), nor a
// user namespace (clone3, whose flags lie in memory, answers ENOSYS, and
// the C library falls back to clone). Where Landlock can't scope signals
// (before its sixth version), no signal-driven I/O (O_ASYNC, by fcntl or
// FIOASYNC): on a terminal its signals go to the terminal's foreground
// group, whatever session or process namespace that lies in. In a sandbox
// the calls on another process don't reach its first process, which reaps
// the run. Where the run has no sandbox of its own (no read-only view of
// the files, no processes of its own), the changes of a file's metadata
// that Landlock doesn't judge are refused by their form as well, and so is
// a change of another process's priority, CPUs, scheduling or limits, a
// read or write of its memory, a signal to the process that starts the
// run, its group or all of the user's processes at once, by kill, tkill,
// a file's owner (F_SETOWN) or through a pidfd, before Landlock 6 a file's
// owner set from a record in memory (F_SETOWN_EX, FIOSETOWN, SIOCSPGRP),
// which the filter can't read, and, where Landlock is missing too, an
// attach to any process (PTRACE_ATTACH, PTRACE_SEIZE). A run asking for
// one of them is refused with EACCES ("Permission denied"), a device, a
// change of metadata, a call on the machine, another process or a signal
// with EPERM ("Operation not permitted"), an io_uring, openat2, clone3 or
// a pidfd's signal with ENOSYS and an extended attribute with EOPNOTSUPP,
// so that a library falls back.

#include <linux/filter.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct SyscallFilter {
  std::vector<sock_filter> instructions;

  /// The filter of a run started by this process behind a Landlock wall
  /// of `landlockVersion` (0: none), with or without a read-only view of
  /// the files around it; the error number when libseccomp couldn't make it.
  /// `signalsSupervised`: the run's signals go to a SignalSupervisor, so
  /// tkill is its to judge rather than refused.
  static std::expected<SyscallFilter, int> forRun(int landlockVersion, bool readOnlyView, bool signalsSupervised = false);
  /// A call a filter hands to a supervisor: by its name, and where
  /// `command` is given only when its second argument is that (fcntl's
  /// F_SETOWN).
  struct Notified {
    std::string_view call;
    std::optional<std::uint32_t> command = std::nullopt;
  };
  /// A filter that hands each of `calls` to the process holding its
  /// listener (SECCOMP_RET_USER_NOTIF), on the native architecture and its
  /// 32-bit ones, and lets every other call through.
  static std::expected<SyscallFilter, int> notifying(std::span<const Notified> calls);
  /// Whether this kernel takes seccomp filters that answer with an error.
  static bool available();

  /// The program as the seccomp call takes it, pointing into `instructions`.
  sock_fprog program() const;
};

}  // namespace quarnel
