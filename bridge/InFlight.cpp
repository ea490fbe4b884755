#include "bridge/InFlight.hpp"

#include <thread>
#include <vector>

namespace quarnel::bridge {

InFlight::InFlight(std::size_t limit) : limit_(limit) {}

void InFlight::start(Work work, std::optional<std::string> key) {
  auto task = std::make_shared<Task>();
  task->work = std::move(work);
  task->key = std::move(key);
  task->finished = task->done.get_future().share();
  {
    std::lock_guard lock(mutex_);
    if (task->key) tasks_[*task->key] = task;
    if (running_ >= limit_) {
      waiting_.push_back(task);
      return;
    }
    ++running_;
  }
  run(task);
}

void InFlight::run(std::shared_ptr<Task> task) {
  std::thread([this, task] {
    for (auto current = task; current;) {
      current->work(current->stop.get_token());
      finish(current);
      std::lock_guard lock(mutex_);
      current.reset();
      if (!waiting_.empty()) {
        current = waiting_.front();
        waiting_.pop_front();
      } else {
        --running_;
      }
    }
  }).detach();
}

void InFlight::finish(const std::shared_ptr<Task>& task) {
  {
    std::lock_guard lock(mutex_);
    // A later message with the same id may have taken the entry over.
    if (task->key) {
      auto found = tasks_.find(*task->key);
      if (found != tasks_.end() && found->second == task) tasks_.erase(found);
    }
  }
  task->done.set_value();
}

void InFlight::cancel(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (auto found = tasks_.find(key); found != tasks_.end()) found->second->stop.request_stop();
}

void InFlight::waitAll() {
  std::vector<std::shared_future<void>> snapshot;
  {
    std::lock_guard lock(mutex_);
    for (auto& [key, task] : tasks_) snapshot.push_back(task->finished);
  }
  for (auto& finished : snapshot) finished.wait();
}

}  // namespace quarnel::bridge
