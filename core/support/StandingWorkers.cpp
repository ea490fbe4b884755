/*
 * Runs rounds of items on the caller and on helper threads that sleep between rounds. The function
 * run() publishes a round under mutex_ and wakes the helpers; everyone then claims items through
 * atomic flags, so each item runs once. One thread at a time may call run(), as the claims and the
 * work pointer belong to a single round.
 */
#include "support/StandingWorkers.hpp"
#include "support/UsableCores.hpp"

#include <algorithm>
#include <system_error>

namespace quarnel {

StandingWorkers::StandingWorkers(std::size_t threads)
    : threads_(std::clamp<std::size_t>(threads, 1, usableCores())) {}

StandingWorkers::~StandingWorkers() {
  for (auto& helper : helpers_) helper.request_stop();
  helpers_.clear();
}

void StandingWorkers::runShare(std::size_t thread, std::size_t count,
                               const std::function<void(std::size_t)>& work) const {
  // With 3 threads and 7 items, thread 1 tries 1 and 4 first, then 0, 2, 3, 5 and 6.
  for (std::size_t item = thread; item < count; item += threads_)
    if (claim(item)) work(item);
  for (std::size_t item = 0; item < count; ++item)
    if (item % threads_ != thread && claim(item)) work(item);
}

// Called with no helper inside a round, so no claim is being taken.
void StandingWorkers::prepareClaims(std::size_t count) {
  if (count > claimable_) {
    claimed_ = std::make_unique<std::atomic<bool>[]>(count);
    claimable_ = count;
  }
  for (std::size_t item = 0; item < count; ++item) claimed_[item].store(false, std::memory_order_relaxed);
}

void StandingWorkers::run(std::size_t count, const std::function<void(std::size_t)>& work) {
  if (threads_ > 1 && helpers_.empty() && count > 1) {
    try {
      for (std::size_t thread = 1; thread < threads_; ++thread)
        helpers_.emplace_back([this, thread](std::stop_token stop) { serve(stop, thread); });
    } catch (const std::system_error&) {
      // Fewer threads could start: those running share the work.
    }
    // If only 2 of 3 helpers started, this becomes 3, so that the item shares match the threads
    // that exist.
    threads_ = helpers_.size() + 1;
  }
  if (helpers_.empty() || count <= 1) {
    for (std::size_t item = 0; item < count; ++item) work(item);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    prepareClaims(count);
    work_ = &work;
    count_ = count;
    ended_ = false;
    ++round_;
  }
  wake_.notify_all();
  // Once the caller is through, every item is taken: what is left is the
  // helpers still running theirs.
  runShare(0, count, work);
  std::unique_lock lock(mutex_);
  // Helpers that never joined the round aren't counted in busy_, so they hold nothing up.
  done_.wait(lock, [this] { return busy_ == 0; });
  ended_ = true;
}

void StandingWorkers::serve(std::stop_token stop, std::size_t thread) {
  std::uint64_t seen = 0;
  std::unique_lock lock(mutex_);
  while (wake_.wait(lock, stop, [&] { return round_ != seen; })) {
    seen = round_;
    // The work belongs to the caller of run() and may be gone by now, so a late helper must not
    // touch it.
    if (ended_) continue;
    ++busy_;
    const auto* work = work_;
    const std::size_t count = count_;
    lock.unlock();
    runShare(thread, count, *work);
    lock.lock();
    if (--busy_ == 0) done_.notify_one();
  }
}

}  // namespace quarnel
