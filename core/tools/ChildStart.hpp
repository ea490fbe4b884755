#pragma once
// The start of one tool's process: a session and group of its own, every
// signal at its default and none blocked, descriptors 0-2 only, the
// process's watchdog told of the group before the program runs, and, when
// asked, a SIGKILL once the thread that started it has gone, a read-only
// view of the files and a wall around its writes. A failure says which
// step of the start failed.

#include "tools/Runner.hpp"

#include <expected>
#include <linux/filter.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace quarnel {

struct ChildStart {
  using Step = Runner::Failure::LaunchFailed::Step;

  /// A place the child binds writable over itself in its view, if the path
  /// still leads to the same file.
  struct Place {
    const char* path = nullptr;
    bool followsLinks = false;
    dev_t device = 0;
    ino_t inode = 0;
  };
  /// A mount namespace of the child's own in which every mount is
  /// read-only but the places, made before its wall; its propagation from
  /// the host is one way, so nothing it mounts is seen outside.
  struct View {
    /// In a user namespace of its own with these maps (one id each, the
    /// user's own), else by the mount rights this process has (root).
    bool ownUser = false;
    const char* userMap = nullptr;
    const char* groupMap = nullptr;
    const Place* places = nullptr;
    int placeCount = 0;
  };

  /// Everything the child needs, made beforehand: until its program starts
  /// the child runs in this process's memory and only makes system calls.
  struct Plan {
    const char* program = nullptr;
    char* const* arguments = nullptr;
    char* const* environment = nullptr;
    int input = -1;  ///< -1: the null device
    int output = -1;
    int error = -1;
    const char* folder = nullptr;  ///< nullptr: this process's own
    /// The view of the files the child makes for itself first, none: the
    /// process's own.
    const View* view = nullptr;
    /// A Landlock ruleset the child restricts itself to before anything
    /// else, -1: none.
    int writeWall = -1;
    /// A seccomp filter the child takes on after the wall, none: no filter.
    const sock_fprog* filter = nullptr;
    int watchdog = -1;             ///< told "+<pid> <start time>" before the program starts, -1: none
    /// The child is killed when the calling thread ends: only for a caller
    /// that waits for the child's end, since a thread's end is enough.
    bool endsWithCaller = false;
  };

  struct Failed {
    Step step = Step::program;
    int error = 0;
    friend bool operator==(const Failed&, const Failed&) = default;
  };

  /// The child's id, which is also its group's; a child whose start failed
  /// has been reaped.
  static std::expected<pid_t, Failed> start(const Plan& plan);
  /// Takes a child through the plan's view and no further: it ends there
  /// with status 0; waited for. How a caller learns whether this process
  /// can make one.
  static std::expected<void, Failed> rehearse(const Plan& plan);
};

}  // namespace quarnel
