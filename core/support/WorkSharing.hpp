#pragma once
// Independent items of one long piece of work shared out among a few
// threads, the calling thread among them, for work that the caller waits
// for anyway (a capture, a comparison) and that is worth more threads only
// when it is large.

#include <cstddef>
#include <functional>

namespace quarnel {

/// Runs `work(item, thread)` once for every item below `count`, handing
/// items out one at a time to the calling thread and helpers, `threads` in
/// all at most (fewer on a machine with fewer cores, or when no more can be
/// started). `thread` numbers the running thread from 0, for state of its
/// own. Once an item answers false no further item starts. Returns whether
/// every item ran and answered true.
bool shareWork(std::size_t count, std::size_t threads,
               const std::function<bool(std::size_t item, std::size_t thread)>& work);

/// Runs `work(run, first, last)` over `runsFor(count, perThread)` runs of
/// the items below `count`, in their order, on `threadsFor(count,
/// perThread)` threads: for items that each make only their own results,
/// which a run may keep in a list of its own.
void shareRuns(std::size_t count, std::size_t perThread,
               const std::function<void(std::size_t run, std::size_t first, std::size_t last)>& work);
std::size_t runsFor(std::size_t count, std::size_t perThread);

/// A thread for every `perThread` items of `count`, one at least and four
/// at most: a few threads are worth their start only for much work.
std::size_t threadsFor(std::size_t count, std::size_t perThread);

}  // namespace quarnel
