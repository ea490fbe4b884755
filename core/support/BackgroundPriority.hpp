#pragma once

#include <sys/types.h>

namespace quarnel {

// Work that the user waits on less than on the window runs at a lower
// priority, so that what draws the window is never queued behind it on a
// busy machine. A priority that can't be lowered leaves the work as fast as
// any other; one already lower (Quarnel itself started under nice) stays,
// as raising it would put the work above its parent.
namespace BackgroundPriority {

/// The niceness of the builds, simulations and other programs run in the
/// background.
inline constexpr int programs = 10;
/// The niceness of the threads that read a dump or summarize its traces
/// while the window draws it: low enough that a woken drawing thread takes
/// a core at once, not so low that other programs starve the read.
inline constexpr int reading = 5;

/// Lowers `task`, a process or a thread's id, to `niceness`.
void lower(pid_t task, int niceness);
/// Lowers the calling thread, and with it the threads it starts after.
void lowerThisThread(int niceness);

}  // namespace BackgroundPriority
}  // namespace quarnel
