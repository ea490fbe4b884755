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
      if (entry.thread.joinable()) entry.thread.detach();
      joinedAll = false;
    }
  threads_.clear();  // the ended ones are joined here
  return joinedAll;
}

std::deque<StoppableThreads::Thread>::iterator StoppableThreads::find(const Key& key) {
  return std::ranges::find_if(threads_, [&](const Thread& entry) {
    return !entry.running.owner_before(key) && !key.owner_before(entry.running);
  });
}

void StoppableThreads::join(const Key& key) {
  if (const auto entry = find(key); entry != threads_.end()) threads_.erase(entry);  // a joinable one joins as it goes
}

std::size_t StoppableThreads::size() const {
  return std::size_t(std::ranges::count_if(threads_, [](const Thread& entry) { return entry.thread.joinable(); }));
}

void StoppableThreads::detach(const Key& key) {
  if (const auto entry = find(key); entry != threads_.end() && entry->thread.joinable()) entry->thread.detach();
}

// A thread's mark goes as its function's last act: joining it waits for
// no more than the thread's exit.
void StoppableThreads::joinEnded() {
  std::erase_if(threads_, [](const Thread& entry) { return entry.running.expired(); });
}

}  // namespace quarnel
