/*
 * Keeps one browser for boards and one for adapters running and passes what they report to two
 * published lists. Each has a Browsing record: open() puts a fresh browser in it, and fail() plans
 * the next open(). Reports start on a browser's thread and are posted to the main thread, where
 * they count only if life_ and the record's generation are still those of the posting. stop()
 * changes both, so nothing queued earlier takes effect.
 */
#include "network/NetworkBoardMonitor.hpp"

#include "support/TextCompare.hpp"

#include <algorithm>

namespace quarnel {

NetworkBoardMonitor::NetworkBoardMonitor(Executor& mainThread, ServiceBrowser::Start startBrowser)
    : mainThread_(mainThread), startBrowser_(std::move(startBrowser)) {
  boardBrowsing_ = Browsing{boardType, &boards, nullptr, firstRetry, false, 0};
  adapterBrowsing_ = Browsing{adapterType, &jtagAdapters, nullptr, firstRetry, false, 0};
}

void NetworkBoardMonitor::start() {
  if (started_) return;
  started_ = true;
  open(boardBrowsing_);
  open(adapterBrowsing_);
}

void NetworkBoardMonitor::stop() {
  life_ = std::make_shared<int>(0);  // pending reports and restarts find theirs gone
  for (auto* browsing : {&boardBrowsing_, &adapterBrowsing_}) {
    ++browsing->generation;
    browsing->retryPending = true;  // no restart from a report still on its way
    browsing->browser.reset();
  }
}

void NetworkBoardMonitor::open(Browsing& browsing) {
  browsing.browser.reset();  // its reports end here
  // Resetting the browser doesn't recall reports already queued; the new number makes them stale.
  const std::uint64_t generation = ++browsing.generation;
  // Reports come on the browser's thread; they reach the lists here, on the
  // main thread, only while this monitor and this very browser live.
  const auto onMain = [this, &browsing, generation, life = std::weak_ptr(life_)](auto apply) {
    mainThread_.post([this, &browsing, generation, life, apply = std::move(apply)]() mutable {
      // life is tested first: when it has expired, the monitor and its browsing record may be
      // gone.
      if (life.expired() || browsing.generation != generation) return;
      apply();
    });
  };
  auto started = startBrowser_(
      browsing.type,
      [onMain, &browsing](std::vector<ServiceBrowser::Service> services) {
        onMain([&browsing, services = std::move(services)]() mutable {
          std::ranges::stable_sort(services, naturalLess, &ServiceBrowser::Service::name);
          browsing.list->set(std::move(services));
        });
      },
      [this, onMain, &browsing](ServiceBrowser::Failure failure) {
        onMain([this, &browsing, failure = std::move(failure)]() mutable { fail(browsing, std::move(failure)); });
      });
  if (!started) {
    fail(browsing, started.error());
    return;
  }
  browsing.browser = std::move(*started);
  browsing.retryDelay = firstRetry;
  // One browser's success mustn't hide the other's failure, so the reason is cleared only with
  // both present and no retry due.
  if (!boardBrowsing_.retryPending && !adapterBrowsing_.retryPending && boardBrowsing_.browser &&
      adapterBrowsing_.browser)
    lastFailure_.reset();
}

void NetworkBoardMonitor::fail(Browsing& browsing, ServiceBrowser::Failure failure) {
  lastFailure_ = std::move(failure);
  // A second failure before the retry updates the reason but neither posts another retry nor
  // lengthens the delay.
  if (browsing.retryPending) return;
  browsing.retryPending = true;
  const auto delay = browsing.retryDelay;
  // This wait uses the delay before doubling; after 16000 ms the double, 32000, is cut to 30000.
  browsing.retryDelay = std::min(delay * 2, longestRetry);
  mainThread_.postAfter(delay, [this, &browsing, life = std::weak_ptr(life_)] {
    if (life.expired()) return;
    browsing.retryPending = false;
    open(browsing);
  });
}

}  // namespace quarnel
