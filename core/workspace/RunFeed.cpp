/*
 * Queues items under a lock and runs them in batches on the main executor.
 */
#include "workspace/RunFeed.hpp"

namespace quarnel {

void RunFeed::push(Item item) {
  {
    const std::lock_guard hold(lock_);
    items_.push_back(std::move(item));
    if (drainPosted_) return;
    drainPosted_ = true;
  }
  main_.post([self = shared_from_this()] { self->drain(); });
}

void RunFeed::drain() {
  std::vector<Item> batch;
  {
    const std::lock_guard hold(lock_);
    batch.swap(items_);
    drainPosted_ = false;
  }
  // Run outside the lock, so an item may itself push.
  for (auto& item : batch) item();
}

}  // namespace quarnel
