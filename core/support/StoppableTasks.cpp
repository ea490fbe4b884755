#include "support/StoppableTasks.hpp"

#include <algorithm>

namespace quarnel {

bool StoppableTasks::stop(std::chrono::milliseconds limit) {
  lifetime_.reset();
  for (auto& task : tasks_) task.thread.request_stop();
  ends_.waitUntil(limit, [&] {
    return std::ranges::all_of(tasks_, [](const Task& task) { return task.running.expired(); });
  });
  bool joinedAll = true;
  for (auto& task : tasks_) {
    if (!task.thread.joinable()) continue;
    if (task.running.expired()) {
      task.thread.join();
    } else {
      task.thread.detach();
      joinedAll = false;
    }
  }
  tasks_.clear();
  return joinedAll;
}

}  // namespace quarnel
