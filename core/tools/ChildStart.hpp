#pragma once
// The start of one tool's process: a session and group of its own, every
// signal at its default and none blocked, descriptors 0-2 only, the
// process's watchdog told of the group before the program runs, and, when
// asked, a SIGKILL once the thread that started it has gone, a sandbox of
// its own (its own processes and a read-only view of the files), no
// capability and a wall around its writes. A failure says which step of
// the start failed.

#include "support/FolderDescriptor.hpp"
#include "tools/Runner.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <linux/filter.h>
#include <optional>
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
    /// Bound read-only instead, over a place bound writable before it (a
    /// file a trusted script reads, in the build folder).
    bool readOnly = false;
    int tree = -1;  ///< the child's, between cloning the place and binding it
  };
  /// A folder the run writes into a layer of its own over (overlayfs, as
  /// bubblewrap's --overlay): what it makes, changes or deletes there lands
  /// in `upper`, a folder Quarnel made, and the folder itself stays as it
  /// was, for the runner to bring back what the run may keep.
  struct Layer {
    const char* folder = nullptr;
    const char* upper = nullptr;
    const char* work = nullptr;
    int mount = -1;  ///< the child's, between making the layer and placing it
  };
  /// The sandbox the child makes before its wall, as bubblewrap makes one:
  /// a process namespace of its own, whose first process stays to reap the
  /// run and ends every process of it once the program has ended, with a
  /// /proc of its own; and a mount namespace, private to it, in which every
  /// mount is read-only but the places.
  struct View {
    /// In a user namespace of its own with these maps (one id each, the
    /// user's own), else by the rights this process has (root).
    bool ownUser = false;
    const char* userMap = nullptr;
    const char* groupMap = nullptr;
    Place* places = nullptr;
    int placeCount = 0;
    /// Each laid over its folder once every mount is read-only, before the
    /// places are bound (a place may lie in a layer's folder), and granted
    /// the rights `layerRights` in the plan's wall.
    Layer* layers = nullptr;
    int layerCount = 0;
    std::uint64_t layerRights = 0;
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
    /// The sandbox the child makes for itself first, none: the process's
    /// own processes and files.
    const View* view = nullptr;
    /// The program gives up every capability it holds, root or not, for
    /// good (the no-root securebits locked): a walled run's.
    bool withoutCapabilities = false;
    /// A Landlock ruleset the child restricts itself to before anything
    /// else, -1: none.
    int writeWall = -1;
    /// A seccomp filter the child takes on after the wall, none: no filter.
    const sock_fprog* filter = nullptr;
    int watchdog = -1;             ///< told "+<pid> <start time>" before the program starts, -1: none
    /// The child is killed when the calling thread ends: only for a caller
    /// that waits for the child's end, since a thread's end is enough.
    bool endsWithCaller = false;
    /// The program's niceness at least, 0: the calling thread's.
    int niceness = 0;
    /// A filter the child takes on after `filter` whose listener it hands
    /// over on `signalChannel` (a Unix socket) before its program starts,
    /// for a SignalSupervisor; none: no supervisor.
    const sock_fprog* signalFilter = nullptr;
    int signalChannel = -1;
  };

  /// The listener a started child sent on `channel` (Plan::signalChannel);
  /// invalid where it sent none (it failed before its program started).
  static Descriptor receiveListener(int channel);

  struct Failed {
    Step step = Step::program;
    int error = 0;
    friend bool operator==(const Failed&, const Failed&) = default;
  };

  /// A started child: its id, which is also its group's. In a sandbox the
  /// child is the first process of its own, which tells on `report` how
  /// the program ended before it ends itself; -1 where the child is the
  /// program.
  struct Child {
    pid_t pid = -1;
    int report = -1;
    pid_t program = -1;  ///< the program's own id, where it could be learnt
    /// The stack the sandbox's first process runs on, in this process's
    /// memory, until it has been reaped.
    void* stack = nullptr;
    std::size_t stackLength = 0;
    friend bool operator==(const Child&, const Child&) = default;
  };

  /// A child whose start failed has been reaped.
  static std::expected<Child, Failed> start(const Plan& plan);
  /// Takes a child through the plan's sandbox and no further: it ends there
  /// with status 0; waited for. How a caller learns whether this process
  /// can make one.
  static std::expected<void, Failed> rehearse(const Plan& plan);
  /// Gives back what a child held once it has been reaped: its report and
  /// its first process's stack.
  static void reaped(Child& child);
  /// How the program of a sandboxed child ended, read from its report once
  /// the child has ended; none when the child was killed before it could
  /// tell (its own end is the run's then).
  static std::optional<Runner::Termination> programEnd(int report);
};

}  // namespace quarnel
