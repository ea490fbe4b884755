#pragma once
// The running requests by id, and the forwarding tasks. At most `limit`
// tasks forward at once; later ones wait in order while the reader keeps
// reading, so a cancellation still reaches a waiting or running request.

#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace quarnel::bridge {

class InFlight {
 public:
  using Work = std::function<void(std::stop_token)>;
  explicit InFlight(std::size_t limit = 256);
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

  /// Starts the work (or queues it) and stores it under the key when given.
  /// The work removes itself from the table when it ends.
  void start(Work work, std::optional<std::string> key);
  void cancel(const std::string& key);
  /// Waits for every task stored when called.
  void waitAll();

 private:
  struct Task {
    Work work;
    std::optional<std::string> key;
    std::stop_source stop;
    std::promise<void> done;
    std::shared_future<void> finished;
  };
  void run(std::shared_ptr<Task> task);
  void finish(const std::shared_ptr<Task>& task);

  std::size_t limit_;
  std::mutex mutex_;
  std::size_t running_ = 0;
  std::deque<std::shared_ptr<Task>> waiting_;
  std::map<std::string, std::shared_ptr<Task>> tasks_;
};

}  // namespace quarnel::bridge
