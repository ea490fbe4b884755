#include "support/StoppableThreads.hpp"

#include <algorithm>

namespace quarnel {

void StoppableThreads::requestStop() {
  for (auto& entry : threads_) entry.thread.request_stop();
}

bool StoppableThreads::stop(std::chrono::milliseconds limit) {
  stopped_ = true;
  requestStop();
  const auto ended = [](const Thread& entry) { return entry.running.expired(); };
  ends_.waitUntil(limit, [&] { return std::ranges::all_of(threads_, ended); });
  bool joinedAll = true;
  for (auto& entry : threads_)
    if (!ended(entry)) {
      entry.thread.detach();
      joinedAll = false;
    }
  threads_.clear();  // the ended ones are joined here
  return joinedAll;
}

void StoppableThreads::join(const Key& key) {
  const auto same = [&](const Thread& entry) {
    return !entry.running.owner_before(key) && !key.owner_before(entry.running);
  };
  std::erase_if(threads_, same);  // the jthread joins as it goes
}

// A thread's mark goes as its function's last act: joining it waits for
// no more than the thread's exit.
void StoppableThreads::joinEnded() {
  std::erase_if(threads_, [](const Thread& entry) { return entry.running.expired(); });
}

}  // namespace quarnel
