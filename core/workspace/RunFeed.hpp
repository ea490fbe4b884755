#pragma once
// Carries what a run reports from its threads (the run's own, the runner's
// readers) to the main executor, in the order it was pushed. One locked
// queue and at most one drain waiting on the executor, so a tool that
// prints fast costs one post per burst, and the run's last push (its
// finish) always comes after every line before it.

#include "support/Executor.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quarnel {

class RunFeed : public std::enable_shared_from_this<RunFeed> {
 public:
  using Item = std::function<void()>;
  /// `main` must outlive every push.
  static std::shared_ptr<RunFeed> make(Executor& main) { return std::shared_ptr<RunFeed>(new RunFeed(main)); }

  /// From any thread; `item` runs on the main executor.
  void push(Item item);

 private:
  explicit RunFeed(Executor& main) : main_(main) {}
  void drain();

  Executor& main_;
  std::mutex lock_;
  std::vector<Item> items_;
  bool drainPosted_ = false;
};

}  // namespace quarnel
