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
  helpers.clear();
  return !stopped;
}

std::size_t threadsFor(std::size_t count, std::size_t perThread) {
  return std::clamp<std::size_t>(count / std::max<std::size_t>(perThread, 1), 1, 4);
}

}  // namespace quarnel
