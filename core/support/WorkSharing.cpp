/*
 * Threads draw item numbers from one shared atomic counter, so a quick thread takes more items
 * than a slow one and no item is handed out twice. Ranges are built on top of this: a run is drawn
 * as one item, and its bounds follow from its number alone.
 */
#include "support/WorkSharing.hpp"
#include "support/UsableCores.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace quarnel {

bool shareWork(std::size_t count, std::size_t threads,
               const std::function<bool(std::size_t item, std::size_t thread)>& work) {
  threads = std::min({threads, count, usableCores()});
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stopped{false};
  const auto run = [&](std::size_t thread) {
    for (std::size_t item; !stopped.load(std::memory_order_relaxed) && (item = next++) < count;)
      if (!work(item, thread)) stopped = true;
  };
  std::vector<std::jthread> helpers;
  for (std::size_t thread = 1; thread < threads; ++thread) {
    try {
      helpers.emplace_back(run, thread);
    } catch (const std::system_error&) {
      break;  // fewer threads: the ones running share what is left
    }
  }
  run(0);
  // Joins the helpers, which use this call's locals by reference, so the result is read after
  // their last item has ended.
  helpers.clear();
  return !stopped;
}

void shareRuns(std::size_t count, std::size_t perThread,
               const std::function<void(std::size_t run, std::size_t first, std::size_t last)>& work) {
  const std::size_t runs = runsFor(count, perThread);
  shareWork(runs, threadsFor(count, perThread), [&](std::size_t run, std::size_t) {
    // Neighbouring runs share a bound, so no item is missed or repeated: 1000 items at 300 per
    // thread give 3 threads and 12 runs, and run 1 covers items 83 to 165.
    work(run, count * run / runs, count * (run + 1) / runs);
    return true;
  });
}

// A few runs per thread, so that one slowed by the machine holds up less.
std::size_t runsFor(std::size_t count, std::size_t perThread) {
  const std::size_t threads = threadsFor(count, perThread);
  return threads == 1 ? 1 : threads * 4;
}

std::size_t threadsFor(std::size_t count, std::size_t perThread) {
  return std::clamp<std::size_t>(count / std::max<std::size_t>(perThread, 1), 1, 4);
}

}  // namespace quarnel
